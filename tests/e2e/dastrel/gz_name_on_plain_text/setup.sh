mv p.hap p.hap.gz
