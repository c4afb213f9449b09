# Block-compressed inputs: several gzip members one after the other.
{ head -n 2 like.vcf | gzip -n; sed -n 3,9p like.vcf | gzip -n; tail -n +10 like.vcf | gzip -n; } > like.vcf.gz
{ head -n 4 c.vcf | gzip -n; tail -n +5 c.vcf | gzip -n; } > c.vcf.gz
bzip2 b.vcf
rm like.vcf c.vcf
