# b.vcf with its sample columns in reverse order under the same header: the
# chunk of another sample order, which the join cannot tell by its lines.
awk 'BEGIN {FS = OFS = "\t"} /^#/ {print; next} {line = $1; for (i = 2; i <= 9; i++) line = line OFS $i; for (i = NF; i >= 10; i--) line = line OFS $i; print line}' b.vcf > b_reversed.vcf
rm b.vcf
