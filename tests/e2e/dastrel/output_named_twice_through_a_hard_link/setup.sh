# The inputs of the case one_chunk.
cp "$(dirname "${BASH_SOURCE[0]}")"/../one_chunk/input/* .
# report.tsv is another name of the file old.sample.
echo earlier > old.sample
ln old.sample report.tsv
