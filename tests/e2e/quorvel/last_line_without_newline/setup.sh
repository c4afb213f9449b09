# None of the files ends its last line; the chunk is read through bzip2.
bzip2 p.vcf
