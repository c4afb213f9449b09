# Neither file ends its last line; the chunk is read through gzip.
gzip -n p.hap
