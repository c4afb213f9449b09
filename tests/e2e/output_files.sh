#!/usr/bin/env bash
# output_files.sh DASTREL QUORVEL
#
# The files a run creates cannot be redirected by anyone else: a link
# planted at each name that a temporary file of the run could once be
# predicted to have (".NAME.PID.tmp", the pid known through exec) is never
# written through, and its target stays as it was. Every output gets the
# permissions of any new file, 0666 less the umask.
#
# An output name that is a symbolic link is replaced by the new file when
# the run succeeds, the link's target untouched (inputs: the example's); a run that fails or is
# stopped after its outputs were started leaves the link and its target as
# they were; the same for a part of a split run. A link to a device is
# written through, as the device is.
#
# The VCF alone can go to standard output ("-", /dev/stdout): it holds the
# VCF and nothing else (bcftools reads it), the messages go to standard
# error, a fault once. Any other output there, an output that is a folder
# (an index too, by its own name) or in a folder that is missing, is
# refused before any input is read.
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

# Links: replaced on success, untouched on failure, signal or a failed part.
# links DIR: a fresh DIR with dastrel's inputs and o.hap.gz a link to
# ../target.gz, which holds "old".
links() {
    rm -rf "$1"
    mkdir "$1"
    cp "$here"/../../example/sitemap.vcf.gz "$here"/../../example/chunk_[123].hap.gz "$1"/
    ln -s ../target.gz "$1/o.hap.gz"
}
# unchanged DIR: the link and its target as they were, no file of the run left.
unchanged() {
    [ -L "$1/o.hap.gz" ] && [ "$(readlink "$1/o.hap.gz")" = ../target.gz ] || fail "$1: the link o.hap.gz was not kept"
    [ "$(gzip -dc target.gz)" = old ] || fail "$1: the link's target was written"
    [ -z "$(cd "$1" && ls -A | grep -E '\.tmp$|\.part1$|\.lock$')" ] || fail "$1: left $(cd "$1" && ls -A)"
}
echo old | gzip > target.gz
l_args=(--vcf sitemap.vcf.gz --chunks chunk_1.hap.gz chunk_2.hap.gz chunk_3.hap.gz --output o.hap.gz o.sample)
links l
(cd l && "$dastrel" "${l_args[@]}" > /dev/null 2>&1) || fail "l: the run failed"
[ -f l/o.hap.gz ] && [ ! -L l/o.hap.gz ] || fail "l: o.hap.gz is still a link"
[ "$(gzip -dc l/o.hap.gz | wc -l)" -gt 100 ] || fail "l: o.hap.gz does not hold the haplotypes"
[ "$(gzip -dc target.gz)" = old ] || fail "l: the link's target was written"

# Fails after its first output (the BGEN goes to a full device).
links lf
ln -s /dev/full lf/o.bgen
(cd lf && "$dastrel" "${l_args[@]}" --output-bgen o.bgen > out 2> err)
[ $? -eq 1 ] || fail "lf: the run did not fail"
grep -qF "Cannot write file [o.bgen]" lf/err || fail "lf: says $(cat lf/err)"
rm lf/out lf/err lf/o.bgen
unchanged lf

# Stopped by SIGTERM while it waits to write its VCF to a pipe, its
# haplotype file complete under its temporary name.
links lt
mkfifo lt/pipe.vcf
(cd lt && exec "$dastrel" "${l_args[@]}" --output-vcf pipe.vcf > /dev/null 2>&1) &
pid=$!
for i in $(seq 300); do
    ls -A lt | grep -q '^\.o\.hap\.gz\..*\.tmp$' && break
    sleep 0.1
done
sleep 0.2
kill -TERM $pid
wait $pid
[ $? -eq 143 ] || fail "lt: status $? after SIGTERM, not 143"
rm lt/pipe.vcf
unchanged lt

# A part of a split run: failed, then the whole split run.
links lp
ln -s /dev/full lp/o.bgen
(cd lp && "$dastrel" "${l_args[@]}" --output-bgen o.bgen --plan p.plan > /dev/null 2>&1) || fail "lp: the plan failed"
(cd lp && "$dastrel" "${l_args[@]}" --output-bgen o.bgen --plan p.plan --part 1 > /dev/null 2>&1)
[ $? -eq 1 ] || fail "lp: the part did not fail"
rm lp/o.bgen lp/p.plan
unchanged lp
(cd lp && "$dastrel" "${l_args[@]}" --plan p.plan > /dev/null 2>&1) || fail "lp: the plan failed"
for k in 1 2 3; do
    (cd lp && "$dastrel" "${l_args[@]}" --plan p.plan --part $k > /dev/null 2>&1) || fail "lp: part $k failed"
done
[ -L lp/o.hap.gz ] && [ "$(gzip -dc target.gz)" = old ] || fail "lp: the parts wrote through the link"
(cd lp && "$dastrel" "${l_args[@]}" --plan p.plan --join-parts > /dev/null 2>&1) || fail "lp: the join failed"
[ -f lp/o.hap.gz ] && [ ! -L lp/o.hap.gz ] || fail "lp: o.hap.gz is still a link after the join"
cmp -s <(gzip -dc lp/o.hap.gz) <(gzip -dc l/o.hap.gz) || fail "lp: the join wrote other haplotypes than a whole run"
[ "$(gzip -dc target.gz)" = old ] || fail "lp: the link's target was written"
rm -rf l lf lt lp

# The VCF to standard output.
mkdir so
cp "$here"/quorvel/vcf_chromosome_names/input/* so/
v_args=(--likelihoods like.vcf --posteriors c2.vcf c1.vcf)
(cd so && "$quorvel" "${v_args[@]}" --output-vcf file.vcf > /dev/null 2>&1) || fail "so: the run to a file failed"
records=$(bcftools view -H so/file.vcf | wc -l)
[ "$records" -gt 0 ] || fail "so: no records to compare"
for name in - /dev/stdout; do
    piped=$(cd so && "$quorvel" "${v_args[@]}" --output-vcf $name 2> err | bcftools view -H | wc -l)
    [ "$piped" = "$records" ] || fail "so: bcftools read $piped records from --output-vcf $name, not $records"
    (cd so && "$quorvel" "${v_args[@]}" --output-vcf $name > out 2> err) || fail "so: --output-vcf $name failed"
    cmp -s <(grep -v '^##quorvelCommand=' so/out) <(grep -v '^##quorvelCommand=' so/file.vcf) ||
        fail "so: standard output holds more than the VCF with --output-vcf $name"
    grep -qxF "Output VCF:	[$name]" so/err && grep -q '^Joined ' so/err || fail "so: the messages are not on standard error: $(cat so/err)"
done
(cd so && "$quorvel" --likelihoods like.vcf --posteriors c2.vcf nope.vcf --output-vcf - > out 2> err)
[ $? -eq 1 ] || fail "so: a failed run with the VCF to standard output did not end with status 1"
[ ! -s so/out ] || fail "so: a failed run wrote on standard output: $(cat so/out)"
[ "$(grep -cxF 'Cannot open file [nope.vcf]' so/err)" = 1 ] || fail "so: the fault is not once on standard error: $(cat so/err)"
[ -z "$(ls -A so | grep -v -xE 'like.vcf|c1.vcf|c2.vcf|file.vcf|out|err')" ] || fail "so: left $(ls -A so)"
rm -rf so

# refused DIR PROGRAM MESSAGE ARGS...: the run ends with MESSAGE, status 1,
# before it reads its inputs (which are missing), creating no file.
refused() {
    local dir=$1 program=$2 want=$3
    shift 3
    local before
    before=$(cd "$dir" && find . | sort)
    (cd "$dir" && "$program" "$@" > ../out 2> ../err)
    local status=$?
    [ $status -eq 1 ] || fail "$dir $*: status $status, not 1"
    [ "$(tail -n 1 err)" = "$want" ] || fail "$dir $*: says [$(tail -n 1 err)] on standard error, not [$want]"
    [ "$(cd "$dir" && find . | sort)" = "$before" ] || fail "$dir $*: files changed"
}
mkdir r r/o.bcf.csi r/o.sample r/q.bgen.bgi r/o.hap.gz.part1
d_missing=(--vcf nomap.vcf --chunks none.hap)
q_missing=(--likelihoods nolike.vcf --posteriors none.vcf)
refused r "$dastrel" "Cannot write file [o.bcf.csi]: a folder has that name" "${d_missing[@]}" --output-vcf o.bcf
refused r "$dastrel" "Cannot write file [o.sample]: a folder has that name" "${d_missing[@]}" --output o.hap.gz o.sample
refused r "$quorvel" "Cannot write file [q.bgen.bgi]: a folder has that name" "${q_missing[@]}" --output-bgen q.bgen
refused r "$dastrel" "Cannot write file [none/o.tsv]: no such folder" "${d_missing[@]}" --output-vcf x.vcf --report none/o.tsv
refused r "$dastrel" "Cannot write file [o.hap.gz.part1]: a folder has that name" "${d_missing[@]}" --output o.hap.gz x.sample --plan p --part 1
for name in - /dev/stdout /dev/fd/1; do
    refused r "$dastrel" "Cannot write file [$name]: only --output-vcf can go to standard output" "${d_missing[@]}" --output $name x.sample
    refused r "$quorvel" "Cannot write file [$name]: only --output-vcf can go to standard output" "${q_missing[@]}" --output-vcf x.vcf --report $name
    refused r "$quorvel" "Cannot write file [$name]: only --output-vcf can go to standard output" "${q_missing[@]}" --output-bgen $name
done
refused r "$quorvel" "Cannot write file [-]: a split run cannot write to standard output" "${q_missing[@]}" --output-vcf - --plan p
rm -rf r out err

[ $failed -eq 0 ] && echo "no planted link was followed, links are replaced, only the VCF goes to standard output; outputs have the permissions the umask gives"
exit $failed
