#!/usr/bin/env bash
# interrupted_runs.sh DASTREL QUORVEL
#
# Stops each program with SIGTERM and with SIGKILL while it writes an output,
# on generated inputs large enough to be still writing then, and checks that
# no output's final name holds an incomplete file: an output that existed
# before keeps its old content, one that did not is absent (or, if it was
# finished before the signal, complete). After SIGTERM no temporary file is
# left and nothing more is printed; after SIGKILL only the hidden temporary
# files of the run may be left. The temporary storage leaves nothing in
# TMPDIR either way.
set -uo pipefail
dastrel=$(realpath "$1")
quorvel=$(realpath "$2")

tmp=$(mktemp -d "${TMPDIR:-/tmp}/interrupted.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

# dastrel: 2000 samples, 12000 sites, one chunk. quorvel: 1000 samples,
# 6000 sites, one chunk VCF. Every line carries the same alleles.
awk -v S=2000 -v L=12000 'BEGIN {
    h = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT"
    for (i = 1; i <= S; i++) { h = h "\tS" i; a = a " " (i % 3 == 0) " " (i % 5 == 0) }
    print "##fileformat=VCFv4.2" > "map.vcf"; print h > "map.vcf"
    for (l = 1; l <= L; l++) {
        print "20\t" (100 + l) "\trs" l "\tA\tG" > "map.vcf"
        print "20 rs" l " " (100 + l) " A G" a > "d.hap"
    }
}'
awk -v S=1000 -v L=6000 'BEGIN {
    h = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT"
    for (i = 1; i <= S; i++) { h = h "\tS" i; g = g "\t0/1:-1.5,0,-0.7"; p = p "\t0|1:0.2,0.7,0.1" }
    print "##fileformat=VCFv4.2" > "like.vcf"; print h > "like.vcf"
    print "##fileformat=VCFv4.2" > "q.vcf"; print h > "q.vcf"
    for (l = 1; l <= L; l++) {
        print "20\t" (100 + l) "\trs" l "\tA\tG\t.\tPASS\t.\tGT:GL" g > "like.vcf"
        print "20\t" (100 + l) "\trs" l "\tA\tG\t.\tPASS\t.\tGT:GP" p > "q.vcf"
    }
}'
{ echo "ID_1 ID_2 missing"; echo "0 0 0"; for i in $(seq 1 2000); do echo "S$i S$i 0"; done; } > d.sample.want
{ echo "ID_1 ID_2 missing"; echo "0 0 0"; for i in $(seq 1 1000); do echo "S$i S$i 0"; done; } > q.sample.want

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# run NAME SIGNAL OUTPUT_TO_CATCH OLD_OUTPUT -- COMMAND...: runs COMMAND in
# the dir NAME, sends SIGNAL as soon as OUTPUT_TO_CATCH is being written (its
# temporary file appears, or the file itself changes size), and leaves the
# status in $status. OLD_OUTPUT, if not "-", is made beforehand with known
# content.
run() {
    local name=$1 sig=$2 catch=$3 old=$4
    shift 5
    mkdir "$name"
    [ "$old" = - ] || printf 'old content\n' | gzip -n > "$name/$old"
    local size0
    size0=$(stat -c %s "$name/$catch" 2> /dev/null || echo none)
    # Temporary storage in a TMPDIR of the run's own, to see what it leaves.
    mkdir "$name.tmpdir"
    (cd "$name" && TMPDIR=$tmp/$name.tmpdir exec "$@" > stdout 2> stderr) &
    local pid=$! caught=0
    for _ in $(seq 1 3000); do
        if compgen -G "$name/.$catch.*.tmp" > /dev/null ||
            [ "$(stat -c %s "$name/$catch" 2> /dev/null || echo none)" != "$size0" ]; then
            kill -s "$sig" $pid
            caught=1
            break
        fi
        kill -0 $pid 2> /dev/null || break
        sleep 0.01
    done
    wait $pid 2> /dev/null
    status=$?
    [ $caught -eq 1 ] || fail "$name: the run ended before it could be stopped"
    [ -z "$(ls -A "$name.tmpdir")" ] || fail "$name left in TMPDIR: $(ls -A "$name.tmpdir")"
}

# Files in dir other than the expected ones; temporary files named after the
# outputs (hidden, pid, .tmp) are allowed when allow_tmp is 1.
leftovers() {
    local dir=$1 allow_tmp=$2
    shift 2
    local f
    for f in $(ls -A "$dir"); do
        case " stdout stderr $* " in *" $f "*) continue ;; esac
        if [ "$allow_tmp" = 1 ] && [[ $f =~ ^\.[a-z.]+\.[0-9]+\.tmp$ ]]; then continue; fi
        echo "$f"
    done
}

# An output that may exist after the stop only as a complete file.
complete_or_absent() {
    local file=$1 want=$2
    [ ! -e "$file" ] || cmp -s "$file" "$want" || fail "$file is there but not complete"
}

# dastrel writes the sample file, then the haplotype file.
run d_term TERM o.hap.gz o.hap.gz -- "$dastrel" --vcf ../map.vcf --chunks ../d.hap --output o.hap.gz o.sample
[ $status -eq 143 ] || fail "dastrel after SIGTERM: status $status, expected 143"
[ "$(zcat d_term/o.hap.gz 2> /dev/null)" = "old content" ] || fail "dastrel after SIGTERM: the old o.hap.gz was replaced"
complete_or_absent d_term/o.sample d.sample.want
[ "$(tail -n 1 d_term/stdout)" = "Writing haplotypes in [o.hap.gz]" ] || fail "dastrel after SIGTERM printed more"
[ -z "$(leftovers d_term 0 o.hap.gz o.sample)" ] || fail "dastrel after SIGTERM left: $(leftovers d_term 0 o.hap.gz o.sample)"

run d_kill KILL o.hap.gz - -- "$dastrel" --vcf ../map.vcf --chunks ../d.hap --output o.hap.gz o.sample
[ $status -eq 137 ] || fail "dastrel after SIGKILL: status $status, expected 137"
[ ! -e d_kill/o.hap.gz ] || fail "dastrel after SIGKILL: o.hap.gz exists"
complete_or_absent d_kill/o.sample d.sample.want
[ -z "$(leftovers d_kill 1 o.sample)" ] || fail "dastrel after SIGKILL left: $(leftovers d_kill 1 o.sample)"

# quorvel writes out.hap.sample, out.hap.gz, out.gen.sample, out.gen.gz.
run q_term TERM out.gen.gz out.gen.gz -- "$quorvel" --likelihoods ../like.vcf --posteriors ../q.vcf --output out
[ $status -eq 143 ] || fail "quorvel after SIGTERM: status $status, expected 143"
[ "$(zcat q_term/out.gen.gz 2> /dev/null)" = "old content" ] || fail "quorvel after SIGTERM: the old out.gen.gz was replaced"
[ "$(zcat q_term/out.hap.gz | wc -l)" -eq 6000 ] || fail "quorvel after SIGTERM: out.hap.gz, finished before, is not whole"
complete_or_absent q_term/out.hap.sample q.sample.want
complete_or_absent q_term/out.gen.sample q.sample.want
[ "$(tail -n 1 q_term/stdout | tr '\r' '\n' | grep -c 'Writing\|/ 6000')" -ge 1 ] || fail "quorvel after SIGTERM printed more"
others="out.hap.gz out.hap.sample out.gen.sample out.gen.gz"
[ -z "$(leftovers q_term 0 $others)" ] || fail "quorvel after SIGTERM left: $(leftovers q_term 0 $others)"

run q_kill KILL out.gen.gz - -- "$quorvel" --likelihoods ../like.vcf --posteriors ../q.vcf --output out
[ $status -eq 137 ] || fail "quorvel after SIGKILL: status $status, expected 137"
[ ! -e q_kill/out.gen.gz ] || fail "quorvel after SIGKILL: out.gen.gz exists"
[ -z "$(leftovers q_kill 1 out.hap.gz out.hap.sample out.gen.sample)" ] ||
    fail "quorvel after SIGKILL left: $(leftovers q_kill 1 out.hap.gz out.hap.sample out.gen.sample)"

# A VCF output and its index: neither final name may appear.
run qv_term TERM out.bcf - -- "$quorvel" --likelihoods ../like.vcf --posteriors ../q.vcf --output-vcf out.bcf
[ $status -eq 143 ] || fail "quorvel writing a BCF after SIGTERM: status $status, expected 143"
[ -z "$(leftovers qv_term 0)" ] || fail "quorvel writing a BCF after SIGTERM left: $(leftovers qv_term 0)"

run dv_kill KILL out.vcf.gz - -- "$dastrel" --vcf ../map.vcf --chunks ../d.hap --output-vcf out.vcf.gz
[ $status -eq 137 ] || fail "dastrel writing a VCF after SIGKILL: status $status, expected 137"
[ -z "$(leftovers dv_kill 1)" ] || fail "dastrel writing a VCF after SIGKILL left: $(leftovers dv_kill 1)"

# A BGEN file and its index: neither final name may appear; the sample file
# only complete.
run db_term TERM out.bgen - -- "$dastrel" --vcf ../map.vcf --chunks ../d.hap --output-bgen out.bgen --bgen-bits 16
[ $status -eq 143 ] || fail "dastrel writing a BGEN after SIGTERM: status $status, expected 143"
complete_or_absent db_term/out.sample d.sample.want
[ -z "$(leftovers db_term 0 out.sample)" ] || fail "dastrel writing a BGEN after SIGTERM left: $(leftovers db_term 0 out.sample)"

run qb_kill KILL out.bgen - -- "$quorvel" --likelihoods ../like.vcf --posteriors ../q.vcf --output-bgen out.bgen
[ $status -eq 137 ] || fail "quorvel writing a BGEN after SIGKILL: status $status, expected 137"
complete_or_absent qb_kill/out.sample q.sample.want
[ -z "$(leftovers qb_kill 1 out.sample)" ] || fail "quorvel writing a BGEN after SIGKILL left: $(leftovers qb_kill 1 out.sample)"

[ $failed -eq 0 ] && echo "interrupted runs left no incomplete output"
exit $failed
