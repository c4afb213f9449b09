# The BGEN file goes to a device that refuses every write.
cp "$(dirname "${BASH_SOURCE[0]}")"/../vcf_chromosome_names/input/* .
ln -s /dev/full o.bgen
