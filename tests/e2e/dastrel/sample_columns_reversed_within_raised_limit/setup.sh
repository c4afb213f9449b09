# b.hap with its sample columns in reverse order: the chunk of another
# sample order, which the join cannot tell by its lines.
awk '{printf "%s %s %s %s %s", $1, $2, $3, $4, $5; for (i = NF - 1; i > 5; i -= 2) printf " %s %s", $i, $(i + 1); printf "\n"}' b.hap > b_reversed.hap
rm b.hap
