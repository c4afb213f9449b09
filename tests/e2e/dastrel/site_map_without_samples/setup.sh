sed -i 's/\tFORMAT\tS1\tS2$/\tFORMAT/; /^[^#]/s/\tGT\t.*$//' map.vcf
. "$(dirname "$0")/../../old_outputs.sh"
old_outputs out.hap.gz out.sample
