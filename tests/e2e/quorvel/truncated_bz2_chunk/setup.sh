bzip2 -c p.vcf | head -c -10 > p.vcf.bz2
rm p.vcf
