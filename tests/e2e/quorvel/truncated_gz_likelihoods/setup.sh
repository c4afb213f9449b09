# The trailer (checksum and length) is cut off; the text itself is complete.
gzip -n -c like.vcf | head -c -4 > like.vcf.gz
rm like.vcf
