#!/usr/bin/env bash
# bgen_values.sh DASTREL QUORVEL BGEN_READ
#
# Both programs' BGEN outputs read back against their text outputs of the
# same run, at several --bgen-bits: quorvel's probabilities within the
# rounding of their width (1/(2^B - 1) per value, of the triple divided by
# its sum) of the GP of its VCF (the chunks' own), a missing GP missing
# there too; dastrel's haplotypes exactly those of its haplotype file;
# sites, IDs and alleles those of the text lines, and the sample file
# beside each BGEN the run's sample file.
set -uo pipefail
dastrel=$(realpath "$1")
quorvel=$(realpath "$2")
bgen_read=$(realpath "$3")

tmp=$(mktemp -d "${TMPDIR:-/tmp}/bgen_values.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

# 40 samples, 600 sites, two chunks overlapping by 100 sites, phases flipped
# per sample in the second. Posteriors below the threshold one time in
# three, now and then missing; likelihoods three random values, now and
# then a missing field or GL.
awk -v S=40 -v L=600 '
function rnd() { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648 }
BEGIN {
    seed = 11
    hdr = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT"
    for (i = 1; i <= S; i++) hdr = hdr "\tS" i
    for (f = 0; f < 4; f++) {
        name = f == 0 ? "map.vcf" : f == 1 ? "like.vcf" : "c" (f - 1) ".vcf"
        print "##fileformat=VCFv4.2" > name; print hdr > name
    }
    for (l = 1; l <= L; l++) {
        site = "chr20\t" (5000 + 13 * l) "\t" (l % 50 ? "rs" l : ".") "\t" (l % 7 ? "A" : "ATG") "\tC"
        like = ""
        for (i = 1; i <= S; i++) {
            a[i] = rnd() < 0.4; b[i] = rnd() < 0.4
            r = rnd()
            like = like (r < 0.05 ? "\t." : r < 0.1 ? "\t0/1:." : sprintf("\t0/1:%.3f,%.3f,%.3f", -rnd() * 4, -rnd() * 4, -rnd() * 4))
        }
        print site "\t.\tPASS\t.\tGT" > "map.vcf"
        print site "\t.\tPASS\t.\tGT:GL" like > "like.vcf"
        for (c = 1; c <= 2; c++) {
            if (c == 1 && l > 350 || c == 2 && l <= 250) continue
            line = site "\t.\tPASS\t.\tGT:GP"; hap = "chr20 x " (5000 + 13 * l) " " (l % 7 ? "A" : "ATG") " C"
            for (i = 1; i <= S; i++) {
                flip = c == 2 && i % 3 == 0
                x = flip ? b[i] : a[i]; y = flip ? a[i] : b[i]
                g = x + y
                p = rnd() < 0.33 ? 0.7 : 0.999
                q = (1 - p) / 2
                line = line sprintf("\t%d|%d:%s", x, y, rnd() < 0.02 ? "." : g == 0 ? p "," q "," q : g == 1 ? q "," p "," q : q "," q "," p)
                hap = hap " " x " " y
            }
            print line > ("c" c ".vcf")
            print hap > ("c" c ".hap")
        }
    }
}'
printf 'S1\nS2\n' > haploid.txt

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# quorvel: the BGEN at every bits value against the GP of the same run's VCF.
for bits in 1 3 8 16 32; do
    "$quorvel" --likelihoods like.vcf --posteriors c2.vcf c1.vcf --haploid haploid.txt --output q$bits \
        --output-vcf q$bits.vcf --output-bgen q$bits.bgen --bgen-bits $bits --threads 2 > q$bits.log 2>&1 ||
        { fail "quorvel --bgen-bits $bits"; continue; }
    cmp -s q$bits.sample q$bits.gen.sample || fail "q$bits.sample differs from the genotype sample file"
    "$bgen_read" q$bits.bgen > q$bits.txt || { fail "q$bits.bgen cannot be read"; continue; }
    head -1 q$bits.txt | cut -f2- | tr '\t' '\n' | cmp -s - <(tail -n +3 q$bits.gen.sample | cut -d' ' -f1) ||
        fail "q$bits.bgen: samples differ from the sample file"
    # Single-precision values (as VCF GP holds them) carry errors of about
    # 1e-7 beside the rounding: at 32 bits those are the larger.
    grep -v '^#' q$bits.vcf | awk -F'\t' -v vcf=/dev/stdin -v bits=$bits '
        function abs(x) { return x < 0 ? -x : x }
        NR == 1 { max = 2 ^ bits - 1; tol = 1 / max + 1e-6; next }
        {
            if ((getline line < vcf) <= 0) { print "no VCF record for variant " NR - 1; bad++; exit }
            n = split(line, r, "\t")
            if ($1 != "chr20" || $2 != r[2] || $3 != r[3] || $4 != r[3] || $5 != r[4] || $6 != r[5] ||
                $7 != "unphased" || $8 != bits) { print "variant " NR - 1 ": " $1 " " $2 " " $3 " " $5 " " $6 " " $7 " " $8 ", record " r[1] " " r[2] " " r[3] " " r[4] " " r[5]; bad++ }
            if (NF + 1 != n) { print "variant " NR - 1 ": " NF - 8 " samples, the record " n - 9; bad++ }
            for (i = 9; i <= NF; i++) {
                split(r[i + 1], f, ":")
                if (f[2] == "." || $i == ".") {
                    if (f[2] != $i && bad++ < 10) print "variant " NR - 1 " sample " i - 8 ": " $i ", GP " f[2]
                    missing += f[2] == "."
                    continue
                }
                split(f[2], g, ",")
                sum = g[1] + g[2] + g[3]
                split($i, v, ",")
                if (v[1] + v[2] + v[3] != max) { print "variant " NR - 1 " sample " i - 8 ": " $i " does not sum to " max; bad++ }
                for (c = 1; c <= 3; c++)
                    if (abs(v[c] / max - g[c] / sum) > tol && bad++ < 10)
                        print "variant " NR - 1 " sample " i - 8 ": " $i ", GP " f[2]
                compared++
            }
        }
        END { if ((getline line < vcf) > 0) { print "more VCF records than variants"; bad++ }
              if (compared + missing < 600 * 40 || missing == 0) { print compared " entries compared, " missing " missing"; bad++ }
              exit bad > 0 }' q$bits.txt || fail "q$bits.bgen: probabilities differ from the GP of q$bits.vcf"
done

# dastrel: the haplotypes exactly, REF as 2^B - 1.
for bits in 1 5 8; do
    "$dastrel" --vcf map.vcf --chunks c1.hap c2.hap --output d$bits.hap d$bits.hap.sample --output-bgen d$bits.bgen \
        --bgen-bits $bits > d$bits.log 2>&1 || { fail "dastrel --bgen-bits $bits"; continue; }
    cmp -s d$bits.sample d$bits.hap.sample || fail "d$bits.sample differs from the haplotype sample file"
    "$bgen_read" d$bits.bgen > d$bits.txt || { fail "d$bits.bgen cannot be read"; continue; }
    awk -F'\t' -v hap=d$bits.hap -v bits=$bits '
        NR == 1 { max = 2 ^ bits - 1; next }
        {
            if ((getline line < hap) <= 0) { print "no haplotype line for variant " NR - 1; bad++; exit }
            n = split(line, h, " ")
            if ($1 != "chr20" || $2 != h[3] || $3 != h[2] || $5 != h[4] || $6 != h[5] || $7 != "phased" || $8 != bits) {
                print "variant " NR - 1 ": " $1 " " $2 " " $3 " " $5 " " $6 " " $7 " " $8; bad++
            }
            if (NF - 8 != (n - 5) / 2) { print "variant " NR - 1 ": " NF - 8 " samples"; bad++ }
            for (i = 9; i <= NF; i++) {
                want = (h[6 + 2 * (i - 9)] ? 0 : max) "|" (h[7 + 2 * (i - 9)] ? 0 : max)
                if ($i != want && bad++ < 10) print "variant " NR - 1 " sample " i - 8 ": " $i ", haplotypes " want
                compared++
            }
        }
        END { if ((getline line < hap) > 0) { print "more haplotype lines than variants"; bad++ }
              if (compared < 600 * 40) { print "only " compared " samples compared"; bad++ }
              exit bad > 0 }' d$bits.txt || fail "d$bits.bgen: haplotypes differ from d$bits.hap"
done

[ $failed -eq 0 ] && echo "BGEN values are those of the text outputs"
exit $failed
