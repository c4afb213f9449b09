bzip2 -c p.hap | head -c -10 > p.hap.bz2
