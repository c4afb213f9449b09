# 250 sites, with passed-over lines before the first site and right after
# site 100, and 850 passed-over lines after the last site (1104 lines).
sites() { seq 10 10 1000; seq 1010 10 2500; }
{
    printf '##fileformat=VCFv4.2\n#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\n'
    printf '20\t1\t.\tA\tC,G\t.\tPASS\t.\tGL\t0,0,0\n'
    for p in $(seq 10 10 1000); do printf '20\t%s\t.\tA\tC\t.\tPASS\t.\tGL\t0,0,0\n' $p; done
    printf '20\t1005\t.\tA\t.\t.\tPASS\t.\tGL\t0,0,0\n'
    for p in $(seq 1010 10 2500); do printf '20\t%s\t.\tA\tC\t.\tPASS\t.\tGL\t0,0,0\n' $p; done
    for p in $(seq 3001 3850); do printf '20\t%s\t.\tA\tC,G\t.\tPASS\t.\tGL\t0,0,0\n' $p; done
} > like.vcf
{
    printf '#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT\tS1\n'
    for p in $(sites); do printf '20\t%s\t.\tA\tC\t.\tPASS\t.\tGT:GP\t0|1:0,1,0\n' $p; done
} > p.vcf
