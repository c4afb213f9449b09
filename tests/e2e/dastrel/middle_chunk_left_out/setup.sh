rm b.hap
. "$(dirname "$0")/../../old_outputs.sh"
old_outputs out.hap.gz out.sample
