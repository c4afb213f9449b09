#!/usr/bin/env bash
# many_chunks.sh DASTREL QUORVEL
#
# Joins made of many small chunks, and chunks whose rows fill several blocks
# of the temporary storage, with --threads 1, 2 and 4: the outputs are the
# same for every thread count, and they are the true haplotypes, each
# sample's two in one order along the whole chromosome (every overlap has
# heterozygous sites for every sample, so every join is decided). TMPDIR is
# empty again after each run.
set -euo pipefail
dastrel=$(realpath "$1")
quorvel=$(realpath "$2")

tmp=$(mktemp -d "${TMPDIR:-/tmp}/many_chunks.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
mkdir spill
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# make NAME SAMPLES SITES CHUNK OVERLAP VCF: true haplotypes (sample i's two
# alleles differ at every fourth site, so overlaps are never homozygous),
# a site map, a likelihoods VCF, and chunks of CHUNK sites overlapping by
# OVERLAP, each sample flipped in some chunks: haplotype chunks, and with
# VCF 1 also chunk VCFs and a likelihoods VCF.
make() {
    mkdir "$1"
    awk -v dir="$1" -v S="$2" -v L="$3" -v K="$4" -v O="$5" -v V="$6" '
    function rnd() { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648 }
    BEGIN {
        seed = 11
        hdr = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT"
        for (i = 1; i <= S; i++) hdr = hdr "\tS" i
        print "##fileformat=VCFv4.2" > (dir "/map.vcf"); print hdr > (dir "/map.vcf")
        print "##fileformat=VCFv4.2" > (dir "/like.vcf"); print hdr > (dir "/like.vcf")
        n = 0
        for (first = 1; first <= L - O; first += K - O) n++
        for (c = 1; c <= n; c++) { print "##fileformat=VCFv4.2" > (dir "/c" c ".vcf"); print hdr > (dir "/c" c ".vcf") }
        for (l = 1; l <= L; l++) {
            site = "chr7\t" (1000 + 7 * l) "\trs" l "\tC\tT"
            gt = ""; gl = ""; truth = "chr7 rs" l " " (1000 + 7 * l) " C T"
            for (i = 1; i <= S; i++) {
                a = rnd() < 0.4; b = (l + i) % 4 == 0 ? 1 - a : rnd() < 0.4
                h[i, 1] = a; h[i, 2] = b
                gt = gt "\t" a "|" b; truth = truth " " a " " b
                if (V) gl = gl "\t" a "/" b ":-1,0,-1"
            }
            print site "\t.\tPASS\t.\tGT" gt > (dir "/map.vcf")
            if (V) print site "\t.\tPASS\t.\tGT:GL" gl > (dir "/like.vcf")
            print truth > (dir "/truth.hap")
            c = 0
            for (first = 1; first <= L - O; first += K - O) {
                c++
                last = first + K - 1; if (last > L || first + 2 * (K - O) > L - O + 1) last = L
                if (l < first || l > last) continue
                hl = "chr7 rs" l " " (1000 + 7 * l) " C T"; line = site "\t.\tPASS\t.\tGT:GP"
                for (i = 1; i <= S; i++) {
                    flip = (i * 7 + c * 3) % 5 < 2
                    x = h[i, flip ? 2 : 1]; y = h[i, flip ? 1 : 2]
                    hl = hl " " x " " y; if (V) line = line "\t" x "|" y ":0.2,0.6,0.2"
                }
                print hl > (dir "/c" c ".hap")
                if (V) print line > (dir "/c" c ".vcf")
            }
        }
        print n > (dir "/count")
    }'
}

# Each sample's two columns of a joined file against the truth: all sites
# in the true order, or all exchanged.
same_phase() {
    awk 'NR == FNR { t[FNR] = $0; next }
         {
             split(t[FNR], a, " ")
             if ($1 != a[1] || $2 != a[2] || $3 != a[3]) { print "site " FNR " differs"; bad = 1; exit }
             for (k = 6; k < NF; k += 2) {
                 o = $k == a[k] && $(k + 1) == a[k + 1]
                 x = $k == a[k + 1] && $(k + 1) == a[k]
                 if (!o && !x) { print "line " FNR " sample " (k - 4) / 2 ": alleles differ"; bad = 1; exit }
                 if (o && x) continue  # homozygous: says nothing of the order
                 if (!(k in seen)) seen[k] = o ? "o" : "x"
                 else if (seen[k] != (o ? "o" : "x")) { print "line " FNR " sample " (k - 4) / 2 ": phase switches"; bad = 1; exit }
             }
         }
         END { exit bad }' "$1" "$2"
}

run_set() {
    local name=$1 programs=$2 n chunks vcfs
    n=$(cat "$name/count")
    chunks=$(for c in $(seq "$n" -1 1); do echo "../$name/c$c.hap"; done)
    vcfs=$(for c in $(seq "$n" -1 1); do echo "../$name/c$c.vcf"; done)
    for t in 1 2 4; do
        mkdir "$name.t$t"
        (cd "$name.t$t" &&
            TMPDIR=$tmp/spill "$dastrel" --vcf "../$name/map.vcf" --chunks $chunks --output d.hap d.sample --threads $t |
                grep -v '^Threads' > d.out) || { fail "$name: dastrel with --threads $t"; return; }
        if [ "$programs" = both ]; then
            (cd "$name.t$t" &&
                TMPDIR=$tmp/spill "$quorvel" --likelihoods "../$name/like.vcf" --posteriors $vcfs --output q --threads $t |
                    grep -v '^Threads' > q.out && zcat q.hap.gz > q.hap && zcat q.gen.gz > q.gen) ||
                { fail "$name: quorvel with --threads $t"; return; }
        fi
        [ -z "$(ls -A spill)" ] || fail "$name --threads $t left in TMPDIR: $(ls -A spill)"
    done
    [ "$(grep -c '^Assembling' "$name.t1/d.out")" -eq $((n - 1)) ] || fail "$name: not $n chunks joined"
    same_phase "$name/truth.hap" "$name.t1/d.hap" || fail "$name: dastrel's join is not the truth"
    files="d.hap d.sample d.out"
    if [ "$programs" = both ]; then
        same_phase "$name/truth.hap" "$name.t1/q.hap" || fail "$name: quorvel's join is not the truth"
        files="$files q.hap q.gen q.out"
    fi
    for t in 2 4; do
        for f in $files; do
            cmp -s "$name.t1/$f" "$name.t$t/$f" || fail "$name: --threads $t gives another $f"
        done
    done
}

# 160 chunks of 20 sites; then (dastrel only, for time) two chunks of 1100
# samples whose 4000 rows take 1.1 MiB each, more than one block of the
# temporary storage.
make small 24 2248 20 6 1
make wide 1100 6000 4000 2000 0
run_set small both
run_set wide dastrel

[ $failed -eq 0 ] && echo "many small chunks and chunks over several storage blocks joined alike for 1, 2 and 4 threads"
exit $failed
