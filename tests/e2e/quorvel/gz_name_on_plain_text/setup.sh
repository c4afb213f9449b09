mv like.vcf like.vcf.gz
