# Each input under a name that says another form: the BCF likelihoods named
# .vcf, a BCF chunk named .vcf.gz, a chunk as gzip-compressed VCF text named
# .vcf, one as bzip2-compressed VCF text named .txt.
mv like.bcf like.vcf
mv a.bcf a.vcf.gz
bcftools view b.bcf | gzip -n > b.vcf && rm b.bcf
bcftools view c.bcf | bzip2 > c.txt && rm c.bcf
