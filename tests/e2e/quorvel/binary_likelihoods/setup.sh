# Damaged gzip under a plain name, read as gzip: a gzip header, a
# NUL-filled body, a newline and bytes past it.
printf '\037\213\010\000\000\000\000\000\000\003\313H\315\311\311\327\000\000\n\377\376\011\001' > like.vcf
