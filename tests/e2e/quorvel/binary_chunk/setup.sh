# The chunk is compressed bytes under a plain name.
printf '\037\213\010\000\000\000\000\000\000\003\313H\315\311\311\327\000\000\n\377\376\011\001' > p.vcf
