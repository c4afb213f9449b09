gzip b.hap
