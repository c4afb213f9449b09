#!/usr/bin/env bash
# interrupted_runs.sh DASTREL QUORVEL
#
# A run that replaces an earlier complete set of outputs (text, BCF or BGZF
# VCF with its CSI index, BGEN with its index and sample file, junction
# report) is stopped by SIGINT, SIGTERM and SIGKILL while it writes its
# first output, a middle one and its last one, on generated inputs large
# enough to be still writing then. Under the outputs' names there must be
# either the whole earlier set, untouched (same checksums, same files), or
# the whole new one (a run that got to its end before the signal): never a
# mix. After SIGINT and SIGTERM no temporary file is left; after SIGKILL
# only the run's hidden temporary files and its lock files (which lock
# nothing once the process is gone) may be. The temporary storage
# leaves nothing in TMPDIR either way.
set -uo pipefail
dastrel=$(realpath "$1")
quorvel=$(realpath "$2")

tmp=$(mktemp -d "${TMPDIR:-/tmp}/interrupted.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

# dastrel: 2000 samples, 12000 sites, one chunk. quorvel: 1000 samples,
# 6000 sites, one chunk VCF. Every line carries the same alleles. The
# earlier sets come from the first 2000 sites' lines alone.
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
head -n 2000 d.hap > d_old.hap
head -n 2002 q.vcf > q_old.vcf

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# Every output of each program's run, in the order they are written.
d_args=(--vcf ../map.vcf --output o.hap.gz o.hap.sample --output-vcf o.bcf --output-bgen o.bgen --report o.tsv)
d_outputs="o.hap.sample o.hap.gz o.bcf o.bcf.csi o.sample o.bgen o.bgen.bgi o.tsv"
q_args=(--likelihoods ../like.vcf --output q --output-vcf q.vcf.gz --output-bgen q.bgen --report q.tsv)
q_outputs="q.hap.sample q.hap.gz q.gen.sample q.sample q.gen.gz q.vcf.gz q.vcf.gz.csi q.bgen q.bgen.bgi q.tsv"

# The earlier sets.
mkdir d_old q_old
(cd d_old && "$dastrel" "${d_args[@]}" --chunks ../d_old.hap > /dev/null 2>&1) || fail "dastrel: no earlier set"
(cd q_old && "$quorvel" "${q_args[@]}" --posteriors ../q_old.vcf > /dev/null 2>&1) || fail "quorvel: no earlier set"
for f in $d_outputs; do [ -f "d_old/$f" ] || fail "dastrel's earlier set lacks $f"; done
for f in $q_outputs; do [ -f "q_old/$f" ] || fail "quorvel's earlier set lacks $f"; done

# Checksum and inode of each output in dir: the same content in the same
# file is the earlier set untouched.
state() {
    local dir=$1 f
    shift
    for f in "$@"; do
        if [ -e "$dir/$f" ]; then echo "$f $(md5sum < "$dir/$f" | cut -c1-32) $(stat -c %i "$dir/$f")"; else echo "$f absent"; fi
    done
}

# stop NAME SIGNAL CATCH OLD OUTPUTS -- COMMAND...: copies the earlier set
# OLD into the new dir NAME, runs COMMAND there and sends SIGNAL once the
# temporary file of output CATCH is there; then checks what is left.
# CATCH "-" sends it as soon as any temporary file of the last output is
# there, or not at all if the run ends first: both endings are right.
stop() {
    local name=$1 sig=$2 catch=$3 old=$4 outputs=$5
    shift 6
    mkdir "$name" "$name.tmpdir"
    cp -p "$old"/* "$name"/
    local before
    before=$(state "$name" $outputs)
    local last=${outputs##* } pattern
    pattern=".${catch}.*.tmp"
    [ "$catch" = - ] && pattern=".${last}.*.tmp"
    # Started with SIGINT as it comes (a background job starts with it
    # ignored), and with temporary storage of its own, to see what it leaves.
    (cd "$name" && TMPDIR=$tmp/$name.tmpdir exec env --default-signal=INT "$@" > ../$name.stdout 2> ../$name.stderr) &
    local pid=$! caught=0 start=$SECONDS
    # Two minutes at most, for slow (sanitized) builds.
    while [ $((SECONDS - start)) -lt 120 ]; do
        if compgen -G "$name/$pattern" > /dev/null; then
            kill -s "$sig" $pid
            caught=1
            break
        fi
        kill -0 $pid 2> /dev/null || break
        sleep 0.005
    done
    wait $pid 2> /dev/null
    local status=$? after
    after=$(state "$name" $outputs)
    local want
    case $sig in INT) want=130 ;; TERM) want=143 ;; KILL) want=137 ;; esac
    if [ "$after" = "$before" ]; then
        [ $status -eq "$want" ] || fail "$name: status $status, expected $want"
    elif [ $caught -eq 0 ] || [ "$catch" = - ]; then
        # The run got to its end: every output is a new file.
        [ $status -eq 0 ] || [ $status -eq "$want" ] || fail "$name: status $status after a complete run"
        local f
        for f in $outputs; do
            grep -qxF "$(grep "^$f " <<< "$after")" <<< "$before" && fail "$name: $f was not replaced with the others"
        done
    else
        fail "$name: the earlier set changed:"
        diff <(echo "$before") <(echo "$after")
    fi
    [ $caught -eq 1 ] || [ "$catch" = - ] || fail "$name: the run ended before it could be stopped"
    local left
    left=$(cd "$name" && ls -A | grep -vxF -f <(tr ' ' '\n' <<< "$outputs"))
    if [ "$sig" = KILL ]; then
        left=$(grep -vE '^\.[A-Za-z0-9._-]+\.([A-Za-z0-9]{6}\.tmp|lock)$' <<< "$left")
    fi
    [ -z "$left" ] || fail "$name: left $(echo $left)"
    [ -z "$(ls -A "$name.tmpdir")" ] || fail "$name left in TMPDIR: $(ls -A "$name.tmpdir")"
    rm -rf "$name" "$name.tmpdir"
}

# While the first output is written, a middle one, and the last (for
# quorvel, the genotypes, VCF and BGEN are written together); and as the
# report, written last and quickly, is made, which may be after the end.
for sig in INT TERM KILL; do
    stop "d_first_$sig" $sig o.hap.gz d_old "$d_outputs" -- "$dastrel" "${d_args[@]}" --chunks ../d.hap
    stop "d_middle_$sig" $sig o.bcf d_old "$d_outputs" -- "$dastrel" "${d_args[@]}" --chunks ../d.hap
    stop "d_last_$sig" $sig o.bgen d_old "$d_outputs" -- "$dastrel" "${d_args[@]}" --chunks ../d.hap
    # SIGKILL cannot be held off the final renaming step: a mixed set is
    # possible there (the README says so), so the end is not stopped by it.
    [ $sig = KILL ] || stop "d_end_$sig" $sig - d_old "$d_outputs" -- "$dastrel" "${d_args[@]}" --chunks ../d.hap
    stop "q_first_$sig" $sig q.hap.gz q_old "$q_outputs" -- "$quorvel" "${q_args[@]}" --posteriors ../q.vcf
    stop "q_middle_$sig" $sig q.gen.gz q_old "$q_outputs" -- "$quorvel" "${q_args[@]}" --posteriors ../q.vcf
done
stop q_end_TERM TERM - q_old "$q_outputs" -- "$quorvel" "${q_args[@]}" --posteriors ../q.vcf

[ $failed -eq 0 ] && echo "interrupted runs left each earlier set whole"
exit $failed
