sed -i 's/GT:GP/XX:GP/' b.vcf
. "$(dirname "$0")/../../old_outputs.sh"
old_outputs out.hap.gz out.hap.sample out.gen.gz out.gen.sample out.tsv
