sed -i 's/0|1:0.001,0.998,0.001/0|1:0.001,abc,0.001/' a.vcf
# An earlier complete set of outputs, which the failed run must leave as it was.
printf "old haplotypes\n" | bgzip -c > out.hap.gz
printf "old samples\n" > out.hap.sample
printf "old genotypes\n" | bgzip -c > out.gen.gz
printf "old samples\n" > out.gen.sample
printf "old report\n" > out.tsv
