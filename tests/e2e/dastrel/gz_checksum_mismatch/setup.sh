# Change the first byte of the CRC-32 in the trailer (8 bytes from the end).
gzip -n -c p.hap > p.hap.gz
size=$(stat -c %s p.hap.gz)
byte=$(od -An -tu1 -j $((size - 8)) -N1 p.hap.gz)
printf "\\$(printf %03o $(((byte + 1) % 256)))" | dd of=p.hap.gz bs=1 seek=$((size - 8)) conv=notrunc 2>/dev/null
