perl -pi -e 's/PASS\t\.\t/PASS\tX=a\0b\t/ if $. == 4' a.vcf
. "$(dirname "$0")/../../old_outputs.sh"
old_outputs out.hap.gz out.hap.sample out.gen.gz out.gen.sample out.tsv
