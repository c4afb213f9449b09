# Plain text under a .gz name: read as the text it is.
mv like.vcf like.vcf.gz
