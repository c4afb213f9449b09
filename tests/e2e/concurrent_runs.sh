#!/usr/bin/env bash
# concurrent_runs.sh DASTREL QUORVEL EXAMPLE_DIR
#
# One run at a time per set of outputs. A run is held still, its claims
# made, by a list it reads from a named pipe (dastrel's --scaffold,
# quorvel's --haploid) until the test lets it go. Meanwhile a second run
# on the same outputs is refused at once, exit status 1, naming an output
# and the first run's process, and touches no file; the first then ends as
# if alone, its outputs those of a run on its own. A run that was killed
# (SIGKILL) while holding its claims blocks nothing: the next one works and
# leaves no lock file. In a split run the parts of one plan run at once,
# while the join, the plan step and a second run of the same part are
# refused until they end.
set -uo pipefail
dastrel=$(realpath "$1")
quorvel=$(realpath "$2")
example=$(realpath "$3")
command -v bcftools > /dev/null || { echo "bcftools is needed" >&2; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/concurrent_runs.XXXXXX")
trap '[ -n "${KEEP:-}" ] || rm -rf "$tmp"' EXIT
cd "$tmp"
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# wait_for FILE...: until every FILE exists (at most 30 s).
wait_for() {
    local i f missing
    for i in $(seq 300); do
        missing=
        for f in "$@"; do [ -e "$f" ] || missing=$f; done
        [ -z "$missing" ] && return 0
        sleep 0.1
    done
    fail "$missing never appeared"
    return 1
}

# let_go FIFO PID...: lets the runs waiting on FIFO read it to its end, as
# often as it takes for every one of them to open it.
let_go() {
    local fifo=$1 i pid alive
    shift
    for i in $(seq 300); do
        alive=
        for pid in "$@"; do kill -0 "$pid" 2> /dev/null && alive=1; done
        [ -z "$alive" ] && return 0
        timeout 0.2 bash -c ': > "$1"' let_go "$fifo" 2> /dev/null
    done
}

# The files of a directory, with checksums, but for the pipes.
listing() { (cd "$1" && find . -type f | sort | xargs -r md5sum); }

# same_outputs DIR REF FILES...: the outputs in DIR hold what REF's hold
# (VCF and BCF as their records).
same_outputs() {
    local dir=$1 ref=$2 f
    shift 2
    for f in "$@"; do
        case $f in
        *.bcf | *.vcf.gz) cmp -s <(bcftools view -H "$dir/$f") <(bcftools view -H "$ref/$f") || fail "$dir/$f differs from a run on its own" ;;
        *.gz) cmp -s <(gzip -dc "$dir/$f") <(gzip -dc "$ref/$f") || fail "$dir/$f differs from a run on its own" ;;
        *.csi) bcftools index -n "${dir}/${f%.csi}" > /dev/null 2>&1 || fail "$dir/$f is no index of its file" ;;
        *) cmp -s "$dir/$f" "$ref/$f" || fail "$dir/$f differs from a run on its own" ;;
        esac
    done
}

cp "$example"/sitemap.vcf.gz "$example"/chunk_[123].hap.gz "$example"/likelihoods.vcf.gz "$example"/chunk_[123].vcf.gz .
: > empty.list
d_outputs="o.hap.gz o.sample o.bcf o.bcf.csi"
d_run=("$dastrel" --vcf ../sitemap.vcf.gz --chunks ../chunk_1.hap.gz ../chunk_2.hap.gz ../chunk_3.hap.gz
       --output o.hap.gz o.sample --output-vcf o.bcf)
q_outputs="q.hap.gz q.hap.sample q.gen.gz q.gen.sample q.vcf.gz q.vcf.gz.csi"
q_run=("$quorvel" --likelihoods ../likelihoods.vcf.gz --posteriors ../chunk_1.vcf.gz ../chunk_2.vcf.gz ../chunk_3.vcf.gz
       --output q --output-vcf q.vcf.gz)
mkdir ref
(cd ref && "${d_run[@]}" --scaffold ../empty.list && "${q_run[@]}" --haploid ../empty.list) > /dev/null 2>&1 ||
    fail "the runs on their own failed"

# concurrent NAME OUTPUTS LIST_OPTION -- RUN...: the first run held on its
# list, a second one on the same outputs, then the first let go.
concurrent() {
    local name=$1 outputs=$2 list=$3 f locks=
    shift 4
    mkdir "$name"
    mkfifo "$name/hold"
    (cd "$name" && "$@" $list ../empty.list > /dev/null 2>&1)  # an earlier set of outputs
    for f in $outputs; do locks="$locks $name/.$f.lock"; done
    (cd "$name" && exec "$@" $list hold > first.out 2> first.err) &
    local first=$!
    wait_for $locks
    local before
    before=$(listing "$name")
    (cd "$name" && exec "$@" $list ../empty.list > second.out 2> second.err)
    local status=$?
    [ $status -eq 1 ] || fail "$name: the second run's status is $status, not 1"
    local first_output
    first_output=$(tr ' ' '\n' <<< "$outputs" | LC_ALL=C sort | head -n 1)  # claimed first
    local want="Output file [$first_output] is being written by another run (process $first): wait for it to end or choose other names"
    [ "$(cat "$name/second.err")" = "$want" ] || fail "$name: the second run says [$(cat "$name/second.err")], not [$want]"
    # The second run's messages aside, nothing changed.
    [ "$(listing "$name" | grep -v ' \./second\.')" = "$(echo "$before" | grep -v ' \./second\.')" ] ||
        fail "$name: the refused run changed files"
    let_go "$name/hold" $first
    wait $first || fail "$name: the first run failed: $(cat "$name/first.err")"
    same_outputs "$name" ref $outputs
    [ -z "$(cd "$name" && ls -A | grep '\.lock$')" ] || fail "$name: lock files left: $(cd "$name" && ls -A | grep '\.lock$')"
}
concurrent d "$d_outputs" --scaffold -- "${d_run[@]}"
concurrent q "$q_outputs" --haploid -- "${q_run[@]}"

# A run killed while it holds its claims blocks nothing.
mkdir k
mkfifo k/hold
(cd k && exec "${d_run[@]}" --scaffold hold > /dev/null 2>&1) &
killed=$!
wait_for k/.o.hap.gz.lock k/.o.bcf.csi.lock
kill -KILL $killed
wait $killed 2> /dev/null
[ -e k/.o.hap.gz.lock ] || fail "k: the killed run's lock file is gone (the test shows nothing)"
(cd k && "${d_run[@]}" --scaffold ../empty.list > out 2> err) || fail "k: the run after a killed one failed: $(cat k/err)"
same_outputs k ref $d_outputs
[ -z "$(cd k && ls -A | grep '\.lock$')" ] || fail "k: lock files left after the next run"

# A split run: parts at once, the rest refused while they run.
mkdir s
mkfifo s/hold
s_run=("${d_run[@]}" --scaffold hold --plan p.plan)
(cd s && "${s_run[@]}" > plan.out 2>&1) || fail "s: the plan failed: $(cat s/plan.out)"
(cd s && exec "${s_run[@]}" --part 1 > part1.out 2>&1) &
part1=$!
(cd s && exec "${s_run[@]}" --part 2 > part2.out 2>&1) &
part2=$!
wait_for s/.p.plan.part1.lock s/.p.plan.part2.lock s/.o.hap.gz.part1.lock s/.o.hap.gz.part2.lock
for step in "--part 1" "--join-parts" ""; do
    (cd s && "${s_run[@]}" $step > refused.out 2> refused.err)
    status=$?
    [ $status -eq 1 ] || fail "s: [$step] beside the running parts: status $status, not 1"
    case $step in
    --part*) want="is being written by another run (process $part1)" ;;
    *) want="Output file [p.plan] is being read by another run (process " ;;
    esac
    grep -qF "$want" s/refused.err || fail "s: [$step] says [$(cat s/refused.err)], not [... $want ...]"
done
let_go s/hold $part1 $part2
wait $part1 || fail "s: part 1 failed: $(cat s/part1.out)"
wait $part2 || fail "s: part 2 failed: $(cat s/part2.out)"
(cd s && exec "${s_run[@]}" --part 3 > part3.out 2>&1) &
part3=$!
let_go s/hold $part3
wait $part3 || fail "s: part 3 failed: $(cat s/part3.out)"
(cd s && "${s_run[@]}" --join-parts > join.out 2>&1) || fail "s: the join failed: $(cat s/join.out)"
same_outputs s ref $d_outputs
[ -z "$(cd s && ls -A | grep '\.lock$')" ] || fail "s: lock files left: $(cd s && ls -A | grep '\.lock$')"

[ $failed -eq 0 ] && echo "one run at a time on each set of outputs"
exit $failed
