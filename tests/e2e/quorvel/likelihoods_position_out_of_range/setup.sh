sed -i 's/^20\t100\trs1/20\t2147483648\trs1/' like.vcf
. "$(dirname "$0")/../../old_outputs.sh"
old_outputs out.hap.gz out.hap.sample out.gen.gz out.gen.sample out.tsv
