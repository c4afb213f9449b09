# The inputs of the case duplicate_sample_names: the site map names a sample twice.
cp "$(dirname "${BASH_SOURCE[0]}")"/../duplicate_sample_names/input/* .
