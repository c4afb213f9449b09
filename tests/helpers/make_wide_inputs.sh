#!/usr/bin/env bash
# make_wide_inputs.sh DIR SAMPLES
#
# Inputs of both programs whose outputs span hundreds of BGZF blocks: 4000
# sites of chromosome 20 in three chunks overlapping by 200 sites. In DIR:
# map.vcf.gz (site map), like.vcf.gz (likelihoods), c1.hap .. c3.hap
# (haplotype chunks), c1.vcf.gz, c2.vcf, c3.vcf (chunk VCFs). The sample
# columns of a line are one of 61 random texts, so the inputs are made
# quickly while the outputs stay as large as random ones: a BGZF block holds
# 64 KiB of text, however well it compresses. Likelihoods are missing ("."),
# which the genotype output writes as 0.333 each.
set -euo pipefail
dir=$1
mkdir "$dir"
awk -v dir="$dir" -v S="$2" -v L=4000 '
function rnd() { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648 }
BEGIN {
    seed = 5
    hdr = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT"
    for (i = 1; i <= S; i++) hdr = hdr "\tS" i
    for (f = 0; f < 5; f++) {
        name = dir "/" (f == 0 ? "map.vcf" : f == 1 ? "like.vcf" : "c" (f - 1) ".vcf")
        print "##fileformat=VCFv4.2\n##contig=<ID=20,length=63025520>" > name; print hdr > name
    }
    for (k = 0; k < 61; k++) {
        hap[k] = ""; vcf[k] = ""
        for (i = 1; i <= S; i++) {
            a = rnd() < 0.3; b = rnd() < 0.3
            hap[k] = hap[k] " " a " " b
            # Certain, or not quite (below the threshold, within the 0.1 of
            # a call that plink2 and BOLT-LMM need for a hard call).
            g = a + b
            vcf[k] = vcf[k] "\t" a "|" b (rnd() < 0.7 ? (g == 0 ? ":1,0,0" : g == 1 ? ":0,1,0" : ":0,0,1") \
                                                      : (g == 0 ? ":0.94,0.05,0.01" : g == 1 ? ":0.03,0.94,0.03" : ":0.01,0.05,0.94"))
        }
    }
    like = ""
    for (i = 1; i <= S; i++) like = like "\t."
    for (l = 1; l <= L; l++) {
        pos = 10000 + 37 * l
        site = "20\t" pos "\trs" l "\tA\tG"
        print site "\t.\tPASS\t.\tGT" > (dir "/map.vcf")
        print site "\t.\tPASS\t.\tGT:GL" like > (dir "/like.vcf")
        for (c = 1; c <= 3; c++) {
            if (l < 1334 * (c - 1) - 199 || l > 1334 * c) continue
            print "20 rs" l " " pos " A G" hap[l % 61] > (dir "/c" c ".hap")
            print site "\t.\tPASS\t.\tGT:GP" vcf[l % 61] > (dir "/c" c ".vcf")
        }
    }
}'
bgzip "$dir/map.vcf"
bgzip "$dir/like.vcf"
bgzip "$dir/c1.vcf"
