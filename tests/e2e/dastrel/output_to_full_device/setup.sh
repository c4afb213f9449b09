# The haplotype file goes to a device that refuses every write.
ln -s /dev/full o.hap.gz
