# Second of two members with the first byte of its CRC-32 changed.
{ head -n 3 p.vcf | gzip -n; tail -n +4 p.vcf | gzip -n; } > p.vcf.gz
size=$(stat -c %s p.vcf.gz)
byte=$(od -An -tu1 -j $((size - 8)) -N1 p.vcf.gz)
printf "\\$(printf %03o $(((byte + 1) % 256)))" | dd of=p.vcf.gz bs=1 seek=$((size - 8)) conv=notrunc 2>/dev/null
rm p.vcf
