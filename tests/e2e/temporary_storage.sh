#!/usr/bin/env bash
# temporary_storage.sh DASTREL QUORVEL
#
# Where the temporary storage goes and what happens when it cannot be had:
# it is made in TMPDIR and never has a name there, even while a run uses it;
# a TMPDIR that does not exist, or that is full, ends the run with the
# one-line fault "Cannot write temporary file in [DIR]", status 1, and no
# output file.
set -uo pipefail
dastrel=$(realpath "$1")
quorvel=$(realpath "$2")

tmp=$(mktemp -d "${TMPDIR:-/tmp}/temporary_storage.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# 400 samples, 3000 sites, two chunks of 1800 rows (about 180 KiB each),
# in both chunk formats.
awk -v S=400 -v L=3000 'BEGIN {
    h = "#CHROM\tPOS\tID\tREF\tALT\tQUAL\tFILTER\tINFO\tFORMAT"
    for (i = 1; i <= S; i++) { h = h "\tS" i; a = a " " (i % 3 == 0) " " (i % 2 == 0); g = g "\t0|1:0.1,0.8,0.1"; l = l "\t0/1:-1,0,-1" }
    print "##fileformat=VCFv4.2" > "map.vcf"; print h > "map.vcf"
    print "##fileformat=VCFv4.2" > "like.vcf"; print h > "like.vcf"
    print "##fileformat=VCFv4.2" > "c1.vcf"; print h > "c1.vcf"
    print "##fileformat=VCFv4.2" > "c2.vcf"; print h > "c2.vcf"
    for (k = 1; k <= L; k++) {
        site = "20\t" (100 + k) "\trs" k "\tA\tG"
        print site > "map.vcf"
        print site "\t.\tPASS\t.\tGT:GL" l > "like.vcf"
        if (k <= 1800) { print "20 rs" k " " (100 + k) " A G" a > "c1.hap"; print site "\t.\tPASS\t.\tGT:GP" g > "c1.vcf" }
        if (k > 1200) { print "20 rs" k " " (100 + k) " A G" a > "c2.hap"; print site "\t.\tPASS\t.\tGT:GP" g > "c2.vcf" }
    }
}'
d_args=(--vcf ../map.vcf --chunks ../c1.hap ../c2.hap --output o.hap o.sample)
q_args=(--likelihoods ../like.vcf --posteriors ../c1.vcf ../c2.vcf --output out --output-vcf out.bcf)

# fault_case NAME TMPDIR_VALUE LIMIT_KB PROGRAM ARGS...: the run must end
# with the fault as its last line, status 1, and leave its dir empty.
fault_case() {
    local name=$1 dir=$2 limit=$3
    shift 3
    mkdir "$name"
    (cd "$name" && trap '' XFSZ && { [ "$limit" = - ] || ulimit -f "$limit"; } &&
        TMPDIR=$dir exec "$@" > stdout 2> stderr)
    local status=$?
    [ $status -eq 1 ] || fail "$name: status $status, expected 1"
    [ "$(tail -n 1 "$name/stdout")" = "Cannot write temporary file in [$dir]" ] ||
        fail "$name: last line \"$(tail -n 1 "$name/stdout")\""
    [ "$(ls -A "$name")" = "$(printf 'stderr\nstdout')" ] || fail "$name left: $(ls -A "$name" | tr '\n' ' ')"
    [ "$(cat "$name/stderr")" = "Cannot write temporary file in [$dir]" ] ||
        fail "$name: standard error \"$(head -2 "$name/stderr")\", expected the fault alone"
}

fault_case d_nodir "$tmp/none" - "$dastrel" "${d_args[@]}"
fault_case q_nodir "$tmp/none" - "$quorvel" "${q_args[@]}"
# A full disk, as a file size limit: the chunk rows cannot all be written.
mkdir full
fault_case d_full "$tmp/full" 64 "$dastrel" "${d_args[@]}"
[ -z "$(ls -A full)" ] || fail "a full TMPDIR keeps: $(ls -A full)"

# A run that succeeds uses TMPDIR without a name there, and leaves nothing.
mkdir spill ok
(cd ok && TMPDIR=$tmp/spill exec "$dastrel" "${d_args[@]}" > stdout) &
pid=$!
named=""
used=""
while kill -0 $pid 2> /dev/null; do
    [ -n "$(ls -A spill)" ] && named=$(ls -A spill)
    ls -l /proc/$pid/fd 2> /dev/null | grep -q "$tmp/spill/" && used=1
    sleep 0.005
done
wait $pid || fail "the run with TMPDIR set failed"
[ -z "$named" ] || fail "the temporary storage had a name in TMPDIR: $named"
[ -z "$(ls -A spill)" ] || fail "TMPDIR keeps after the run: $(ls -A spill)"
[ -f ok/o.hap ] || fail "the run with TMPDIR set wrote no output"
[ -n "$used" ] || echo "note: the run ended before its use of TMPDIR could be seen"

[ $failed -eq 0 ] && echo "temporary storage in TMPDIR, nameless, and its faults end the run cleanly"
exit $failed
