sed -i 's/GT:GP/GT:DS/' b.vcf
# An earlier complete set of outputs, which the failed run must leave as it was.
printf "old haplotypes\n" | bgzip -c > out.hap.gz
printf "old samples\n" > out.hap.sample
printf "old genotypes\n" | bgzip -c > out.gen.gz
printf "old samples\n" > out.gen.sample
printf "old report\n" > out.tsv
