#!/usr/bin/env bash
# split_runs.sh DASTREL QUORVEL TOOLS_DIR EXAMPLE_DIR
#
# A split run (--plan, every --part K, --join-parts) writes what a whole run
# with the same options writes, for both programs and every output kind:
# the same decompressed text, VCF/BCF records and header (but for the
# ##...Command= line), BGEN files byte for byte, BGEN index rows, sample
# files and report, and indexes that answer region queries (across the
# parts' boundaries too) as the whole run's do; the join ends with the whole
# run's summary line. Parts run in any order. Inputs: the example dataset
# (BGZF VCFs with .tbi indexes, plain gzip haplotype chunks) and six
# generated chunks (plain text site map and likelihoods, chunks plain gzip,
# plain text, BGZF with and without an index) with sites no chunk covers, a
# scaffold list and a haploid list. Then the refusals: an input changed
# since the plan, a missing, incomplete or foreign part, a part number given
# twice or out of range, other options: exit status 1, one line on standard
# error naming what is wrong, and no file created, changed or removed.
# TOOLS_DIR holds the built tests/tools (vcf_check, bgzf_check, bgen_read).
set -uo pipefail
dastrel=$(realpath "$1")
quorvel=$(realpath "$2")
tools=$(realpath "$3")
example=$(realpath "$4")
for tool in bcftools tabix bgzip sqlite3; do
    command -v $tool > /dev/null || { echo "$tool is needed" >&2; exit 1; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/split_runs.XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
cd "$tmp"
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# Fixture "example": the example's three chunks, every BGZF VCF indexed.
mkdir ex
cp "$example"/sitemap.vcf.gz "$example"/likelihoods.vcf.gz "$example"/chunk_[123].* ex/
tabix -p vcf ex/sitemap.vcf.gz && tabix -p vcf ex/likelihoods.vcf.gz && tabix -p vcf ex/chunk_1.vcf.gz &&
    tabix -p vcf ex/chunk_3.vcf.gz && bcftools index -t ex/chunk_2.vcf.gz || { echo "FAIL: indexing the example"; exit 1; }

# Fixture "gen": 12 samples, 420 biallelic sites of chr5 (and lines that are
# not sites), six chunks overlapping by 24 sites, each sample's two
# haplotypes exchanged in some chunks, so samples switch at junctions. No
# chunk covers the first 15 sites, the last 10, nor every 41st.
# Fixture "big": the same with 1,600 samples, so that each part's outputs
# span many compressed blocks.
generate() {
mkdir "$1"
awk -v dir="$1" -v S="$2" -v L=420 '
function rnd() { seed = (seed * 1103515245 + 12345) % 2147483648; return seed / 2147483648 }
function out(c) { return dir "/c" c ".vcf" }
BEGIN {
    seed = 3
    hdr = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT"
    for (i = 1; i <= S; i++) hdr = hdr "\tS" i
    meta = "##fileformat=VCFv4.2\n##contig=<ID=chr5,length=100000>\n" \
           "##FORMAT=<ID=GT,Number=1,Type=String,Description=\"Genotype\">"
    print meta > (dir "/map.vcf"); print hdr > (dir "/map.vcf")
    print meta "\n##FORMAT=<ID=GL,Number=G,Type=Float,Description=\"Likelihoods\">" > (dir "/like.vcf")
    print hdr > (dir "/like.vcf")
    for (c = 1; c <= 6; c++) {
        first[c] = 16 + 64 * (c - 1); last[c] = c == 6 ? L - 10 : first[c] + 87
        print meta "\n##FORMAT=<ID=GP,Number=G,Type=Float,Description=\"Posteriors\">" > out(c)
        print "##INFO=<ID=R2,Number=1,Type=Float,Description=\"Estimated r-squared\">" > out(c)
        print hdr > out(c)
    }
    for (l = 1; l <= L; l++) {
        pos = 2000 + 17 * l
        ref = l % 9 ? "A" : "AT"; alt = l % 4 ? "G" : "C"
        site = "chr5\t" pos "\trs" l "\t" ref "\t" alt
        if (l % 53 == 0) {   # lines that are not sites, before this one
            print "chr5\t" pos - 1 "\t.\tA\t.\t.\tPASS\t.\tGT" > (dir "/map.vcf")
            print "chr5\t" pos - 1 "\t.\tA\tC,T\t.\tPASS\t.\tGT:GL" > (dir "/like.vcf")
        }
        gt = ""; gl = ""
        for (i = 1; i <= S; i++) {
            a = rnd() < 0.35; b = (l + i) % 5 == 0 ? 1 - a : rnd() < 0.35
            h[i, 1] = a; h[i, 2] = b
            gt = gt "\t" a "|" b
            gl = gl (rnd() < 0.05 ? "\t." : sprintf("\t%d/%d:%.2f,%.2f,%.2f", a, b, -rnd() * 3, -rnd() * 3, -rnd() * 3))
        }
        print site "\t.\tPASS\t.\tGT" gt > (dir "/map.vcf")
        print site "\t.\tPASS\t.\tGT:GL" gl > (dir "/like.vcf")
        if (l % 41 == 0) continue
        for (c = 1; c <= 6; c++) {
            if (l < first[c] || l > last[c]) continue
            if (l % 53 == 0) {   # a record that is no site, in every chunk that covers it
                multi = "chr5\t" pos - 1 "\tm" l "\tA\tC,T\t.\tPASS\t.\tGT:GP"
                for (i = 1; i <= S; i++) multi = multi "\t" ((i * 3 + c * 5) % 7 < 3 ? "2|0" : "0|2") ":0,0,0,1,0,0"
                print multi > out(c)
            }
            line = site "\t.\tPASS\tR2=" sprintf("%.3f", rnd()) "\tGT:GP"; hap = "chr5 rs" l " " pos " " ref " " alt
            for (i = 1; i <= S; i++) {
                flip = (i * 3 + c * 5) % 7 < 3
                x = h[i, flip ? 2 : 1]; y = h[i, flip ? 1 : 2]
                p = rnd() < 0.8 ? 0.999 : 0.9
                q = (1 - p) / 2
                line = line "\t" x "|" y ":" (x + y == 0 ? p "," q "," q : x + y == 1 ? q "," p "," q : q "," q "," p)
                hap = hap " " x " " y
            }
            print line > out(c)
            print hap > (dir "/c" c ".hap")
        }
    }
}'
printf 'S2\nS7\n' > "$1"/scaffold.txt
printf 'S3\nS9\nNOBODY\n' > "$1"/haploid.txt
# Chunk VCFs: BGZF with .tbi (two ways) and .csi, BGZF without an index,
# plain text, plain gzip. Haplotype chunks: plain gzip, one plain text.
(cd "$1" &&
    bgzip c1.vcf && tabix -p vcf c1.vcf.gz && bgzip c2.vcf && bcftools index -c c2.vcf.gz &&
    bgzip c4.vcf && bgzip c5.vcf && bcftools index -t c5.vcf.gz && gzip -n c6.vcf &&
    for c in 1 2 4 5 6; do gzip -n c$c.hap; done) || { echo "FAIL: making the generated inputs"; exit 1; }
}
generate gen 12
generate big 1600

# The inputs of each fixture, for each program, as the runs name them from
# a directory two levels below $tmp; the chunks never in their order.
declare -A inputs parts
inputs[dastrel.ex]="--vcf ../../ex/sitemap.vcf.gz --chunks ../../ex/chunk_3.hap.gz ../../ex/chunk_1.hap.gz ../../ex/chunk_2.hap.gz"
inputs[quorvel.ex]="--likelihoods ../../ex/likelihoods.vcf.gz --posteriors ../../ex/chunk_2.vcf.gz ../../ex/chunk_3.vcf.gz ../../ex/chunk_1.vcf.gz"
inputs[dastrel.gen]="--vcf ../../gen/map.vcf --chunks ../../gen/c4.hap.gz ../../gen/c1.hap.gz ../../gen/c6.hap.gz ../../gen/c2.hap.gz
                     ../../gen/c5.hap.gz ../../gen/c3.hap --scaffold ../../gen/scaffold.txt"
inputs[quorvel.gen]="--likelihoods ../../gen/like.vcf --posteriors ../../gen/c4.vcf.gz ../../gen/c1.vcf.gz ../../gen/c6.vcf.gz
                     ../../gen/c2.vcf.gz ../../gen/c5.vcf.gz ../../gen/c3.vcf --haploid ../../gen/haploid.txt --threshold 0.99"
for program in dastrel quorvel; do inputs[$program.big]=${inputs[$program.gen]//\/gen\//\/big\/}; done
# quorvel on the chunks' own sites and samples, without likelihoods.
inputs[quorvel.own]="--posteriors ../../ex/chunk_2.vcf.gz ../../ex/chunk_3.vcf.gz ../../ex/chunk_1.vcf.gz"
parts[own]=3
parts[ex]=3
parts[gen]=6
parts[big]=6

# The outputs of each kind of run; "all" runs twice, parts in number order
# and in another. Parts 1 and 3 of "vcfgz" and of the big fixture run with --threads 2, which
# need not match the plan's.
declare -A kinds outputs
kinds[dastrel]="all vcfgz vcf bz2 plain"
kinds[quorvel]="all vcfgz vcf bgen"
outputs[dastrel.all]="--output o.hap.gz o.sample --output-vcf o.bcf --output-bgen o.bgen --report o.report"
outputs[quorvel.all]="--output o --output-vcf o.bcf --output-bgen o.bgen --report o.report"
outputs[dastrel.vcfgz]="--output-vcf o.vcf.gz --report o.report"
outputs[quorvel.vcfgz]="--output-vcf o.vcf.gz --report o.report"
outputs[dastrel.vcf]="--output-vcf o.vcf"
outputs[quorvel.vcf]="--output-vcf o.vcf"
outputs[dastrel.bz2]="--output o.hap.bz2 o.sample --output-bgen o.bgen --bgen-bits 16"
outputs[dastrel.plain]="--output o.hap o.sample --output-bgen o.bgen --bgen-bits 3 --report o.report"
outputs[quorvel.bgen]="--output-bgen o.bgen --bgen-bits 13 --report o.report"

# Part numbers 1..N, or in another order: last, first, last but one, ...
order() {
    local n=$1 how=$2 lo=1 hi=$1
    if [ "$how" = ascending ]; then seq 1 "$n"; return; fi
    while [ $lo -le $hi ]; do
        echo $hi; [ $lo -lt $hi ] && echo $lo
        lo=$((lo + 1)); hi=$((hi - 1))
    done
}

files_of() { (cd "$1" && find . -type f -printf '%P\n' | sort); }

# Region queries of FILE in WHOLE and SPLIT agree: the whole chromosome, its
# first and last record, and at each part boundary (the earlier chunk's last
# position, from the report REPORT) the records on either side, alone, as a
# pair and within a wider window.
same_queries() {
    local whole=$1 split=$2 report=$3 chrom positions e next r regions
    chrom=$(bcftools query -f '%CHROM\n' "$whole" | head -1)
    positions=$(bcftools query -f '%POS\n' "$whole")
    regions="$chrom $chrom:$(head -1 <<< "$positions") $chrom:$(tail -1 <<< "$positions")"
    for e in $(awk -F'\t' 'NR > 1 && $1 != "total" { print $6 }' "$report"); do
        next=$(awk -v e="$e" '$1 > e { print; exit }' <<< "$positions")
        [ -n "$next" ] || { fail "$split: no record after the boundary at $e"; continue; }
        [ "$(bcftools view -H -r "$chrom:$e-$next" "$whole" | wc -l)" -eq 2 ] ||
            fail "$whole: not two records at the boundary $e-$next"
        regions="$regions $chrom:$e $chrom:$next $chrom:$e-$next $chrom:$((e > 300 ? e - 300 : 1))-$((next + 300))"
    done
    for r in $regions; do
        cmp -s <(bcftools view -H -r "$r" "$whole" 2>&1) <(bcftools view -H -r "$r" "$split" 2>&1) ||
            fail "$split: bcftools view -r $r gives other records than the whole run's"
    done
}

# Every output of the whole run in directory WHOLE against the split run's
# in SPLIT, compared as its kind needs.
same_outputs() {
    local whole=$1 split=$2 f
    for f in $(files_of "$whole"); do
        [ -f "$split/$f" ] || { fail "$split/$f was not written"; continue; }
        case $f in
            *.csi)
                "$tools/vcf_check" --index "$split/${f%.csi}" 2> "$split.csi.err" ||
                    fail "$split/$f: $(head -3 "$split.csi.err")"
                same_queries "$whole/${f%.csi}" "$split/${f%.csi}" "$whole/o.report" ;;
            *.bcf | *.vcf.gz | *.vcf)
                case $f in *.vcf) ;; *) "$tools/bgzf_check" "$split/$f" || fail "$split/$f is not BGZF" ;; esac
                cmp -s <("$tools/vcf_check" "$whole/$f" | grep -v '^##[a-z]*Command=') \
                    <("$tools/vcf_check" "$split/$f" | grep -v '^##[a-z]*Command=') ||
                    fail "$split/$f: other VCF header or records than the whole run's" ;;
            *.gz)
                "$tools/bgzf_check" "$split/$f" || fail "$split/$f is not BGZF"
                cmp -s <(gzip -dc "$whole/$f") <(gzip -dc "$split/$f") ||
                    fail "$split/$f: other text than the whole run's" ;;
            *.bz2)
                cmp -s <(bzip2 -dc "$whole/$f") <(bzip2 -dc "$split/$f") ||
                    fail "$split/$f: other text than the whole run's" ;;
            *.bgen)
                if ! cmp -s "$whole/$f" "$split/$f"; then
                    if cmp -s <("$tools/bgen_read" --blocks "$whole/$f") <("$tools/bgen_read" --blocks "$split/$f" 2>&1) &&
                        cmp -s <("$tools/bgen_read" "$whole/$f") <("$tools/bgen_read" "$split/$f" 2>&1); then
                        fail "$split/$f: other bytes than the whole run's ($(cmp "$whole/$f" "$split/$f" | head -1)), the same variants"
                    else
                        fail "$split/$f: other variant blocks than the whole run's"
                    fi
                fi ;;
            *.bgi)
                cmp -s <(sqlite3 "$whole/$f" 'SELECT * FROM Variant') <(sqlite3 "$split/$f" 'SELECT * FROM Variant') ||
                    fail "$split/$f: other Variant rows than the whole run's" ;;
            *)
                cmp -s "$whole/$f" "$split/$f" || fail "$split/$f differs from the whole run's" ;;
        esac
    done
}

# split_run PROGRAM OPTIONS DIR N ORDER [THREADED_PARTS]: plan, parts in
# ORDER, join, in DIR, checking the files each step leaves. EXPECTED lists
# the whole run's outputs.
split_run() {
    local program=$1 options=$2 dir=$3 n=$4 how=$5 threaded=${6:-} k want extra f
    mkdir "$dir"
    (cd "$dir" && "$program" $options --plan p.plan > ../plan.$how.out 2> ../plan.$how.err) ||
        { fail "$dir: the plan ended with status $?: $(tail -1 "$dir/../plan.$how.err")"; return 1; }
    [ "$(files_of "$dir")" = p.plan ] || fail "$dir: the plan wrote $(files_of "$dir" | tr '\n' ' ')"
    [ ! -s "$dir/../plan.$how.err" ] || fail "$dir: the plan wrote on standard error: $(head -2 "$dir/../plan.$how.err")"
    for k in $(order "$n" "$how"); do
        extra=; [[ " $threaded " == *" $k "* ]] && extra="--threads 2"
        (cd "$dir" && "$program" $options $extra --plan p.plan --part $k > ../part$k.$how.out 2> ../part$k.$how.err) ||
            { fail "$dir: part $k ended with status $?: $(tail -1 "$dir/../part$k.$how.err")"; return 1; }
    done
    # Each part: every output but the sample files and the report, and a
    # receipt.
    want=$( (echo p.plan
             for k in $(seq 1 "$n"); do
                 echo p.plan.part$k
                 for f in $expected; do case $f in *.sample | o.report) ;; *) echo $f.part$k ;; esac; done
             done) | sort)
    [ "$(files_of "$dir")" = "$want" ] ||
        fail "$dir: after the parts: $(comm -3 <(echo "$want") <(files_of "$dir") | tr -d '\t' | tr '\n' ' ')(expected/found)"
    (cd "$dir" && "$program" $options --plan p.plan --join-parts > ../join.$how.out 2> ../join.$how.err) ||
        { fail "$dir: the join ended with status $?: $(tail -1 "$dir/../join.$how.err")"; return 1; }
    want=$(printf '%s\n' $expected p.plan | sort)
    [ "$(files_of "$dir")" = "$want" ] ||
        fail "$dir: after the join: $(comm -3 <(echo "$want") <(files_of "$dir") | tr -d '\t' | tr '\n' ' ')(expected/found)"
    [ "$(tail -1 "$dir/../join.$how.err")" = "$(tail -1 "$dir/../whole.err")" ] ||
        fail "$dir: the join's summary line '$(tail -1 "$dir/../join.$how.err")', the whole run's '$(tail -1 "$dir/../whole.err")'"
    rm "$dir/p.plan"
}

# 1 and 2: every program, fixture and kind of output.
for program in dastrel quorvel; do
    fixtures="ex gen big"; [ $program = quorvel ] && fixtures+=" own"
    for fixture in $fixtures; do
        fixtureKinds=${kinds[$program]}
        [ $fixture = big ] && fixtureKinds=all
        for kind in $fixtureKinds; do
            base=$program.$fixture.$kind
            options="${inputs[$program.$fixture]} ${outputs[$program.$kind]}"
            mkdir -p $base/whole
            (cd $base/whole && "${!program}" $options > ../whole.out 2> ../whole.err) ||
                { fail "$base: the whole run ended with status $?: $(tail -1 $base/whole.err)"; continue; }
            expected=$(files_of $base/whole)
            [ "$(grep -c '^Assembling' $base/whole.out)" -eq $((parts[$fixture] - 1)) ] ||
                fail "$base: the whole run did not join ${parts[$fixture]} chunks"
            case $kind in
                all) hows="ascending mixed" ;;
                *) hows=mixed ;;
            esac
            for how in $hows; do
                threaded=; [ $kind = vcfgz ] || [ $fixture = big ] && threaded="1 3"
                split_run "${!program}" "$options" $base/$how ${parts[$fixture]} $how "$threaded" &&
                    same_outputs $base/whole $base/$how
            done
        done
    done
done
# The fixtures show what they should: samples switched and sites left out.
grep -q ', 0 not covered' quorvel.gen.all/whole.err && fail "quorvel.gen: every site covered"
grep -q ' 0 samples switched' dastrel.gen.all/whole.err && fail "dastrel.gen: no sample switched"
[ "$(gzip -dc quorvel.gen.all/whole/o.gen.gz | wc -l)" -lt 420 ] || fail "quorvel.gen: every site written"
# A BGZF block holds at most 64 KiB of text: each big part spans many.
for program in dastrel quorvel; do
    [ "$(bcftools view -Ou $program.big.all/mixed/o.bcf | wc -c)" -gt $((6 * 3 * 65536)) ] ||
        fail "$program.big: its BCF is too small to span many blocks in each part"
done

# 3. Refusals, on a copy of the example's inputs that can be touched.
# refused DESCRIPTION WORD COMMAND...: in run/, exit status 1, one line on
# standard error holding WORD, and every file of run/ as it was. The
# messages are kept in refusals.log (see them with KEEP=1).
refused() {
    local what=$1 word=$2 before status
    shift 2
    before=$(cd run && find . -type f -printf '%P %s %T@\n' | sort && md5sum $(find . -type f | sort))
    (cd run && "$@" > ../refused.out 2> ../refused.err)
    status=$?
    printf '%s, %s: %s\n' "$dir" "$what" "$(head -1 refused.err)" >> "$tmp/refusals.log"
    [ $status -eq 1 ] || fail "$dir, $what: exit status $status, expected 1"
    [ "$(wc -l < refused.err)" -eq 1 ] || fail "$dir, $what: $(wc -l < refused.err) lines on standard error: $(head -3 refused.err)"
    grep -qF -- "$word" refused.err || fail "$dir, $what: the message does not name $word: $(head -1 refused.err)"
    [ "$before" = "$(cd run && find . -type f -printf '%P %s %T@\n' | sort && md5sum $(find . -type f | sort))" ] ||
        fail "$dir, $what: files created, changed or removed"
}
# A later modification time than any the files had: the same size.
later() { touch -d "@$(($(date +%s) + ${2:-100}))" "$1"; }
# A step that must succeed, in run/.
run() { (cd run && "${!program}" $options "$@" > ../step.out 2> ../step.err) || fail "$dir: $* ended with status $?: $(tail -1 step.err)"; }
for program in dastrel quorvel; do
    dir=$tmp/refusals.$program
    mkdir -p $dir/run $dir/in
    cp ex/* $dir/in/
    cd $dir
    options="$(sed 's|\.\./\.\./ex/|../in/|g' <<< "${inputs[$program.ex]}") ${outputs[$program.all]}"
    chunk2=$(grep -o '[^ ]*chunk_2[^ ]*' <<< "$options")   # as the runs name it, from run/
    # The earlier outputs, which no refused step may touch.
    run
    cp -a run whole
    run --plan p.plan

    refused "--part given twice" "--part" "${!program}" $options --plan p.plan --part 1 --part 2
    refused "--part 0" "--part" "${!program}" $options --plan p.plan --part 0
    refused "--part beyond the parts" "4" "${!program}" $options --plan p.plan --part 4
    refused "other options at a part" "p.plan" "${!program}" $options --bgen-bits 9 --plan p.plan --part 1
    refused "an output fewer at a part" "p.plan" "${!program}" ${options% --report o.report} --plan p.plan --part 1
    refused "a missing plan" "q.plan" "${!program}" $options --plan q.plan --part 1
    # A plan named as an input or an output would replace it.
    refused "a plan named as a chunk" "$chunk2" "${!program}" $options --plan "$chunk2"
    refused "a plan named as an output" "o.report" "${!program}" $options --plan o.report
    # ... and as one of its parts' outputs, which that part would replace.
    refused "a plan named as a part's output" "o.bcf.part2" "${!program}" $options --plan o.bcf.part2

    if [ $program = dastrel ]; then
        # A haplotype chunk's sample file: checked by the plan and by the
        # chunk's part as by a whole run.
        samples=${chunk2%.hap.gz}.samples
        names=$(bcftools query -l in/sitemap.vcf.gz)
        { printf 'ID_1 ID_2 missing\n0 0 0\n'; tac <<< "$names" | awk '{ print $1, $1, 0 }'; } > ${samples#../}
        refused "a chunk's samples in another order, at the plan" "$samples" "${!program}" $options --plan p.plan
        refused "a chunk's samples in another order, at its part" "$samples" "${!program}" $options --plan p.plan --part 2
        { printf 'ID_1 ID_2 missing\n0 0 0\n'; awk '{ print $1, $1, 0 }' <<< "$names"; } > ${samples#../}
        run --plan p.plan
        grep -qF "Checking the samples of [$chunk2] in [$samples]" step.out || fail "$dir: the plan did not check $samples"
        run --plan p.plan --part 2
        grep -qF "Checking the samples of [$chunk2] in [$samples]" step.out || fail "$dir: part 2 did not check $samples"
        rm ${samples#../} run/*.part2
        run --plan p.plan
    fi

    # A chunk changed since the plan, at a part.
    run --plan p.plan --part 1
    later ${chunk2#../}
    refused "a chunk changed since the plan, at a part" "$chunk2" "${!program}" $options --plan p.plan --part 2
    # ... and at the join: its modification time, or its size alone.
    run --plan p.plan
    for k in 1 2 3; do run --plan p.plan --part $k; done
    later ${chunk2#../} 200
    refused "a chunk changed since the plan, at the join" "$chunk2" "${!program}" $options --plan p.plan --join-parts
    run --plan p.plan
    for k in 1 2 3; do run --plan p.plan --part $k; done
    map=$(awk '{ print $2 }' <<< "$options")
    cp -p ${map#../} unchanged
    gzip -n < /dev/null >> ${map#../}   # an empty gzip member: the same text
    touch -r unchanged ${map#../}
    refused "a site file grown since the plan, at the join" "$map" "${!program}" $options --plan p.plan --join-parts
    mv unchanged ${map#../}

    # A part missing, a part's output missing or cut short, a part of
    # another plan.
    rm run/*.part[0-9]
    run --plan p.plan
    run --plan p.plan --part 3
    run --plan p.plan --part 1
    refused "part 2 missing" "p.plan.part2" "${!program}" $options --plan p.plan --join-parts
    run --plan p.plan --part 2
    refused "other options at the join" "p.plan" "${!program}" $options --bgen-bits 9 --plan p.plan --join-parts
    mv run/o.bcf.part3 bcf.part3
    refused "a part's output missing" "o.bcf.part3" "${!program}" $options --plan p.plan --join-parts
    head -c -20 bcf.part3 > run/o.bcf.part3
    refused "a part's output cut short" "o.bcf.part3" "${!program}" $options --plan p.plan --join-parts
    mv bcf.part3 run/o.bcf.part3
    run --plan p.plan
    refused "the parts of an earlier plan" "p.plan.part" "${!program}" $options --plan p.plan --join-parts
    for k in 1 2 3; do run --plan p.plan --part $k; done
    run --plan q.plan
    run --plan q.plan --part 2
    cp run/q.plan.part2 run/p.plan.part2
    refused "a part of another plan" "p.plan.part2" "${!program}" $options --plan p.plan --join-parts

    # A part damaged in place at its own size, in each kind of output (as a
    # part that another plan wrote under this plan's names would be): the
    # content checks of the receipt tell it, and the parts stay.
    run --plan p.plan --part 2
    for f in $(cd run && ls o.*.part2); do
        cp -p run/$f kept.part
        at=$(($(stat -c %s run/$f) / 2))
        byte=$(od -An -tu1 -j $at -N1 run/$f | tr -d ' ')
        printf "$(printf '\\%03o' $(((byte + 1) % 256)))" | dd of=run/$f bs=1 seek=$at conv=notrunc 2> /dev/null
        touch -r kept.part run/$f
        refused "part 2's $f damaged at its size" "$f" "${!program}" $options --plan p.plan --join-parts
        mv kept.part run/$f
    done
    # An edited plan: part 2's orientations all set to 0, or its line
    # deleted; refused by the join and by a part.
    cp -p run/p.plan plan.kept
    awk -F'\t' 'BEGIN { OFS = "\t" } $1 == "part" && $2 == 2 { gsub(/[1-9a-f]/, "0", $9) } 1' plan.kept > run/p.plan
    cmp -s plan.kept run/p.plan && fail "$dir: part 2 of the plan has no sample exchanged to edit"
    touch -r plan.kept run/p.plan
    refused "the plan's orientations edited, at the join" "p.plan" "${!program}" $options --plan p.plan --join-parts
    refused "the plan's orientations edited, at a part" "p.plan" "${!program}" $options --plan p.plan --part 2
    grep -v $'^part\t2\t' plan.kept > run/p.plan
    touch -r plan.kept run/p.plan
    refused "a part line of the plan deleted" "p.plan" "${!program}" $options --plan p.plan --join-parts
    mv plan.kept run/p.plan

    # Once all is in order again, the join writes the outputs.
    run --plan p.plan --part 2
    run --plan p.plan --join-parts
    [ "$(tail -1 step.err)" = "$(tail -1 $tmp/$program.ex.all/whole.err)" ] || fail "$dir: the last join: $(tail -1 step.err)"
    same_outputs whole run
    cd "$tmp"
done

[ $failed -eq 0 ] && echo "split runs write what whole runs write; every refusal refused"
exit $failed
