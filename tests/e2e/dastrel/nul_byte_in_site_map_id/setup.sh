perl -pi -e 's/\trs10b\t/\trs10\0b\t/' map.vcf
. "$(dirname "$0")/../../old_outputs.sh"
old_outputs out.sample
