sed -i 's/0|1:0.001,0.998,0.001/0|1:0.001,1.998,0.001/' a.vcf
. "$(dirname "$0")/../../old_outputs.sh"
old_outputs out.hap.gz out.hap.sample out.gen.gz out.gen.sample out.tsv
