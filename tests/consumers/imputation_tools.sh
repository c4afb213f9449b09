#!/usr/bin/env bash
# imputation_tools.sh QUORVEL FIXTURE_DIR
#
# quorvel on chunks made by the imputation tools themselves, from the
# example's first ten samples imputed from the other ten's true haplotypes
# in three overlapping windows: Beagle 5.4 (GT:DS:AP1:AP2:GP, each window
# phased on its own) and minimac4 (GT, HDS, GP, DS in an order that changes
# from record to record; the target phased, with some samples' haplotypes
# exchanged in the later windows). In the joined VCF:
#   - every confident per-haplotype value (AP1, AP2, HDS above 0.9 or below
#     0.1) agrees with its allele of GT wherever it does in the supplying
#     chunk;
#   - GP is the supplying chunk's, DS computed from it (within the rounding
#     of the chunk's texts), INFO fields such as R2 and DR2 copied;
# while bcftools concat --ligate, given the same chunks, leaves values
# against their haplotypes (printed as a figure). Also INFO/INFO against
# bcftools +impute-info on the hand-made fixture with a missing GP.
set -uo pipefail
quorvel=$(realpath "$1")
fixture=$(realpath "$2")
example=$(cd "$(dirname "$0")/../../example" && pwd)

for tool in beagle minimac4 bcftools bgzip; do
    command -v $tool > /dev/null ||
        { echo "FAIL: $tool is not installed (scripts/install-deps.sh beagle minimac4 bcftools tabix installs it)"; exit 1; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/imputation.XXXXXX") || exit 2
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# The true haplotypes as a phased VCF; reference: the last ten samples;
# target: the first ten, typed at every third site.
{
    printf '##fileformat=VCFv4.2\n##contig=<ID=20>\n##FORMAT=<ID=GT,Number=1,Type=String,Description="Genotype">\n'
    printf '#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT'
    tail -n +3 "$example/truth.sample" | awk '{ printf "\t%s", $1 }'
    echo
    zcat "$example/truth.hap.gz" | awk 'BEGIN { OFS = "\t" }
        { s = $1 OFS $3 OFS $2 OFS $4 OFS $5 OFS "." OFS "PASS" OFS "." OFS "GT"
          for (i = 6; i < NF; i += 2) s = s OFS $i "|" $(i + 1); print s }'
} | bgzip > truth.vcf.gz && bcftools index truth.vcf.gz || { echo "FAIL: making the truth VCF"; exit 1; }
bcftools query -l truth.vcf.gz | tail -10 > ref.samples
bcftools query -l truth.vcf.gz | head -10 > target.samples
bcftools view -S ref.samples truth.vcf.gz -Oz -o ref.vcf.gz && bcftools index ref.vcf.gz &&
    minimac4 --compress-reference ref.vcf.gz > ref.msav 2> /dev/null &&
    bcftools view -S target.samples "$example/likelihoods.vcf.gz" -Oz -o like.vcf.gz ||
    { echo "FAIL: making the reference panel"; exit 1; }
# Beagle's target: the called genotypes, unphased ("." as "./.").
bcftools view -S target.samples "$example/likelihoods.vcf.gz" | bcftools annotate -x FORMAT/GL |
    awk 'BEGIN { OFS = "\t" } /^#/ { print; next } NR % 3 == 0 { for (i = 10; i <= NF; i++) if ($i == ".") $i = "./."; print }' |
    bgzip > beagle_target.vcf.gz
# minimac4's: phased, with samples 2, 5 and 7 exchanged in window 2 and
# samples 3 and 8 in window 3, as separate phasing runs would leave them.
phased() {
    bcftools view -S target.samples truth.vcf.gz | awk -v swap="$1" 'BEGIN { OFS = "\t"; n = split(swap, s, ","); for (k = 1; k <= n; k++) x[s[k] + 9] = 1 }
        /^#/ { print; next } NR % 3 == 0 { for (i = 10; i <= NF; i++) if (i in x) { split($i, a, "|"); $i = a[2] "|" a[1] }; print }' |
        bgzip > "$2" && bcftools index -f "$2"
}
phased "" minimac_target1.vcf.gz && phased 2,5,7 minimac_target2.vcf.gz && phased 3,8 minimac_target3.vcf.gz ||
    { echo "FAIL: making minimac4's targets"; exit 1; }

# Three windows of sites 1-120, 101-220 and 201-300.
mapfile -t pos < <(bcftools query -f '%POS\n' truth.vcf.gz)
windows=("${pos[0]}-${pos[119]}" "${pos[100]}-${pos[219]}" "${pos[200]}-${pos[299]}")
for k in 1 2 3; do
    w=${windows[$((k - 1))]}
    beagle gt=beagle_target.vcf.gz ref=ref.vcf.gz out=beagle$k gp=true ap=true chrom=20:$w nthreads=1 seed=$k \
        > beagle$k.out 2>&1 && bcftools index beagle$k.vcf.gz || fail "beagle on window $k: $(tail -3 beagle$k.out)"
    minimac4 ref.msav minimac_target$k.vcf.gz --region 20:$w -f GT,DS,HDS,GP -o minimac$k.vcf.gz > minimac$k.out 2>&1 &&
        bcftools index minimac$k.vcf.gz || fail "minimac4 on window $k: $(tail -3 minimac$k.out)"
done
[ $failed -eq 0 ] || exit 1

# Per record of a VCF: "POS" and per sample "GT|FIELDS" as bcftools prints
# them, FIELDS the per-haplotype values (HDS as "h1,h2", AP1 and AP2 as
# "a1,a2") and GP, DS.
values() {
    local vcf=$1 fields=$2
    bcftools query -f "%POS[\t%GT;$fields;%GP;%DS]\n" "$vcf"
}
# Confident per-haplotype values against GT: prints "confident disagreeing".
agreement() {
    awk -F'\t' '
        { for (i = 2; i <= NF; i++) {
            split($i, f, ";"); split(f[1], gt, "|"); split(f[2], h, ",")
            for (j = 1; j <= 2; j++) {
                if (h[j] == "." || h[j] == "") continue
                if (h[j] > 0.9) { n++; bad += gt[j] != 1 } else if (h[j] < 0.1) { n++; bad += gt[j] != 0 }
            } } }
        END { print n + 0, bad + 0 }'
}

for tool in beagle minimac; do
    if [ $tool = beagle ]; then fields='%AP1,%AP2'; info=DR2; else fields='%HDS'; info=R2; fi
    chunks=("$tool"1.vcf.gz "$tool"3.vcf.gz "$tool"2.vcf.gz)
    "$quorvel" --likelihoods like.vcf.gz --posteriors "${chunks[@]}" --output-vcf $tool.vcf.gz --report $tool.tsv \
        --threads 2 > $tool.log 2>&1 || { fail "quorvel on $tool's chunks: $(tail -2 $tool.log)"; continue; }
    values $tool.vcf.gz "$fields" > ours.txt
    # One thread writes the same records.
    "$quorvel" --likelihoods like.vcf.gz --posteriors "${chunks[@]}" --output-vcf ${tool}_one.bcf --threads 1 \
        > ${tool}_one.log 2>&1 && cmp -s <(bcftools view -H $tool.vcf.gz) <(bcftools view -H ${tool}_one.bcf) ||
        fail "$tool: one thread writes other records than two"
    # The supplying chunk of each site: the earlier chunk of a junction up
    # to its earlier_last_pos, the later one after it.
    awk -F'\t' 'NR > 1 && $1 != "total" { print $1, $6 }' $tool.tsv > junctions.txt
    last=$(awk -F'\t' 'NR > 1 && $1 != "total" { l = $2 } END { print l }' $tool.tsv)
    : > supplied.txt
    : > supplier.txt
    from=0
    while read -r chunk upto; do
        values "$chunk" "$fields" | awk -F'\t' -v a=$from -v b=$upto '$1 > a && $1 <= b' >> supplied.txt
        values "$chunk" "$fields" | awk -F'\t' -v a=$from -v b=$upto -v c="$chunk" '$1 > a && $1 <= b { print c }' >> supplier.txt
        from=$upto
    done < junctions.txt
    values "$last" "$fields" | awk -F'\t' -v a=$from '$1 > a' >> supplied.txt
    values "$last" "$fields" | awk -F'\t' -v a=$from -v c="$last" '$1 > a { print c }' >> supplier.txt
    [ "$(wc -l < ours.txt)" = 300 ] && [ "$(wc -l < supplied.txt)" = 300 ] ||
        fail "$tool: $(wc -l < ours.txt) joined records, $(wc -l < supplied.txt) supplied by the chunks, 300 expected"
    read -r n_chunks bad_chunks < <(agreement < supplied.txt)
    read -r n_ours bad_ours < <(agreement < ours.txt)
    # GP as the chunk has it, DS from GP (the chunks' own DS is rounded
    # apart from their GP: Beagle's two decimals each), per-haplotype values
    # the chunk's, each sample's pair in the order of its written haplotypes:
    # exchanged where the chunk's heterozygous GTs are (the same for every
    # site a chunk supplies).
    paste -d'\t' supplier.txt ours.txt supplied.txt | awk -F'\t' -v n=10 '
        function abs(x) { return x < 0 ? -x : x }
        { rows[NR] = $0 }
        { for (i = 3; i <= n + 2; i++) { split($i, o, ";"); split($(i + n + 1), c, ";")
            if (o[1] == "0|1" || o[1] == "1|0") swapped[$1, i] = o[1] != c[1] } }
        END {
          for (r = 1; r <= NR; r++) {
            split(rows[r], f, "\t")
            if (f[2] != f[n + 3]) { print "site " f[2] " against " f[n + 3]; bad++; continue }
            for (i = 3; i <= n + 2; i++) {
              split(f[i], o, ";"); split(f[i + n + 1], c, ";"); split(c[2], ch, ",")
              # Without a heterozygous site there, either order.
              if (!((f[1], i) in swapped)) want = o[2] == ch[2] "," ch[1] ? o[2] : c[2]
              else want = swapped[f[1], i] ? ch[2] "," ch[1] : c[2]
              if ((o[3] != c[3] || abs(o[4] - c[4]) > 0.02 || o[2] != want) && bad++ < 10)
                  print "site " f[2] " sample " i - 2 ": ours " f[i] ", the chunk " f[i + n + 1]
              compared++
            }
          }
          if (compared != 3000) { print compared " entries compared"; bad++ }
          exit bad > 0 }' ||
        fail "$tool: the joined values are not the supplying chunks'"
    grep -q "^##INFO=<ID=$info," <(bcftools view -h $tool.vcf.gz) && [ "$(bcftools query -f "%$info\n" $tool.vcf.gz | grep -vc '^\.$')" = 300 ] ||
        fail "$tool: INFO/$info not copied to every record"

    # The peer, on the same chunks.
    bcftools concat --ligate "$tool"1.vcf.gz "$tool"2.vcf.gz "$tool"3.vcf.gz -Oz -o peer_$tool.vcf.gz 2> peer.err || { fail "bcftools concat --ligate: $(head -1 peer.err)"; continue; }
    read -r n_peer bad_peer < <(values peer_$tool.vcf.gz "$fields" | agreement)
    echo "$tool: $n_ours confident per-haplotype values; against their allele of GT: $bad_ours in quorvel's VCF" \
        "($bad_chunks in the supplying chunks), $bad_peer of $n_peer in bcftools concat --ligate's"
    [ "$bad_ours" = "$bad_chunks" ] && [ "$n_ours" = "$n_chunks" ] ||
        fail "$tool: quorvel's per-haplotype values left their haplotypes"
    [ "$bad_peer" -gt "$bad_chunks" ] || fail "$tool: the peer's output shows nothing to catch: choose other chunks"
done

# The fixture with a missing GP (sample S3 at position 700): INFO/INFO
# within 0.001 of bcftools +impute-info's (held to [0, 1] as ours is). The
# plug-in counts a missing GP as a certain REF homozygote, where ours leaves
# the sample out: there it is given the record without S3.
mkdir fixture && cp "$fixture"/* fixture/ &&
    (cd fixture && "$quorvel" --likelihoods like.vcf --posteriors a.vcf b.vcf --output-vcf out.vcf > log 2>&1) ||
    fail "quorvel on the fixture"
{ bcftools view -e 'POS == 700' fixture/out.vcf | bcftools +impute-info 2> err | bcftools query -f '%POS %INFO/INFO\n'
  bcftools view -i 'POS == 700' -s ^S3 fixture/out.vcf | bcftools +impute-info 2>> err | bcftools query -f '%POS %INFO/INFO\n'
} | sort -n > plugged.txt
paste -d' ' <(bcftools query -f '%POS %INFO/INFO\n' fixture/out.vcf) plugged.txt |
    awk '{ theirs = $4 < 0 ? 0 : $4 > 1 ? 1 : $4; d = $2 - theirs
           if ($1 != $3 || d > 0.001 || d < -0.001) { print "POS " $1 ": INFO " $2 ", bcftools " $4; bad++ } }
         END { if (NR != 8) { print NR " records"; bad++ }; exit bad > 0 }' || fail "the fixture's INFO differs from bcftools +impute-info"

[ $failed -eq 0 ] && echo "quorvel keeps what Beagle and minimac4 wrote with its haplotypes"
exit $failed
