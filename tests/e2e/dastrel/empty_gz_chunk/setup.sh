: > e.hap.gz
