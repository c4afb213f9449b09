#!/usr/bin/env bash
# output_files.sh DASTREL QUORVEL
#
# The files a run creates cannot be redirected by anyone else: a link
# planted at each name that a temporary file of the run could once be
# predicted to have (".NAME.PID.tmp", the pid known through exec) is never
# written through, and its target stays as it was. Every output gets the
# permissions of any new file, 0666 less the umask.
set -uo pipefail
dastrel=$(realpath "$1")
quorvel=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)

tmp=$(mktemp -d "${TMPDIR:-/tmp}/output_files.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

d_args=(--vcf map.vcf --chunks one.hap --output o.hap.gz o.hap.sample --output-vcf o.bcf --output-bgen o.bgen --report o.tsv)
d_outputs="o.hap.gz o.hap.sample o.bcf o.bcf.csi o.sample o.bgen o.bgen.bgi o.tsv"
q_args=(--likelihoods like.vcf --posteriors c2.vcf c1.vcf --output q --output-vcf q.vcf.gz --output-bgen q.bgen --report q.tsv)
q_outputs="q.hap.gz q.hap.sample q.gen.gz q.gen.sample q.sample q.vcf.gz q.vcf.gz.csi q.bgen q.bgen.bgi q.tsv"

# run DIR PROGRAM_INPUTS OUTPUTS -- COMMAND...: in a new DIR with the
# inputs of an e2e case, links to ../target at ".NAME.PID.tmp" for every
# output, then the run.
run() {
    local dir=$1 inputs=$2 outputs=$3
    shift 4
    mkdir "$dir"
    cp "$here/$inputs"/* "$dir"/
    (cd "$dir" && exec bash -c 'echo $$ > pid; for f in '"$outputs"'; do ln -s ../target ".$f.$$.tmp"; done; exec "$@"' run "$@" \
        > stdout 2> stderr) || fail "$dir: status $?: $(cat "$dir/stderr")"
    local f pid
    pid=$(cat "$dir/pid")
    for f in $outputs; do
        [ -f "$dir/$f" ] && [ ! -L "$dir/$f" ] || fail "$dir: $f is not a file of its own"
        [ -L "$dir/.$f.$pid.tmp" ] || fail "$dir: the link planted for $f is gone"
    done
}

printf 'not to be written\n' > target
run d dastrel/one_chunk/input "$d_outputs" -- "$dastrel" "${d_args[@]}"
run q quorvel/vcf_chromosome_names/input "$q_outputs" -- "$quorvel" "${q_args[@]}"
[ "$(cat target)" = "not to be written" ] || fail "the target of the planted links was written"
rm -rf d q

# The umask decides the outputs' permissions, as for any new file.
for mask in 022 002 077; do
    want=$(printf '%o' $((0666 & ~8#$mask)))
    mkdir "d$mask" "q$mask"
    cp "$here"/dastrel/one_chunk/input/* "d$mask"/
    cp "$here"/quorvel/vcf_chromosome_names/input/* "q$mask"/
    (cd "d$mask" && umask $mask && "$dastrel" "${d_args[@]}" > /dev/null 2>&1) || fail "dastrel with umask $mask failed"
    (cd "q$mask" && umask $mask && "$quorvel" "${q_args[@]}" > /dev/null 2>&1) || fail "quorvel with umask $mask failed"
    for f in $d_outputs; do
        [ "$(stat -c %a "d$mask/$f")" = "$want" ] || fail "umask $mask: $f has mode $(stat -c %a "d$mask/$f"), not $want"
    done
    for f in $q_outputs; do
        [ "$(stat -c %a "q$mask/$f")" = "$want" ] || fail "umask $mask: $f has mode $(stat -c %a "q$mask/$f"), not $want"
    done
done

[ $failed -eq 0 ] && echo "no planted link was followed; outputs have the permissions the umask gives"
exit $failed
