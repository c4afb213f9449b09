rm b.hap
# An earlier complete set of outputs, which the failed run must leave as it was.
printf "old haplotypes\n" | bgzip -c > out.hap.gz
printf "old samples\n" > out.sample
