#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang (installed from
# Debian packages when missing) and runs each for SECONDS, two at a time.
#
#   scripts/fuzz.sh SECONDS [HARNESS...]
#
# Harnesses: site_map hap_chunk scaffold (dastrel), likelihoods chunk_vcf
# haploid (quorvel), streams (gzip, BGZF, bzip2, BCF and plain input); all
# when none is named. Seeds come from the test fixtures; each harness's corpus grows under
# build-fuzz/corpus/<harness> and is reused by the next run. A finding is
# saved under build-fuzz/findings/<harness>/ and makes the script exit 1;
# replay it with build-fuzz/tests/fuzz/fuzz_<harness> FILE.
# FUZZ_JOBS sets how many harnesses run at once (default 2).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
    echo "usage: $0 SECONDS [HARNESS...]" >&2
    exit 2
fi
seconds=$1
shift
all=(site_map hap_chunk scaffold likelihoods chunk_vcf haploid streams)
names=("$@")
[ ${#names[@]} -gt 0 ] || names=("${all[@]}")
for i in "${!names[@]}"; do
    names[$i]=${names[$i]#fuzz_}
    [[ " ${all[*]} " == *" ${names[$i]} "* ]] || { echo "unknown harness: ${names[$i]}" >&2; exit 2; }
done

scripts/install-deps.sh clang-14 libclang-rt-14-dev tabix
build=$root/build-fuzz
CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DFUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target $(printf 'fuzz_%s ' "${names[@]}") >/dev/null

# Seeds from the fixtures, made afresh each run.
seeds=$build/seeds
rm -rf "$seeds"
mkdir -p "$seeds"/{site_map,hap_chunk,scaffold,likelihoods,chunk_vcf,haploid,streams}
e2e=tests/e2e
n=0
for d in "$e2e"/dastrel/*/input; do
    [ -f "$d/map.vcf" ] || continue
    n=$((n + 1))
    cp "$d/map.vcf" "$seeds/site_map/$n.vcf"
    joined=$seeds/hap_chunk/$n.txt
    cat "$d/map.vcf" > "$joined"
    for h in "$d"/*.hap; do
        [ -f "$h" ] || continue
        printf -- '----\n' >> "$joined"
        cat "$h" >> "$joined"
        cp "$h" "$seeds/hap_chunk/$n-$(basename "$h")"
    done
    for s in "$d"/*.txt; do [ -f "$s" ] && cp "$s" "$seeds/scaffold/$n-$(basename "$s")"; done
done
cp tests/data/dastrel/site_map.vcf "$seeds/site_map/fixture.vcf"
n=0
for d in "$e2e"/quorvel/*/input; do
    [ -f "$d/like.vcf" ] || continue
    n=$((n + 1))
    cp "$d/like.vcf" "$seeds/likelihoods/$n.vcf"
    joined=$seeds/chunk_vcf/$n.txt
    cat "$d/like.vcf" > "$joined"
    for c in "$d"/*.vcf; do
        [ "$(basename "$c")" = like.vcf ] && continue
        printf -- '----\n' >> "$joined"
        cat "$c" >> "$joined"
    done
    for s in "$d"/*.txt; do [ -f "$s" ] && cp "$s" "$seeds/haploid/$n-$(basename "$s")"; done
done
printf 'S1\nS2\n\nS1\nS3\r\nS 4\nS9' > "$seeds/haploid/names.txt"
printf 'S1\nS2\n\nS1\nS3\r\nS 4' > "$seeds/scaffold/names.txt"
# Compressed forms: whole, two members or streams, cut short, with junk.
for f in "$seeds"/site_map/1.vcf "$seeds"/likelihoods/1.vcf "$seeds"/hap_chunk/1-*.hap; do
    [ -f "$f" ] || continue
    b=$seeds/streams/$(basename "$f")
    gzip -nc "$f" > "$b.gz"
    bzip2 -c "$f" > "$b.bz2"
    { gzip -nc "$f"; gzip -nc "$f"; } > "$b.2.gz"
    { bzip2 -c "$f"; bzip2 -c "$f"; } > "$b.2.bz2"
    bgzip -c "$f" > "$b.bgzf.gz"
    { bgzip -c "$f"; gzip -nc "$f"; } > "$b.mixed.gz"
    head -c 40 "$b.gz" > "$b.cut.gz"
    head -c 60 "$b.bz2" > "$b.cut.bz2"
    { cat "$b.gz"; echo junk; } > "$b.junk.gz"
    cp "$f" "$b"
done
printf 'a\r\nb\r\nlast line without newline' > "$seeds/streams/crlf.txt"
for f in "$e2e"/*/bcf_*/input/*.bcf; do cp "$f" "$seeds/streams/$(basename "$(dirname "$(dirname "$f")")")-$(basename "$f")"; done

mkdir -p "$build/corpus" "$build/findings" "$build/logs"
# Leaks inside htslib on damaged data (see the file) are not reported.
export LSAN_OPTIONS=suppressions=$root/tests/fuzz/lsan.supp:print_suppressions=0
run() {
    local h=$1
    mkdir -p "$build/corpus/$h" "$build/findings/$h"
    (cd "$build/findings/$h" &&
        "$build/tests/fuzz/fuzz_$h" "$build/corpus/$h" "$seeds/$h" -max_total_time="$seconds" -timeout=10 \
            -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$build/findings/$h/" \
            > "$build/logs/$h.log" 2>&1)
}

jobs_max=${FUZZ_JOBS:-2}
declare -A pid_of
for h in "${names[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs_max" ]; do wait -n || true; done
    echo "fuzzing $h for ${seconds}s"
    run "$h" &
    pid_of[$h]=$!
done
failed=0
for h in "${names[@]}"; do
    status=0
    wait "${pid_of[$h]}" || status=$?
    log=$build/logs/$h.log
    done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
    [ -n "$done_line" ] || done_line=$(grep -E '^#[0-9]+[[:space:]]' "$log" | tail -1 || true)
    execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    cov=$(sed -n 's/.* cov: \([0-9]*\) ft: \([0-9]*\) corp: \([0-9]*\)\/\([^ ]*\).*/cov \1, ft \2, corpus \3 (\4)/p' <<< "$done_line")
    printf '%-12s %s execs, %s\n' "$h" "${execs:-?}" "${cov:-?}"
    if [ "$status" -ne 0 ] || ls "$build/findings/$h" | grep -q .; then
        echo "  FINDING: see $log and $build/findings/$h/"
        failed=1
    fi
done
exit $failed
