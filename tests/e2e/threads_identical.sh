#!/usr/bin/env bash
# threads_identical.sh DASTREL QUORVEL VCF_CHECK
#
# Runs both programs on generated inputs large enough for many BGZF blocks
# (BGZF and plain gzip inputs, BGZF, BCF and BGEN outputs) with --threads 1,
# 2 and 4, and checks that the decompressed outputs and standard output are
# the same for every thread count (but for the settings line that names it,
# and the VCF header line that records the command line), the BGEN files
# byte for byte and the rows of their indexes, and that every VCF index
# answers region queries. quorvel's chunks as BCF (read as records, not as
# text) give the same outputs as the chunks as VCF, with 1 and 2 threads.
set -euo pipefail
dastrel=$(realpath "$1")
quorvel=$(realpath "$2")
vcf_check=$(realpath "$3")
command -v bgzip > /dev/null || { echo "bgzip (Debian package tabix) is needed" >&2; exit 1; }
command -v bcftools > /dev/null || { echo "bcftools is needed" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/threads.XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
cd "$tmp"

# 150 samples, 2400 sites, three chunks overlapping by 200 sites; alleles and
# likelihoods from a fixed linear congruential sequence, so every run makes
# the same files.
awk -v S=150 -v L=2400 '
function rnd() { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648 }
BEGIN {
    seed = 7
    hdr = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT"
    for (i = 1; i <= S; i++) hdr = hdr "\tS" i
    print "##fileformat=VCFv4.2" > "map.vcf"; print hdr > "map.vcf"
    print "##fileformat=VCFv4.2" > "like.vcf"; print hdr > "like.vcf"
    for (c = 1; c <= 3; c++) { f = "c" c ".vcf"; print "##fileformat=VCFv4.2" > f; print hdr > f }
    for (l = 1; l <= L; l++) {
        pos = 1000 + 10 * l
        site = "20\t" pos "\trs" l "\tA\tG"
        gt = ""; gl = ""; hap = "20 rs" l " " pos " A G"
        for (i = 1; i <= S; i++) {
            a = rnd() < 0.3; b = rnd() < 0.3
            h[i, 1] = a; h[i, 2] = b
            gt = gt "\t" a "|" b
            if (rnd() < 0.05) gl = gl "\t."
            else gl = gl sprintf("\t%d/%d:%.3f,%.3f,%.3f", a, b, -rnd() * 3, -rnd() * 3, -rnd() * 3)
        }
        print site "\t.\tPASS\t.\tGT" gt > "map.vcf"
        print site "\t.\tPASS\t.\tGT:GL" gl > "like.vcf"
        # Chunk c covers sites 800(c-1)-199 .. 800c, phases flipped per sample.
        for (c = 1; c <= 3; c++) {
            if (l < 800 * (c - 1) - 199 || l > 800 * c) continue
            line = site "\t.\tPASS\t.\tGT:GP"; hl = hap
            for (i = 1; i <= S; i++) {
                flip = (i + c) % 3 == 0
                x = h[i, flip ? 2 : 1]; y = h[i, flip ? 1 : 2]
                p = rnd()
                line = line sprintf("\t%d|%d:%s", x, y, p < 0.8 ? (x + y == 1 ? "0,1,0" : "1,0,0") : sprintf("%.3f,%.3f,%.3f", p / 2, p / 3, 1 - p / 2 - p / 3))
                hl = hl " " x " " y
            }
            print line > ("c" c ".vcf")
            print hl > ("c" c ".hap")
        }
    }
}'
# dastrel's BGEN at 32 bits takes a dozen blocks of work (about 256 KiB of
# values each).
bgzip map.vcf; bgzip like.vcf; bgzip c1.vcf; bgzip c3.vcf   # c2.vcf stays plain
gzip -n c1.hap; bgzip c2.hap                                 # c3.hap stays plain

failed=0
for t in 1 2 4; do
    mkdir t$t
    (cd t$t &&
        "$dastrel" --vcf ../map.vcf.gz --chunks ../c3.hap ../c1.hap.gz ../c2.hap.gz --output d.hap.gz d.sample \
            --output-vcf d.bcf --output-bgen d.bgen --bgen-bits 32 --threads $t | grep -v '^Threads' > d.out &&
        "$quorvel" --likelihoods ../like.vcf.gz --posteriors ../c2.vcf ../c3.vcf.gz ../c1.vcf.gz --output q \
            --output-vcf q.vcf.gz --output-bgen q.bgen --bgen-bits 11 --threads $t | grep -v '^Threads' > q.out &&
        zcat d.hap.gz > d.hap && zcat q.hap.gz > q.hap && zcat q.gen.gz > q.gen &&
        "$vcf_check" d.bcf | grep -v '^##dastrelCommand=' > d.vcf &&
        "$vcf_check" q.vcf.gz | grep -v '^##quorvelCommand=' > q.vcf &&
        "$vcf_check" --index d.bcf && "$vcf_check" --index q.vcf.gz &&
        sqlite3 d.bgen.bgi 'SELECT * FROM Variant' > d.bgi && sqlite3 q.bgen.bgi 'SELECT * FROM Variant' > q.bgi) ||
        { echo "FAIL: the runs with --threads $t"; exit 1; }
done
[ "$(wc -l < t1/d.hap)" -eq 2400 ] || { echo "FAIL: dastrel wrote $(wc -l < t1/d.hap) lines, expected 2400"; failed=1; }
[ "$(wc -l < t1/q.gen)" -eq 2400 ] || { echo "FAIL: quorvel wrote $(wc -l < t1/q.gen) lines, expected 2400"; failed=1; }
[ "$(grep -vc '^#' t1/d.vcf)" -eq 2400 ] || { echo "FAIL: dastrel's BCF has $(grep -vc '^#' t1/d.vcf) records"; failed=1; }
[ "$(grep -vc '^#' t1/q.vcf)" -eq 2400 ] || { echo "FAIL: quorvel's VCF has $(grep -vc '^#' t1/q.vcf) records"; failed=1; }
[ "$(stat -c %s t1/q.gen.gz)" -gt 200000 ] || { echo "FAIL: outputs too small for several blocks"; failed=1; }
[ "$(wc -l < t1/d.bgi)" -eq 2400 ] && [ "$(wc -l < t1/q.bgi)" -eq 2400 ] ||
    { echo "FAIL: BGEN indexes of $(wc -l < t1/d.bgi) and $(wc -l < t1/q.bgi) variants, expected 2400"; failed=1; }
for t in 2 4; do
    for f in d.hap d.sample d.out d.vcf d.bgen d.bgi q.hap q.gen q.hap.sample q.gen.sample q.out q.vcf q.bgen q.sample q.bgi; do
        cmp -s t1/$f t$t/$f || { echo "FAIL: t$t/$f differs from t1/$f"; failed=1; }
    done
done
# A BGEN written alone, whose text chunks are parsed ahead on the worker
# threads, is the BGEN of the runs above.
for t in 1 2 4; do
    (cd t$t && "$quorvel" --posteriors ../c2.vcf ../c3.vcf.gz ../c1.vcf.gz --output-bgen alone.bgen --bgen-bits 11 \
        --threads $t > /dev/null 2>&1) || { echo "FAIL: the BGEN-only run with --threads $t"; exit 1; }
    cmp -s t1/q.bgen t$t/alone.bgen || { echo "FAIL: t$t/alone.bgen differs from t1/q.bgen"; failed=1; }
done
# BCF needs the contig and the FORMAT keys declared.
declared='1a ##contig=<ID=20>\n##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">\n##FORMAT=<ID=GP,Number=G,Type=Float,Description="Posteriors">'
for c in c1.vcf.gz c2.vcf c3.vcf.gz; do
    gzip -dcf $c | sed "$declared" | bcftools view -Ob -o ${c%%.*}.bcf || { echo "FAIL: bcftools view -Ob $c"; exit 1; }
done
for t in 1 2; do
    mkdir b$t
    (cd b$t &&
        "$quorvel" --likelihoods ../like.vcf.gz --posteriors ../c2.bcf ../c3.bcf ../c1.bcf --output q \
            --output-vcf q.vcf.gz --output-bgen q.bgen --bgen-bits 11 --threads $t |
            grep -v '^Threads' | sed 's/c2\.bcf/c2.vcf/; s/c\([13]\)\.bcf/c\1.vcf.gz/' > q.out &&
        zcat q.hap.gz > q.hap && zcat q.gen.gz > q.gen &&
        "$vcf_check" q.vcf.gz | grep -v '^##quorvelCommand=' > q.vcf &&
        sqlite3 q.bgen.bgi 'SELECT * FROM Variant' > q.bgi) ||
        { echo "FAIL: the run on BCF chunks with --threads $t"; exit 1; }
    for f in q.hap q.gen q.hap.sample q.gen.sample q.out q.bgen q.sample q.bgi; do
        cmp -s t1/$f b$t/$f || { echo "FAIL: b$t/$f (BCF chunks) differs from t1/$f (VCF chunks)"; failed=1; }
    done
    # The VCF keeps the first chunk's header lines, which the copies to BCF
    # changed: its records must be the same.
    cmp -s <(grep -v '^##' t1/q.vcf) <(grep -v '^##' b$t/q.vcf) ||
        { echo "FAIL: b$t/q.vcf (BCF chunks) holds other records than t1/q.vcf (VCF chunks)"; failed=1; }
done
[ $failed -eq 0 ] && echo "outputs identical for --threads 1, 2 and 4, and for BCF chunks"
exit $failed
