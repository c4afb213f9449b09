sed -i 's/\t1000\t/\t1e3\t/' c.vcf
. "$(dirname "$0")/../../old_outputs.sh"
old_outputs out.hap.gz out.hap.sample out.gen.gz out.gen.sample out.tsv
