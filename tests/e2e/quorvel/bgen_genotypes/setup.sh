# The inputs of the case haploid_calls.
cp "$(dirname "${BASH_SOURCE[0]}")"/../haploid_calls/input/* .
