# The trailer (checksum and length) is cut off; the text itself is complete.
gzip -n -c map.vcf | head -c -4 > map.vcf.gz
