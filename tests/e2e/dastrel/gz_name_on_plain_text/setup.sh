# Plain text under a .gz name: read as the text it is.
mv p.hap p.hap.gz
