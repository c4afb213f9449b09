bzip2 map.vcf
# Two gzip members one after the other, as block-compressed files are built.
{ head -n 3 a.hap | gzip -n; tail -n +4 a.hap | gzip -n; } > a.hap.gz
rm a.hap
bzip2 b.hap
gzip -n names.txt
