#!/usr/bin/env bash
# tool_chunks.sh QUORVEL
#
# Chunks as Debian's phasing and imputation programs write them, joined by
# quorvel without a likelihoods VCF and by bcftools concat --ligate:
#   - phasing, GT only: SHAPEIT4 (which drops multi-allelic records) and
#     Beagle 5.4 (impute=false, which keeps them);
#   - imputation: Beagle with gp=true ap=true (GT:DS:AP1:AP2:GP), Beagle by
#     default (GT:DS) and minimac4 (GT, HDS, GP, DS in an order that changes
#     from record to record).
# The data: a coalescent simulation (scrm, fixed seeds) of 20 target and 50
# reference samples on chromosome 20 and on a stretch of chrX where the
# males (the last half of each group) are haploid, with one multi-allelic
# record in the first overlap of each, cut into three overlapping windows.
# SHAPEIT4 runs on chromosome 20 alone: it writes a haploid ALT call as a
# heterozygous diploid one.
#
# Checked record by record: quorvel writes the records of both the chunks
# and bcftools, in the same order; where both take a record from the same
# chunk their GT is the same (both keep the first chunk's order); every
# other field is the supplying chunk's, HDS and AP1/AP2 following their
# haplotype when the join exchanged a sample's GT. bcftools reads the
# joined BCF back through its index, plink2 the BGEN.

set -uo pipefail
quorvel=$(realpath "$1")

for tool in scrm shapeit4 beagle minimac4 bcftools bgzip plink2; do
    command -v $tool > /dev/null || {
        echo "FAIL: $tool is not installed (scripts/install-deps.sh scrm shapeit4 beagle minimac4 bcftools tabix plink2 installs it)"
        exit 1
    }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/tool_chunks.XXXXXX") || exit 2
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# scrm's haplotypes as a phased VCF: sample k holds lines 2k-1 and 2k, a
# sample of MALES only the first (a haploid call). The first site past
# MULTIPOS where the second and third allele each occur five times is
# merged with the next into one record of two ALT alleles.
cat > to_vcf.awk << 'EOF'
BEGIN { OFS = "\t"; nn = split(names, name, ","); nm = split(males, m, ","); for (k = 1; k <= nm; k++) male[m[k]] = 1 }
/^positions:/ { for (i = 2; i <= NF; i++) pos[i - 1] = $i; inhap = 1; next }
inhap && /^[01]+$/ { hap[++nh] = $0 }
END {
    ns = length(hap[1]); last = 0
    for (i = 1; i <= ns; i++) { p = int(pos[i] * len) + 1; if (p <= last) p = last + 1; at[i] = p; last = p }
    for (i = 1; i < ns && !multi; i++) if (at[i] > multipos) {
        c1 = c2 = 0
        for (h = 1; h <= nh; h++) { a = substr(hap[h], i, 1); b = substr(hap[h], i + 1, 1); c1 += a == 1; c2 += a == 0 && b == 1 }
        if (c1 >= 5 && c2 >= 5) multi = i
    }
    print "##fileformat=VCFv4.2"
    print "##contig=<ID=" chrom ",length=" len + 1000 ">"
    print "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">"
    s = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT"
    for (k = 1; k <= nn; k++) s = s "\t" name[k]
    print s
    split("A C G T", base, " ")
    for (i = 1; i <= ns; i++) {
        if (multi && i == multi + 1) continue
        alt = base[(i + 1) % 4 + 1]; if (i == multi) alt = alt "," base[(i + 2) % 4 + 1]
        s = chrom OFS at[i] OFS chrom "_" at[i] OFS base[i % 4 + 1] OFS alt OFS "." OFS "PASS" OFS "." OFS "GT"
        for (k = 1; k <= nn; k++) {
            a = substr(hap[2 * k - 1], i, 1); b = substr(hap[2 * k], i, 1)
            if (i == multi) { a = a == 1 ? 1 : substr(hap[2 * k - 1], i + 1, 1) * 2; b = b == 1 ? 1 : substr(hap[2 * k], i + 1, 1) * 2 }
            s = s OFS ((name[k] in male) ? a : a "|" b)
        }
        print s
    }
}
EOF
names=$(printf 'T%02d,' $(seq 1 20); printf 'R%02d,' $(seq 1 50))
males=$(printf 'T%02d,' $(seq 11 20); printf 'R%02d,' $(seq 26 50))
printf 'T%02d\n' $(seq 1 20) > target.samples
printf 'R%02d\n' $(seq 1 50) > ref.samples
# Every third site typed for imputation (never the multi-allelic one).
typed() { awk '/^#/ { print; next } { n++ } n % 3 == 0 && $5 !~ /,/'; }
phased() {
    bcftools view -S target.samples truth$1.vcf.gz | typed |
        awk -v swap="$2" 'BEGIN { OFS = "\t"; n = split(swap, s, ","); for (k = 1; k <= n; k++) x[s[k] + 9] = 1 }
            /^#/ { print; next } { for (i = 10; i <= NF; i++) if (i in x) { split($i, a, "|"); $i = a[2] "|" a[1] }; print }' |
        bgzip > arrayphased$1_$3.vcf.gz && bcftools index arrayphased$1_$3.vcf.gz
}
for chrom in 20 X; do
    seed=11 male_list=""
    [ $chrom = X ] && { seed=12; male_list=${males%,}; }
    scrm 140 1 -t 100 -r 100 1000000 -l 100000 -seed $seed > $chrom.ms &&
        awk -v chrom=$chrom -v len=1000000 -v multipos=340000 -v names="${names%,}" -v males="$male_list" -f to_vcf.awk $chrom.ms |
        bgzip > truth$chrom.vcf.gz && bcftools index truth$chrom.vcf.gz &&
        bcftools view -S ref.samples truth$chrom.vcf.gz -Oz -o ref$chrom.vcf.gz && bcftools index ref$chrom.vcf.gz &&
        # minimac4 reads a multi-allelic reference record as one of its first
        # ALT, every other ALT allele counted as that one: split it first.
        bcftools norm -m- ref$chrom.vcf.gz 2> /dev/null | bgzip > refsplit$chrom.vcf.gz &&
        minimac4 --compress-reference refsplit$chrom.vcf.gz > ref$chrom.msav 2> /dev/null &&
        # Phasing and Beagle's imputation: the genotypes, unphased;
        # minimac4's: phased (as the truth).
        bcftools view -S target.samples truth$chrom.vcf.gz | sed '/^[^#]/ s/|/\//g' | bgzip > unphased$chrom.vcf.gz &&
        bcftools index unphased$chrom.vcf.gz &&
        bcftools view -S target.samples truth$chrom.vcf.gz | sed '/^[^#]/ s/|/\//g' | typed | bgzip > array$chrom.vcf.gz &&
        bcftools index array$chrom.vcf.gz &&
        # minimac4's target: phased, with samples 2, 5 and 7 exchanged in
        # the second window and 3 and 8 in the third, as separate phasing
        # runs would leave them.
        phased $chrom "" 1 && phased $chrom 2,5,7 2 && phased $chrom 3,8 3 ||
        { echo "FAIL: making the data of chromosome $chrom"; exit 1; }
done

# Three windows; the multi-allelic records are in the first overlap.
windows=(1-400000 300001-700000 600001-1000000)
sets="shapeit4_20 beaglephase_20 beaglegp_20 beagleds_20 minimac4_20 beaglephase_X beaglegp_X beagleds_X minimac4_X"
for set in $sets; do
    chrom=${set#*_}
    for k in 1 2 3; do
        w=$chrom:${windows[$((k - 1))]} out=${set}_$k
        case ${set%_*} in
            shapeit4) shapeit4 -I unphased$chrom.vcf.gz -H ref$chrom.vcf.gz -R $w -O $out.vcf.gz --seed $k ;;
            beaglephase) beagle gt=unphased$chrom.vcf.gz ref=ref$chrom.vcf.gz out=$out chrom=$w impute=false nthreads=1 seed=$k ;;
            beaglegp) beagle gt=array$chrom.vcf.gz ref=ref$chrom.vcf.gz out=$out chrom=$w gp=true ap=true nthreads=1 seed=$k ;;
            beagleds) beagle gt=array$chrom.vcf.gz ref=ref$chrom.vcf.gz out=$out chrom=$w nthreads=1 seed=$k ;;
            minimac4) minimac4 ref$chrom.msav arrayphased${chrom}_$k.vcf.gz --region $w -f GT,DS,HDS,GP -O vcf.gz -o $out.vcf.gz ;;
        esac > $out.log 2>&1 && bcftools index $out.vcf.gz 2> /dev/null || fail "${set%_*} on $w: $(tail -3 $out.log)"
    done
done
[ $failed -eq 0 ] || exit 1

# Per record "CHROM POS ID REF ALT QUAL FILTER INFO" (the INFO fields that
# the chunks' header declares, ours AF and INFO aside), then per sample GT
# and the FORMAT fields it declares, joined by ';'.
query_format() {
    local hdr info format
    hdr=$(bcftools view -h "$1")
    info=$(grep -o '^##INFO=<ID=[^,]*' <<< "$hdr" | cut -d= -f3 | grep -vx -e AF -e INFO | sed 's/.*/%INFO\/&/' | paste -sd';')
    format=$(grep -o '^##FORMAT=<ID=[^,]*' <<< "$hdr" | cut -d= -f3 | grep -vx GT | sed 's/.*/%&/' | paste -sd';')
    printf '%s' "%CHROM\t%POS\t%ID\t%REF\t%ALT\t%QUAL\t%FILTER\t${info:-.}[\t%GT${format:+;$format}]\n"
}
# The field names of a query format's sample part, ';'-separated.
format_names() { sed 's/.*\[\\t%GT/GT/; s/\]\\n$//; s/%//g' <<< "$1"; }

checked=0
for set in $sets; do
    chrom=${set#*_}
    chunks=(${set}_1.vcf.gz ${set}_2.vcf.gz ${set}_3.vcf.gz)
    fmt=$(query_format ${chunks[0]})
    names_of=$(format_names "$fmt")
    for c in "${chunks[@]}"; do bcftools query -f "$fmt" $c > $c.txt; done
    # The chunks' records, in position order, each once.
    cat "${chunks[@]/%/.txt}" | cut -f1-5 | awk '!seen[$0]++' | sort -t$'\t' -k2,2n -s > $set.records

    # The peer: records of the chunks, first chunk's GT as it stands; the
    # record where it starts taking a later chunk carries FORMAT/PQ.
    bcftools concat --ligate "${chunks[@]}" -Ob -o peer_$set.bcf 2> peer_$set.err && bcftools index peer_$set.bcf ||
        { fail "$set: bcftools concat --ligate: $(head -2 peer_$set.err)"; continue; }
    bcftools query -f "$fmt" peer_$set.bcf > peer_$set.txt
    cmp -s <(cut -f1-5 peer_$set.txt) $set.records || fail "$set: bcftools wrote other records than the chunks hold"
    bcftools view -H peer_$set.bcf | awk -F'\t' '$9 ~ /(^|:)PQ(:|$)/ { print $2 }' > peer_$set.starts
    [ "$(wc -l < peer_$set.starts)" = 2 ] || fail "$set: bcftools marked $(wc -l < peer_$set.starts) junctions, 2 expected"

    # quorvel, without a likelihoods VCF, the chunks in another order.
    "$quorvel" --posteriors ${chunks[2]} ${chunks[0]} ${chunks[1]} --output-vcf $set.bcf --output-bgen $set.bgen \
        --report $set.tsv --threads 2 > $set.out 2> $set.err
    status=$?
    [ $status -eq 0 ] || { fail "$set: quorvel ended with status $status: $(head -3 $set.err)"; continue; }
    # One thread writes the same records and BGEN, and so does a BGEN alone.
    mkdir -p one_$set
    "$quorvel" --posteriors ${chunks[2]} ${chunks[0]} ${chunks[1]} --output-vcf one_$set/$set.bcf \
        --output-bgen one_$set/$set.bgen --threads 1 > /dev/null 2>&1 &&
        "$quorvel" --posteriors ${chunks[2]} ${chunks[0]} ${chunks[1]} --output-bgen one_$set/alone.bgen --threads 2 \
            > /dev/null 2>&1 || fail "$set: quorvel with --threads 1, or writing a BGEN alone, failed"
    cmp -s <(bcftools view -H $set.bcf) <(bcftools view -H one_$set/$set.bcf) && cmp -s $set.bgen one_$set/$set.bgen &&
        cmp -s $set.bgen one_$set/alone.bgen || fail "$set: --threads 1 or a BGEN alone writes other records"
    bcftools query -f "$fmt" $set.bcf > ours_$set.txt || { fail "$set: bcftools cannot read quorvel's BCF"; continue; }
    cmp -s <(cut -f1-5 ours_$set.txt) $set.records || fail "$set: quorvel wrote other records than the chunks hold"

    # Which chunk supplies each position: the earlier of a junction up to
    # its earlier_last_pos (quorvel), up to the record before the PQ mark
    # (bcftools).
    ours_last=$(awk -F'\t' 'NR > 1 && $1 != "total" { printf "%s ", $6 }' $set.tsv)
    [ "$(wc -w <<< "$ours_last")" = 2 ] || { fail "$set: the report holds no two junctions: $(cat $set.tsv)"; continue; }
    peer_first=$(paste -sd' ' peer_$set.starts)

    # Against the chunks, record by record. Per sample and chunk the join
    # either keeps or exchanges the two haplotypes: found from the GTs of
    # heterozygous diploid calls, the same for every record that chunk
    # supplies, and applied to HDS (the pair reversed) and AP1/AP2
    # (exchanged); every other value is the chunk's, as text.
    awk -F'\t' -v names="$names_of" -v last="$ours_last" -v first="$peer_first" -v set=$set '
        function supplier(pos, lim, after,    j) {
            for (j = 1; j <= 2; j++) if (after ? pos < lim[j] : pos <= lim[j]) return j
            return 3
        }
        function swapped(v, o,    i, f, e, h, r) {
            if (!o) return v
            split(v, f, ";"); split(v, e, ";"); r = ""
            for (i = 1; i <= nf; i++) {
                if (fname[i] == "GT" && split(f[i], h, "|") == 2) e[i] = h[2] "|" h[1]
                else if (fname[i] == "HDS" && split(f[i], h, ",") == 2) e[i] = h[2] "," h[1]
                else if (fname[i] == "AP1") e[i] = f[ap2]
                else if (fname[i] == "AP2") e[i] = f[ap1]
            }
            for (i = 1; i <= nf; i++) r = r (i > 1 ? ";" : "") e[i]
            return r
        }
        BEGIN {
            nf = split(names, fname, ";"); for (i = 1; i <= nf; i++) { if (fname[i] == "AP1") ap1 = i; if (fname[i] == "AP2") ap2 = i }
            split(last, ql, " "); split(first, pf, " ")
        }
        FILENAME ~ /_[123]\.vcf\.gz\.txt$/ { k = substr(FILENAME, length(FILENAME) - 11, 1); row[k, $1 FS $2 FS $4 FS $5] = $0; next }
        FILENAME ~ /^peer_/ { peer[FNR] = $0; next }
        {
            ours[FNR] = $0; n = FNR
            key = $1 FS $2 FS $4 FS $5; c = supplier($2, ql, 0); src[FNR] = c
            if (!((c, key) in row)) { print set ": " key " is not in chunk " c; bad++; next }
            split(row[c, key], r, "\t")
            for (i = 10; i <= NF; i++) {
                split($i, g, ";"); split(r[i], h, ";")
                if (h[1] ~ /^[0-9]+\|[0-9]+$/ && split(h[1], a, "|") && a[1] != a[2]) {
                    o = g[1] == a[2] "|" a[1]
                    if (!o && g[1] != h[1]) continue  # reported below
                    if ((i, c) in orient && orient[i, c] != o) { print set ": sample " i - 9 " in chunk " c " kept at one record, exchanged at another (" $2 ")"; bad++ }
                    orient[i, c] = o
                }
            }
        }
        END {
            for (j = 1; j <= n; j++) {
                split(ours[j], q, "\t"); c = src[j]; key = q[1] FS q[2] FS q[4] FS q[5]
                if (!((c, key) in row)) continue
                split(row[c, key], r, "\t")
                for (i = 1; i <= 8; i++) if (q[i] != r[i]) { if (bad++ < 20) print set ": " key ": column " i " [" q[i] "], the chunk has [" r[i] "]" }
                for (i = 10; i in q; i++) {
                    want = r[i]
                    if ((i, c) in orient) want = swapped(r[i], orient[i, c])
                    else if (q[i] == swapped(r[i], 1)) want = q[i]  # homozygous wherever the chunk supplies: either order
                    if (q[i] != want && bad++ < 20) print set ": " key " sample " i - 9 ": [" q[i] "], the chunk " c " has [" r[i] "]"
                    entries++
                }
                # bcftools: the same GT where it takes the same chunk.
                split(peer[j], p, "\t")
                if (supplier(q[2], pf, 1) == c) for (i = 10; i in q; i++) {
                    split(q[i], g, ";"); split(p[i], h, ";")
                    if (g[1] != h[1] && bad++ < 20) print set ": " key " sample " i - 9 ": GT " g[1] ", bcftools " h[1]
                    same++
                }
            }
            if (entries < 20 * 450) { print set ": " entries " entries compared"; bad++ }
            print set ": " entries " entries against their chunks, " same " GTs against those of bcftools"
            exit bad > 0
        }' ${chunks[@]/%/.txt} peer_$set.txt ours_$set.txt || fail "$set: the joined records are not the supplying chunks'"

    # The header: every FILTER, INFO and FORMAT of the chunks, the contig,
    # and the first chunk's other meta lines.
    ours_hdr=$(bcftools view -h $set.bcf)
    for c in "${chunks[@]}"; do bcftools view -h $c; done | grep -o '^##\(FILTER\|INFO\|FORMAT\)=<ID=[^,>]*' | sort -u |
        while read -r id; do grep -q "^$id[,>]" <<< "$ours_hdr" || echo "$id"; done > missing_$set.txt
    grep -qx "##contig=<ID=$chrom.*" <<< "$ours_hdr" || echo "##contig=<ID=$chrom" >> missing_$set.txt
    bcftools view -h ${chunks[0]} | grep '^##source' | while read -r line; do grep -qxF "$line" <<< "$ours_hdr" || echo "$line"; done >> missing_$set.txt
    [ -s missing_$set.txt ] && fail "$set: the joined header lacks $(paste -sd' ' missing_$set.txt)"

    # Read back through the index: a region across the first junction.
    bcftools view -H -r $chrom:330000-420000 $set.bcf > region.txt 2> region.err &&
        cmp -s region.txt <(bcftools view -H $set.bcf | awk -F'\t' '$2 >= 330000 && $2 <= 420000') && [ -s region.txt ] ||
        fail "$set: bcftools view -r over the index: $(head -1 region.err)"

    # plink2 reads the BGEN: phased from the haplotypes where the chunks have
    # no GP (its GT is ours), else the dosage P(het) + 2 P(hom) of our GP
    # (within 8 bits' rounding); a haploid call as its one allele.
    sample=${set}.sample
    plink2 --bgen $set.bgen ref-first --sample $sample --export vcf id-paste=iid vcf-dosage=DS-force --out bgen_$set \
        > plink2_$set.log 2>&1 || { fail "$set: plink2 cannot read the BGEN: $(grep -m1 -i error -A2 plink2_$set.log)"; continue; }
    has_gp=0; grep -q '^##FORMAT=<ID=GP,' <<< "$ours_hdr" && has_gp=1
    gp=.; [ $has_gp = 1 ] && gp=%GP
    bcftools query -f "%POS\t%REF\t%ALT[\t%GT;$gp]\n" $set.bcf > ours_gp.txt
    grep -v '^#' bgen_$set.vcf | awk -F'\t' 'BEGIN { OFS = "\t" } { s = $2 OFS $4 OFS $5; split($9, f, ":"); for (i = 1; i in f; i++) if (f[i] == "DS") d = i
        for (i = 10; i <= NF; i++) { split($i, v, ":"); s = s OFS v[1] ";" v[d] }; print s }' > bgen_$set.txt
    awk -F'\t' -v has_gp=$has_gp -v set=$set '
        function abs(x) { return x < 0 ? -x : x }
        NR == FNR { b[$1 FS $2 FS $3] = $0; next }
        $3 !~ /,/ && !(($1 FS $2 FS $3) in b) { if (bad++ < 5) print set ": " $1 " " $2 " " $3 " is not in the BGEN"; next }
        ($1 FS $2 FS $3) in b {
            split(b[$1 FS $2 FS $3], p, "\t")
            for (i = 4; i <= NF; i++) {
                split($i, o, ";"); split(p[i], t, ";"); haploid = o[1] !~ /[|\/]/
                if (has_gp) {
                    if (o[2] == "." || o[2] == "") continue
                    n = split(o[2], g, ","); if (n > 3) continue
                    # BGEN stores GP divided by its sum (two-decimal GP
                    # may sum to 1.01), each value within 8 bits rounding
                    sum = n == 2 ? g[1] + g[2] : g[1] + g[2] + g[3]
                    if (sum <= 0) continue
                    ds = (n == 2 ? g[2] : g[2] + 2 * g[3]) / sum
                    # a haploid dosage may be counted on either scale
                    ok = abs(t[2] - ds) <= 0.015 || haploid && abs(t[2] - 2 * ds) <= 0.03
                } else if (haploid) ok = t[1] == o[1] || t[1] == o[1] "/" o[1] || t[1] == o[1] "|" o[1]
                else {
                    # plink2 2.00a3.5 reads a phased BGEN with ref-first with
                    # every pair of haplotypes reversed: the same relation for all.
                    split(o[1], h, "|"); rel = t[1] == o[1] ? "same" : t[1] == h[2] "|" h[1] ? "reversed" : "other"
                    if (h[1] != h[2] && relation == "") relation = rel
                    ok = rel != "other" && (h[1] == h[2] || rel == relation)
                }
                if (!ok && bad++ < 5) print set ": BGEN " $1 " sample " i - 3 ": [" p[i] "], the VCF [" $i "]"
                n_bgen++
            }
        }
        END { if (n_bgen < 1000) { print set ": " n_bgen " BGEN entries compared"; bad++ }; exit bad > 0 }' bgen_$set.txt ours_gp.txt ||
        fail "$set: plink2 reads other values from the BGEN than the VCF holds"
    checked=$((checked + 1))
done

[ $failed -eq 0 ] && echo "quorvel joined the chunks of $checked tool runs as they were written"
exit $failed
