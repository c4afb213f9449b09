: > e.vcf.gz
