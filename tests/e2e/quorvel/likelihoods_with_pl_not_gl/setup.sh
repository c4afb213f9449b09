sed -i 's/GT:GL/GT:PL/; s/Genotype likelihoods/Phred-scaled likelihoods/; s/ID=GL,/ID=PL,/' like.vcf
. "$(dirname "$0")/../../old_outputs.sh"
old_outputs out.hap.gz out.hap.sample out.gen.gz out.gen.sample out.tsv
