mkdir map.vcf.gz
