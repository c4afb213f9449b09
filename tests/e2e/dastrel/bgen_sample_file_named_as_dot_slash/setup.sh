# The inputs of the case one_chunk.
cp "$(dirname "${BASH_SOURCE[0]}")"/../one_chunk/input/* .
