sed -i '2s/ 0 0 0 0$/ 0 0 ? 0/; 2s/ 1 0 0 0$/ 1 0 ? 0/' one.hap
. "$(dirname "$0")/../../old_outputs.sh"
old_outputs out.hap.gz out.sample
