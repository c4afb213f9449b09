# The chunk as BGZF whose copy stopped at a block boundary: its end-of-file
# block is missing, the rest is whole.
gzip -dc -f one.hap | bgzip -c > whole.gz
head -c -28 whole.gz > one.hap.gz
rm one.hap whole.gz
