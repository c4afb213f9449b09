sed -i '2s/ 0 0 0 0$/ 0 0 ? 0/; 2s/ 1 0 0 0$/ 1 0 ? 0/' one.hap
# An earlier complete set of outputs, which the failed run must leave as it was.
printf "old haplotypes\n" | bgzip -c > out.hap.gz
printf "old samples\n" > out.sample
