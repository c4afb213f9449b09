# The inputs of the case vcf_chromosome_names.
cp "$(dirname "${BASH_SOURCE[0]}")"/../vcf_chromosome_names/input/* .
