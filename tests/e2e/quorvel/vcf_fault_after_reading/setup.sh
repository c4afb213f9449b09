# The inputs of the case genotype_check_chunk_line_not_found: the chunk VCF
# lacks a line that the second pass looks for.
cp "$(dirname "${BASH_SOURCE[0]}")"/../genotype_check_chunk_line_not_found/input/* .
