# A complete gzip member followed by bytes that are not another member.
{ gzip -n -c map.vcf; echo junk; } > map.vcf.gz
