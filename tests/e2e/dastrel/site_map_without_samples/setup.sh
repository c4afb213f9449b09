sed -i 's/\tFORMAT\tS1\tS2$/\tFORMAT/; /^[^#]/s/\tGT\t.*$//' map.vcf
# An earlier complete set of outputs, which the failed run must leave as it was.
printf "old haplotypes\n" | bgzip -c > out.hap.gz
printf "old samples\n" > out.sample
