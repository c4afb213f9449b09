#!/usr/bin/env bash
# index_queries.sh DASTREL QUORVEL VCF_CHECK
#
# Both programs write .bcf and .vcf.gz outputs of hundreds of BGZF blocks,
# many more than a threaded file keeps in flight, with --threads 1, 2 and 4.
# Every index must answer region queries all along its file (start, middle,
# end, across block boundaries, whole chromosome) with exactly the records
# a full read gives (vcf_check --index), and the records must be the same
# for every thread count.
set -euo pipefail
dastrel=$(realpath "$1")
quorvel=$(realpath "$2")
vcf_check=$(realpath "$3")
helpers=$(realpath "$(dirname "$0")/../helpers")

tmp=$(mktemp -d "${TMPDIR:-/tmp}/index_queries.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

bash "$helpers/make_wide_inputs.sh" d 1000
bash "$helpers/make_wide_inputs.sh" q 300

for t in 1 2 4; do
    for kind in bcf vcf.gz; do
        "$dastrel" --vcf d/map.vcf.gz --chunks d/c2.hap d/c3.hap d/c1.hap --output-vcf d$t.$kind --threads $t \
            > d$t.$kind.out || fail "dastrel --threads $t to .$kind: exit status $?"
        "$quorvel" --likelihoods q/like.vcf.gz --posteriors q/c3.vcf q/c1.vcf.gz q/c2.vcf --output-vcf q$t.$kind \
            --threads $t > q$t.$kind.out || fail "quorvel --threads $t to .$kind: exit status $?"
        for p in d q; do
            out=$p$t.$kind
            [ -f "$out.csi" ] || { fail "$out.csi was not written"; continue; }
            "$vcf_check" --index "$out" 2> "$out.faults" || fail "$out.csi: $(head -5 "$out.faults")"
            "$vcf_check" "$out" | grep -v '^##[a-z]*Command=' > "$out.text"
        done
    done
done

# Large enough to show the fault: many blocks per file.
for f in d1.bcf q1.bcf d1.vcf.gz q1.vcf.gz; do
    blocks=$(bgzip -d < "$f" | wc -c)
    [ $((blocks / 65280)) -ge 100 ] || fail "$f holds only $((blocks / 65280)) blocks of text"
done
[ "$(grep -vc '^#' d1.bcf.text)" -eq 4000 ] || fail "d1.bcf has $(grep -vc '^#' d1.bcf.text) records, 4000 expected"
for p in d q; do
    for kind in bcf vcf.gz; do
        for t in 2 4; do
            cmp -s $p$t.$kind.text $p"1".$kind.text || fail "$p$t.$kind differs from $p""1.$kind"
        done
    done
done
[ $failed -eq 0 ] && echo "indexes answer every query for --threads 1, 2 and 4"
exit $failed
