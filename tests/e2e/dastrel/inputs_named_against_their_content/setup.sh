# Each input under a name that says another form: the BCF site map named
# .vcf, gzip without .gz, BGZF named .bgz, bzip2 named .txt.
mv map.bcf map.vcf
gzip -n c.hap && mv c.hap.gz c.hap
bgzip a.hap && mv a.hap.gz a.hap.bgz
bzip2 b.hap && mv b.hap.bz2 b.txt
