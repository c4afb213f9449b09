sed -i '2s/ 1000 / 4294968296 /' one.hap
. "$(dirname "$0")/../../old_outputs.sh"
old_outputs out.sample
