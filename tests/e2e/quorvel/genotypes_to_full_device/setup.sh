# The genotype file goes to a device that refuses every write.
ln -s /dev/full out.gen.gz
