#!/usr/bin/env bash
# Joins the example dataset with both programs, runs the commands of the
# README's "Using the outputs" section on the outputs as written there, and
# checks what plink2 and bcftools read against the joined text: samples,
# sites, every genotype and phase, dosages, and region queries through the
# BCF index. Then the README's BGEN commands (plink2, sqlite3, BOLT-LMM) on
# BGEN outputs of thousands of variants.
#
#   consumers.sh DASTREL QUORVEL EXAMPLE_DIR README BGEN_READ
set -u

if [ $# -ne 5 ]; then
    echo "usage: $0 DASTREL QUORVEL EXAMPLE_DIR README BGEN_READ" >&2
    exit 2
fi
dastrel=$1
quorvel=$2
example=$3
readme=$4
bgen_read=$5

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# The consumers are part of what is tested: a machine without them fails.
for tool in plink2 bcftools sqlite3 bolt; do
    command -v "$tool" > /dev/null ||
        { echo "FAIL: $tool is not installed (scripts/install-deps.sh plink2 bcftools sqlite3 bolt-lmm installs it)"; exit 1; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/consumers.XXXXXX") || exit 2
trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
out=$tmp/out
mkdir "$out"

# The outputs, named as scripts/run-example.sh names them.
(cd "$example" &&
    "$dastrel" --vcf sitemap.vcf.gz --chunks $(cat chunks.list) --output "$out/dastrel.hap.gz" "$out/dastrel.sample" \
        --output-vcf "$out/dastrel.bcf" --output-bgen "$out/dastrel.bgen" &&
    "$quorvel" --likelihoods likelihoods.vcf.gz --posteriors $(cat chunks_vcf.list) --output "$out/quorvel" \
        --output-vcf "$out/quorvel.bcf" --output-bgen "$out/quorvel.bgen") \
    > "$tmp/join.log" 2>&1 || { cat "$tmp/join.log"; echo "FAIL: joining the example"; exit 1; }

# The section's indented lines, run in order as one script.
block=$(awk '/^## Using the outputs/ { on = 1; next } on && /^## / { exit } on && /^    / { print substr($0, 5) }' "$readme")
[ -n "$block" ] || { echo "FAIL: no commands in the README's \"Using the outputs\" section"; exit 1; }
# plink2 otherwise reserves half the machine's memory up front, which costs
# seconds per call and could starve tests running beside it.
prelude='plink2() { command plink2 "$@" --memory 1000 --threads 1; }'
if ! (cd "$out" && bash -euo pipefail -c "$prelude"$'\n'"$block") > "$tmp/readme.out" 2>&1; then
    cat "$tmp/readme.out"
    echo "FAIL: the README commands failed"
    exit 1
fi

samples() { tail -n +3 "$1" | cut -d' ' -f1; }
vcf_samples() { grep -m1 '^#CHROM' "$1" | cut -f10- | tr '\t' '\n'; }

# A VCF written from a joined file: there, with the sample file's samples and
# one record per line of the text.
check_vcf_shape() {
    local vcf=$1 text=$2 sample=$3
    [ -s "$vcf" ] || { fail "$vcf not written"; return 1; }
    [ "$(vcf_samples "$vcf")" = "$(samples "$sample")" ] || fail "$vcf: samples differ from $sample"
    local sites records
    sites=$(zcat "$text" | wc -l)
    records=$(grep -vc '^#' "$vcf")
    [ "$sites" -gt 0 ] && [ "$records" = "$sites" ] || fail "$vcf: $records records, $text has $sites lines"
}

# A phased VCF against the haplotype file: same samples, one record per
# line with the same site, and GT h1|h2 for every sample.
check_haps_vcf() {
    local vcf=$1 hap=$2 sample=$3
    check_vcf_shape "$vcf" "$hap" "$sample" || return
    zcat "$hap" > "$tmp/hap.txt"
    grep -v '^#' "$vcf" | awk -F'\t' -v hap="$tmp/hap.txt" '
        {
            if ((getline line < hap) <= 0) { print "no haplotype line for record " NR; bad++; exit }
            n = split(line, h, " ")
            if ($1 != h[1] || $2 != h[3] || $3 != h[2] || $4 != h[4] || $5 != h[5]) {
                print "record " NR ": site " $1 " " $2 " " $3 " " $4 " " $5 ", haplotype line: " h[1] " " h[3] " " h[2] " " h[4] " " h[5]
                bad++
            }
            if ($9 != "GT") { print "record " NR ": FORMAT " $9; bad++ }
            if (NF - 9 != (n - 5) / 2) { print "record " NR ": " NF - 9 " samples, line has " (n - 5) / 2; bad++ }
            for (i = 10; i <= NF; i++) {
                want = h[6 + 2 * (i - 10)] "|" h[7 + 2 * (i - 10)]
                if ($i != want && bad++ < 10) print "record " NR " (" $3 ") sample " i - 9 ": GT " $i ", haplotypes " want
            }
        }
        END { exit bad > 0 }' || fail "$vcf: genotypes differ from $hap"
}

# An unphased VCF (GT:DS) against the genotype file: a certain call (1 0 0,
# 0 1 0, 0 0 1) gives that GT and dosage; other probabilities give their
# dosage, and GT either missing or the dosage's nearest call.
check_gen_vcf() {
    local vcf=$1 gen=$2 sample=$3
    check_vcf_shape "$vcf" "$gen" "$sample" || return
    zcat "$gen" > "$tmp/gen.txt"
    grep -v '^#' "$vcf" | awk -F'\t' -v gen="$tmp/gen.txt" '
        BEGIN { call[0] = "0/0"; call[1] = "0/1"; call[2] = "1/1" }
        function abs(x) { return x < 0 ? -x : x }
        {
            if ((getline line < gen) <= 0) { print "no genotype line for record " NR; bad++; exit }
            n = split(line, g, " ")
            if ($1 != g[1] || $2 != g[3] || $3 != g[2] || $4 != g[4] || $5 != g[5]) {
                print "record " NR ": site differs from the genotype line"; bad++
            }
            if ($9 != "GT:DS") { print "record " NR ": FORMAT " $9; bad++ }
            if (NF - 9 != (n - 5) / 3) { print "record " NR ": " NF - 9 " samples, line has " (n - 5) / 3; bad++ }
            for (i = 10; i <= NF; i++) {
                k = 6 + 3 * (i - 10)
                p0 = g[k]; p1 = g[k + 1]; p2 = g[k + 2]
                split($i, f, ":")
                certain = -1
                if (p0 " " p1 " " p2 == "1 0 0") certain = 0
                if (p0 " " p1 " " p2 == "0 1 0") certain = 1
                if (p0 " " p1 " " p2 == "0 0 1") certain = 2
                if (certain >= 0) {
                    ncertain++
                    ok = f[1] == call[certain] && f[2] + 0 == certain
                } else {
                    nuncertain++
                    ds = (p1 + 2 * p2) / (p0 + p1 + p2)
                    nearest = int(f[2] + 0.5)
                    ok = abs(f[2] - ds) <= 0.001 && (f[1] == "./." || f[1] == call[nearest])
                }
                if (!ok && bad++ < 10) print "record " NR " (" $3 ") sample " i - 9 ": " $i ", probabilities " p0 " " p1 " " p2
            }
        }
        END {
            # Both kinds of entry must have been met, or half the check proved nothing.
            if (ncertain == 0 || nuncertain == 0) { print "certain calls " ncertain ", others " nuncertain; bad++ }
            exit bad > 0
        }' || fail "$vcf: genotypes differ from $gen"
}

check_haps_vcf "$out/dastrel.vcf" "$out/dastrel.hap.gz" "$out/dastrel.sample"
check_haps_vcf "$out/quorvel_hap.vcf" "$out/quorvel.hap.gz" "$out/quorvel.hap.sample"
check_gen_vcf "$out/quorvel_gen.vcf" "$out/quorvel.gen.gz" "$out/quorvel.gen.sample"

# The lines of text file $1 on chromosome $2 from $3 to $4.
lines_in() { awk -v c="$2" -v a="$3" -v b="$4" '$1 == c && $3 >= a && $3 <= b' "$1"; }

# A haplotype file's lines as bcftools query prints a phased VCF with
# QUERY_FORMAT: "chr id pos a0 a1 h1|h2 h3|h4 ...".
QUERY_FORMAT='%CHROM %ID %POS %REF %ALT[ %GT]\n'
as_query() { awk '{ s = $1 " " $2 " " $3 " " $4 " " $5; for (i = 6; i < NF; i += 2) s = s " " $i "|" $(i + 1); print s }'; }

# The BCF outputs: read by bcftools without a word on standard error, their
# genotypes those of the haplotype file, and region queries through the index
# giving exactly the records of the range: several sites, one site, the gap
# between two sites, before the first site, a whole chromosome.
for f in dastrel quorvel; do
    bcf=$out/$f.bcf hap=$out/$f.hap.gz sample=$out/$f.hap.sample
    [ "$f" = dastrel ] && sample=$out/dastrel.sample
    [ -f "$bcf" ] && [ -f "$bcf.csi" ] || { fail "$bcf or its index not written"; continue; }
    bcftools view "$bcf" > /dev/null 2> "$tmp/err" || fail "bcftools view $bcf failed"
    [ ! -s "$tmp/err" ] || fail "bcftools view $bcf wrote to standard error: $(head -3 "$tmp/err")"
    zcat "$hap" > "$tmp/text"
    as_query < "$tmp/text" > "$tmp/want"
    bcftools query -f "$QUERY_FORMAT" "$bcf" > "$tmp/got"
    [ -s "$tmp/want" ] && cmp -s "$tmp/want" "$tmp/got" || fail "$bcf: bcftools query differs from $hap"
    [ "$(bcftools query -l "$bcf")" = "$(samples "$sample")" ] ||
        fail "$bcf: samples differ from the sample file"
    mapfile -t chrom < <(cut -d' ' -f1 "$tmp/text")
    mapfile -t pos < <(cut -d' ' -f3 "$tmp/text")
    n=${#pos[@]}
    q1=$((n / 4)) q2=$((n / 2)) q3=$((3 * n / 4))
    c=${chrom[$q1]}
    regions=("$c:${pos[$q1]}-${pos[$q2]}" "$c:${pos[$q3]}-${pos[$q3]}" "$c")
    for ((i = q2; i < n - 1; i++)); do
        if [ "${chrom[$i]}" = "${chrom[$((i + 1))]}" ] && [ $((pos[i + 1] - pos[i])) -gt 1 ]; then
            regions+=("${chrom[$i]}:$((pos[i] + 1))-$((pos[i + 1] - 1))")
            break
        fi
    done
    [ "${pos[0]}" -gt 1 ] && regions+=("${chrom[0]}:1-$((pos[0] - 1))")
    for r in "${regions[@]}"; do
        rc=${r%%:*} range=${r#*:}
        if [ "$range" = "$r" ]; then a=1 b=999999999999; else a=${range%-*} b=${range#*-}; fi
        lines_in "$tmp/text" "$rc" "$a" "$b" | as_query > "$tmp/want"
        bcftools query -r "$r" -f "$QUERY_FORMAT" "$bcf" > "$tmp/got" 2> "$tmp/err"
        cmp -s "$tmp/want" "$tmp/got" && [ ! -s "$tmp/err" ] ||
            fail "$bcf $r: bcftools gave $(wc -l < "$tmp/got") records, the text has $(wc -l < "$tmp/want") $(head -1 "$tmp/err")"
    done
done

# Outputs of hundreds of BGZF blocks (.bcf, .vcf.gz and .vcf.bgz), compressed
# by one and by two threads: region queries spread along each file give,
# through the index written with it, exactly what bcftools gives through an
# index it makes itself.
helpers=$(cd "$(dirname "$0")/../helpers" && pwd)
bash "$helpers/make_wide_inputs.sh" "$tmp/wide_d" 1000 && bash "$helpers/make_wide_inputs.sh" "$tmp/wide_q" 300 ||
    fail "making the wide inputs"
for t in 1 2; do
    for kind in bcf vcf.gz vcf.bgz; do
        (cd "$tmp/wide_d" && "$dastrel" --vcf map.vcf.gz --chunks c2.hap c3.hap c1.hap --output-vcf "$out/wide_d$t.$kind" \
            --threads $t) > "$tmp/wide.log" 2>&1 || fail "dastrel --threads $t to .$kind: $(tail -1 "$tmp/wide.log")"
        (cd "$tmp/wide_q" && "$quorvel" --likelihoods like.vcf.gz --posteriors c3.vcf c1.vcf.gz c2.vcf \
            --output-vcf "$out/wide_q$t.$kind" --threads $t) > "$tmp/wide.log" 2>&1 ||
            fail "quorvel --threads $t to .$kind: $(tail -1 "$tmp/wide.log")"
    done
done
for f in wide_d{1,2}.bcf wide_d{1,2}.vcf.gz wide_d{1,2}.vcf.bgz wide_q{1,2}.bcf wide_q{1,2}.vcf.gz wide_q{1,2}.vcf.bgz; do
    [ -f "$out/$f" ] && [ -f "$out/$f.csi" ] || { fail "$f or its index not written"; continue; }
    cp "$out/$f" "$tmp/fresh_$f"
    bcftools index -f "$tmp/fresh_$f" || { fail "bcftools index -f $f failed"; continue; }
    mapfile -t pos < <(bcftools query -f '%POS\n' "$out/$f")
    n=${#pos[@]}
    [ "$n" -eq 4000 ] || fail "$f: $n records, 4000 expected"
    regions=(20 "20:1-${pos[0]}" "20:${pos[$((n - 1))]}")
    for ((k = 0; k < 30; k++)); do
        i=$((k * n / 30)) j=$((k * n / 30 + k % 7))
        regions+=("20:${pos[$i]}-${pos[$j]}")
    done
    for r in "${regions[@]}"; do
        bcftools view -H -r "$r" "$out/$f" > "$tmp/ours" 2> "$tmp/err" || fail "$f $r: bcftools failed: $(head -1 "$tmp/err")"
        bcftools view -H -r "$r" "$tmp/fresh_$f" > "$tmp/fresh" 2>&1
        [ -s "$tmp/fresh" ] && cmp -s "$tmp/ours" "$tmp/fresh" ||
            fail "$f $r: $(wc -l < "$tmp/ours") records through its index, $(wc -l < "$tmp/fresh") through a fresh one"
    done
done

# The INFO values against the bcftools plug-ins that compute them, run as
# the README gives them, on the example's outputs and on the wide ones
# (written by one and by two threads): +fill-tags gives dastrel's AC, AN and
# AF exactly, +impute-info quorvel's INFO within 0.001 once its own value is
# held to [0, 1] as ours is. Both replace the values in the file they write.
impute_cmd=$(grep -m1 '^bcftools +impute-info quorvel.bcf ' <<< "$block")
fill_cmd=$(grep -m1 '^bcftools +fill-tags dastrel.bcf ' <<< "$block")
[ -n "$impute_cmd" ] && [ -n "$fill_cmd" ] ||
    fail "no bcftools +impute-info quorvel.bcf or +fill-tags dastrel.bcf command in the README"
# Runs README command $1 on file $2 (for README file $3) into $tmp/plugged.bcf
# (for README output $4).
plug() {
    local cmd=${1//$4/$tmp/plugged.bcf}
    rm -f "$tmp/plugged.bcf"
    bash -euc "${cmd//$3/$2}" > /dev/null 2> "$tmp/err" || { fail "$(head -1 "$tmp/err")"; return 1; }
}
for f in quorvel.bcf wide_q{1,2}.bcf wide_q{1,2}.vcf.gz; do
    [ -n "$impute_cmd" ] && plug "$impute_cmd" "$out/$f" quorvel.bcf quorvel.impute-info.bcf || continue
    paste -d' ' <(bcftools query -f '%POS %INFO/INFO\n' "$out/$f") \
        <(bcftools query -f '%POS %INFO/INFO\n' "$tmp/plugged.bcf") | awk -v want="$(bcftools view -H "$out/$f" | wc -l)" '
        {
            theirs = $4 < 0 ? 0 : $4 > 1 ? 1 : $4
            d = $2 - theirs
            if (($1 != $3 || $2 !~ /^[0-9.e-]+$/ || d > 0.001 || d < -0.001) && bad++ < 10)
                print "POS " $1 ": INFO " $2 ", bcftools " $4
            if ($2 > 0 && $2 < 1) between++
        }
        # Values strictly between 0 and 1 must have been met, or the check proved little.
        END { if (NR != want || !between) { print NR " records of " want ", " between " between 0 and 1"; bad++ }; exit bad > 0 }' ||
        fail "$f: INFO/INFO differs from bcftools +impute-info"
done
for f in dastrel.bcf wide_d{1,2}.bcf wide_d{1,2}.vcf.gz; do
    [ -n "$fill_cmd" ] && plug "$fill_cmd" "$out/$f" dastrel.bcf dastrel.fill-tags.bcf || continue
    bcftools query -f '%POS %INFO/AC %INFO/AN %INFO/AF\n' "$out/$f" > "$tmp/ours"
    bcftools query -f '%POS %INFO/AC %INFO/AN %INFO/AF\n' "$tmp/plugged.bcf" > "$tmp/theirs"
    [ "$(wc -l < "$tmp/ours")" = "$(bcftools view -H "$out/$f" | wc -l)" ] &&
        [ "$(cut -d' ' -f2 "$tmp/ours" | sort -u | wc -l)" -gt 2 ] && cmp -s "$tmp/ours" "$tmp/theirs" ||
        fail "$f: INFO/AC, AN, AF differ from bcftools +fill-tags: $(diff "$tmp/ours" "$tmp/theirs" | head -3)"
done

# plink2 reads the BCFs as it reads the text outputs: the same samples,
# variants and phased genotypes as from the haplotype file, and from
# quorvel's DS the dosages of its GP.
for f in dastrel quorvel_hap; do
    [ "$f" = dastrel ] && from=$out/dastrel_bcf.vcf || from=$out/quorvel_bcf_gt.vcf
    [ -s "$from" ] || { fail "$from not written"; continue; }
    # All but FILTER and INFO, which quorvel's BCF copies from the chunks
    # and the haplotype file has not.
    cmp -s <(grep -v '^##' "$out/$f.vcf" | cut -f1-6,9-) <(grep -v '^##' "$from" | cut -f1-6,9-) ||
        fail "$from differs from $out/$f.vcf"
done
# The GP of a quorvel BCF as text, a line per record: "chr id pos a0 a1" and
# each sample's "p0,p1,p2" (or "." where the supplying chunk had none).
gp_text() { bcftools query -f '%CHROM %ID %POS %REF %ALT[ %GP]\n' "$1"; }

# quorvel's DS is P(het) + 2 P(hom ALT) of GP, the supplying chunk's
# probabilities as they stand; plink2 keeps it to 1/16384.
check_vcf_shape "$out/quorvel_bcf.vcf" "$out/quorvel.gen.gz" "$out/quorvel.gen.sample"
gp_text "$out/quorvel.bcf" > "$tmp/gp.txt"
grep -v '^#' "$out/quorvel_bcf.vcf" | awk -F'\t' -v gp="$tmp/gp.txt" '
    {
        if ((getline line < gp) <= 0) { print "no GP line for record " NR; bad++; exit }
        split(line, g, " ")
        if ($1 != g[1] || $2 != g[3] || $3 != g[2]) { print "record " NR ": site differs"; bad++ }
        for (i = 10; i <= NF; i++) {
            split($i, b, ":")
            if (g[i - 4] == ".") { if (b[2] != "." && bad++ < 10) print "record " NR " sample " i - 9 ": DS " b[2] ", no GP"; continue }
            split(g[i - 4], p, ",")
            d = p[2] + 2 * p[3] - b[2]
            if ((d > 0.0001 || d < -0.0001) && bad++ < 10)
                print "record " NR " sample " i - 9 ": DS " b[2] ", GP " g[i - 4]
            compared++
        }
    }
    END { if (!compared) { print "no dosage compared"; bad++ }; exit bad > 0 }' ||
    fail "quorvel.bcf: dosages from DS differ from its GP"

# The README's own region query: the records of its region are in what the
# commands printed.
if [[ $block =~ bcftools\ view\ -r\ ([^: ]+):([0-9]+)-([0-9]+)\ ([a-z]+)\.bcf ]]; then
    zcat "$out/${BASH_REMATCH[4]}.hap.gz" > "$tmp/text"
    lines_in "$tmp/text" "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]}" "${BASH_REMATCH[3]}" | cut -d' ' -f1-5 |
        awk '{ print $1 "\t" $3 "\t" $2 "\t" $4 "\t" $5 }' > "$tmp/want"
    found=$(cut -f1-5 "$tmp/readme.out" | grep -cxF -f "$tmp/want" || true)
    [ -s "$tmp/want" ] && [ "$found" = "$(wc -l < "$tmp/want")" ] ||
        fail "the README's query printed $found of the $(wc -l < "$tmp/want") records in its region"
else
    fail "no region query in the README's \"Using the outputs\" section"
fi

# A VCF that plink2 wrote from quorvel's BGEN against the GP of a quorvel
# BCF of the same inputs: its samples and sites, and DS within the rounding
# of 8 bits (2/255) of the dosage of GP, and of plink2's own printing.
check_bgen_vcf() {
    local vcf=$1 gen=$2 sample=$3 bcf=$4
    check_vcf_shape "$vcf" "$gen" "$sample" || return
    gp_text "$bcf" > "$tmp/gp.txt"
    grep -v '^#' "$vcf" | awk -F'\t' -v gp="$tmp/gp.txt" '
        function abs(x) { return x < 0 ? -x : x }
        {
            if ((getline line < gp) <= 0) { print "no GP line for record " NR; bad++; exit }
            n = split(line, g, " ")
            if ($2 != g[3] || $3 != g[2] || $4 != g[4] || $5 != g[5]) { print "record " NR ": site differs from the GP line"; bad++ }
            for (i = 10; i <= NF; i++) {
                split($i, f, ":")
                if (g[i - 4] == ".") { if (f[2] != "." && bad++ < 10) print "record " NR " sample " i - 9 ": " $i ", no GP"; continue }
                split(g[i - 4], p, ",")
                ds = (p[2] + 2 * p[3]) / (p[1] + p[2] + p[3])
                if (abs(f[2] - ds) > 2 / 255 + 0.0005 && bad++ < 10) print "record " NR " sample " i - 9 ": " $i ", dosage " ds
                compared++
            }
        }
        END { if (!compared) { print "no dosage compared"; bad++ }; exit bad > 0 }' ||
        fail "$vcf: dosages differ from the GP of $bcf"
}
check_bgen_vcf "$out/quorvel_bgen.vcf" "$out/quorvel.gen.gz" "$out/quorvel.gen.sample" "$out/quorvel.bcf"

# The BGEN outputs of the wide inputs (300 samples, 4000 variants), beside
# their text outputs, named as in the README's commands; run here are the
# README's BGEN lines: plink2 and sqlite3 from "Using the outputs", the
# BOLT-LMM lines from "Probabilities and haplotypes as BGEN".
wide=$tmp/wide_q
mkdir -p "$wide/one"
(cd "$wide" && "$quorvel" --likelihoods like.vcf.gz --posteriors c3.vcf c1.vcf.gz c2.vcf --output quorvel \
    --output-bgen quorvel.bgen --threads 2 &&
    "$dastrel" --vcf map.vcf.gz --chunks c2.hap c3.hap c1.hap --output dastrel.hap.gz dastrel.sample \
        --output-bgen dastrel.bgen --threads 2) > "$tmp/wide.log" 2>&1 || fail "wide BGEN outputs: $(tail -1 "$tmp/wide.log")"
# Written by one thread, the same bytes and index rows: what the readers
# below find in the files of two threads holds for one thread's too.
(cd "$wide" && "$quorvel" --likelihoods like.vcf.gz --posteriors c3.vcf c1.vcf.gz c2.vcf \
    --output-bgen one/quorvel.bgen --threads 1 &&
    "$dastrel" --vcf map.vcf.gz --chunks c2.hap c3.hap c1.hap --output-bgen one/dastrel.bgen --threads 1) \
    > "$tmp/wide.log" 2>&1 || fail "wide BGEN outputs, one thread: $(tail -1 "$tmp/wide.log")"
for f in quorvel dastrel; do
    cmp -s "$wide/$f.bgen" "$wide/one/$f.bgen" &&
        cmp -s <(sqlite3 "$wide/$f.bgen.bgi" 'SELECT * FROM Variant') <(sqlite3 "$wide/one/$f.bgen.bgi" 'SELECT * FROM Variant') ||
        fail "$f.bgen: one thread writes other bytes or index rows than two"
done
mapfile -t bgen_lines < <(grep -E '^    (plink2 --bgen|sqlite3|bolt) ' "$readme" | sed 's/^    //')
[ ${#bgen_lines[@]} -eq 4 ] || fail "the README has ${#bgen_lines[@]} BGEN commands (plink2, sqlite3, two bolt), 4 expected"
# BOLT-LMM's model: the hard calls of quorvel's BGEN, half of the variants
# said to lie on another chromosome (it needs two), and a phenotype made up
# of the haplotypes' allele counts and noise.
(cd "$wide" && command plink2 --bgen quorvel.bgen ref-first --sample quorvel.sample --make-bed --out model \
    --memory 1000 --threads 1 > /dev/null && mv model.bim model.bim.one &&
    awk 'BEGIN { OFS = "\t" } NR <= 2000 { $1 = 19 } { print }' model.bim.one > model.bim &&
    zcat dastrel.hap.gz | awk '
        function rnd() { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648 }
        NR % 10 == 1 { for (i = 6; i <= NF; i++) g[int((i - 6) / 2)] += $i; n = (NF - 5) / 2 }
        END { seed = 3; print "FID IID PHENO"; for (j = 0; j < n; j++) print "S" j + 1, "S" j + 1, g[j] / 20 + rnd() }' \
        > pheno.txt) || fail "making the BOLT-LMM model and phenotype"
k=0
for line in "${bgen_lines[@]}"; do
    k=$((k + 1))
    (cd "$wide" && bash -euo pipefail -c "$prelude"$'\n'"$line") > "$tmp/bgen$k.out" 2> "$tmp/bgen$k.err" ||
        fail "README command failed on the wide outputs: $line: $(tail -n 3 "$tmp/bgen$k.out" "$tmp/bgen$k.err")"
    [[ $line == sqlite3* ]] && cp "$tmp/bgen$k.out" "$tmp/quorvel.rows"
done
check_bgen_vcf "$wide/quorvel_bgen.vcf" "$wide/quorvel.gen.gz" "$wide/quorvel.gen.sample" "$out/wide_q2.bcf"
# sqlite3: one row per variant, pointing exactly at that variant's block as
# the reader finds it; the same line for dastrel's index.
sqlite_line=$(printf '%s\n' "${bgen_lines[@]}" | grep '^sqlite3')
(cd "$wide" && bash -c "${sqlite_line//quorvel/dastrel}") > "$tmp/dastrel.rows" 2>&1 || fail "sqlite3 on dastrel.bgen.bgi"
for f in quorvel dastrel; do
    rows=$tmp/$f.rows
    "$bgen_read" --blocks "$wide/$f.bgen" | awk -F'\t' '{ print $3, $4, $5, $1, $2 }' > "$tmp/blocks" ||
        { fail "bgen_read --blocks $f.bgen"; continue; }
    [ "$(wc -l < "$tmp/blocks")" -eq 4000 ] && cmp -s "$tmp/blocks" "$rows" ||
        fail "$f.bgen.bgi: sqlite3 rows differ from the file's $(wc -l < "$tmp/blocks") blocks"
done
# BOLT-LMM: a row per variant, with its ID and position, REF as ALLELE1 and
# its frequency that of the text outputs (for quorvel, of the GP of its BCF).
for f in quorvel dastrel; do
    stats=$wide/$f.bgen.stats
    [ -s "$stats" ] || { fail "BOLT-LMM wrote no $f.bgen.stats"; continue; }
    if [ $f = quorvel ]; then gp_text "$out/wide_q2.bcf"; else zcat "$wide/dastrel.hap.gz"; fi | awk -v kind=$f -v stats="$stats" '
        function abs(x) { return x < 0 ? -x : x }
        BEGIN { getline header < stats }
        {
            if ((getline row < stats) <= 0) { print "no row for variant " NR; bad++; exit }
            split(row, r, "\t")
            ref = 0; n = 0
            if (kind == "quorvel") for (i = 6; i <= NF; i++) { if ($i == ".") continue; split($i, p, ","); ref += (2 * p[1] + p[2]) / (p[1] + p[2] + p[3]) / 2; n++ }
            else for (i = 6; i <= NF; i++) { ref += $i == 0; n++ }
            if (r[1] != $2 || r[3] != $3 || r[5] != $4 || r[6] != $5 || abs(r[7] - ref / n) > 0.005) {
                if (bad++ < 10) print "variant " NR ": " row ", text: " $2 " " $3 " " $4 " " $5 " REF frequency " ref / n
            }
        }
        END { if (NR != 4000) { print NR " variants"; bad++ }; exit bad > 0 }' || fail "BOLT-LMM's $f.bgen.stats differ from the text output"
done

[ $failed -eq 0 ] && echo "plink2, bcftools, sqlite3 and BOLT-LMM read both programs' outputs as joined"
exit $failed
