#!/usr/bin/env bash
# Runs the Snakemake workflow of workflow/ on the example dataset presented
# as two chromosomes, in a temporary directory, and checks it against direct
# runs of the programs.
#
#   workflow.sh CASE WORKFLOW_DIR DASTREL QUORVEL EXAMPLE_DIR BGEN_READ
#
# (BGEN_READ: the bgen_read of tests/tools.)
#
# Cases:
#   local_run      snakemake --cores 2: outputs and logs as direct runs give
#                  them, options and the outputs asked for (VCF/BCF, BGEN,
#                  report, no text files) passed on
#   failed_job     a join that fails leaves only its log; the other
#                  chromosome is joined
#   slurm_dry_run  snakemake -n with the SLURM profile, no SLURM command
#                  called and no USER needed
#   slurm_run      the SLURM profile against stand-in sbatch, sacct, srun
#                  and sacctmgr commands that run each job here: the
#                  config's resources and threads, the partition and account
#                  reach sbatch, states are
#                  polled every second or so, USER may be unset
#   local_split    local_run with split: true for every chromosome and
#                  program: a plan, one part per chunk and a join each, the
#                  outputs of direct whole runs, no part or plan left, and
#                  nothing to do on a second run
#   slurm_split    slurm_run with split: true: one sbatch job per plan,
#                  part and join, each with its step's resources
set -u

if [ $# -ne 6 ]; then
    echo "usage: $0 CASE WORKFLOW_DIR DASTREL QUORVEL EXAMPLE_DIR BGEN_READ" >&2
    exit 2
fi
case_name=$1
wf=$2
dastrel=$3
quorvel=$4
example=$5
bgen_read=$6

command -v snakemake > /dev/null ||
    { echo "FAIL: snakemake is not installed (scripts/install-deps.sh snakemake installs it)"; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/workflow.XXXXXX") || exit 2
cleanup() {
    # Jobs that the stand-in sbatch started and that may outlive a failed run.
    if [ -d "$tmp/slurm" ]; then
        for f in "$tmp"/slurm/pid.*; do
            [ -f "$f" ] && kill "$(cat "$f")" 2> /dev/null
        done
        sleep 0.2
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
# Snakemake keeps a cache in the home directory otherwise.
export XDG_CACHE_HOME=$tmp/cache

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# Inputs: chromosome 20 reads example/ itself, 20b copies of it with a
# haploid list, a scaffold and one more quorvel option.
in=$tmp/in
mkdir "$in"
cp "$example"/*.gz "$in/"
mapfile -t hap_chunks < <(sed "s|^|$example/|" "$example/chunks.list")
mapfile -t vcf_chunks < <(sed "s|^|$example/|" "$example/chunks_vcf.list")
mapfile -t hap_chunks_b < <(sed "s|^|$in/|" "$example/chunks.list")
mapfile -t vcf_chunks_b < <(sed "s|^|$in/|" "$example/chunks_vcf.list")
zcat "$example/sitemap.vcf.gz" | grep -m1 '^#CHROM' | cut -f10- | tr '\t' '\n' | awk 'NR % 2 == 0' > "$in/scaffold.txt"
head -3 "$in/scaffold.txt" > "$in/haploid.txt"

yaml_list() {
    local x
    for x in "$@"; do printf '        - %s\n' "$x"; done
}

# The resources that the config gives each program's jobs, and the steps of
# split runs; quorvel's parts are left to take quorvel's.
quorvel_mem=3000 quorvel_runtime=45 dastrel_mem=1500 dastrel_runtime=40
quorvel_plan_mem=1100 quorvel_plan_runtime=11 quorvel_join_mem=1200 quorvel_join_runtime=12
quorvel_part_mem=$quorvel_mem quorvel_part_runtime=$quorvel_runtime
dastrel_plan_mem=1300 dastrel_plan_runtime=13 dastrel_part_mem=1400 dastrel_part_runtime=14
dastrel_join_mem=1600 dastrel_join_runtime=16

# "      split: true" has every chromosome and program of write_config's
# configs run split.
split_line=

# config.yaml for chromosomes 20 and 20b, or with "only20" for 20 alone;
# THREADS (default 2) for each job. 20 asks for every output, 20b for
# quorvel's text files and VCF and dastrel's VCF alone.
write_config() {
    local only20=${1:-} threads=${2:-2}
    cat << EOF
programs:
  quorvel: $quorvel
  dastrel: $dastrel
threads: $threads
resources:
  quorvel: {mem_mb: $quorvel_mem, runtime: $quorvel_runtime}
  dastrel: {mem_mb: $dastrel_mem, runtime: $dastrel_runtime}
  quorvel_plan: {mem_mb: $quorvel_plan_mem, runtime: $quorvel_plan_runtime}
  quorvel_join: {mem_mb: $quorvel_join_mem, runtime: $quorvel_join_runtime}
  dastrel_plan: {mem_mb: $dastrel_plan_mem, runtime: $dastrel_plan_runtime}
  dastrel_part: {mem_mb: $dastrel_part_mem, runtime: $dastrel_part_runtime}
  dastrel_join: {mem_mb: $dastrel_join_mem, runtime: $dastrel_join_runtime}
chromosomes:
  "20":
    quorvel:
      likelihoods: $example/likelihoods.vcf.gz
      chunks:
$(yaml_list "${vcf_chunks[@]}")
      vcf: bcf
      bgen: true
      report: true
$split_line
    dastrel:
      sitemap: $example/sitemap.vcf.gz
      chunks:
$(yaml_list "${hap_chunks[@]}")
      vcf: vcf.gz
      bgen: true
      report: true
$split_line
EOF
    [ "$only20" = only20 ] && return
    cat << EOF
  20b:
    quorvel:
      likelihoods: $in/likelihoods.vcf.gz
      chunks:
$(yaml_list "${vcf_chunks_b[@]}")
      haploid: $in/haploid.txt
      extra: "--threshold 0.9"
      vcf: vcf.gz
$split_line
    dastrel:
      sitemap: $in/sitemap.vcf.gz
      chunks:
$(yaml_list "${hap_chunks_b[@]}")
      scaffold: $in/scaffold.txt
      text: false
      vcf: vcf.gz
$split_line
EOF
}

# The programs run by hand on what the config gives chromosomes 20 and 20b,
# from direct/ so that their messages name the same relative outputs.
direct_runs() {
    mkdir -p "$tmp/direct/results/20" "$tmp/direct/results/20b"
    (
        cd "$tmp/direct" || exit 1
        "$quorvel" --likelihoods "$example/likelihoods.vcf.gz" --posteriors "${vcf_chunks[@]}" \
            --output results/20/quorvel --output-vcf results/20/quorvel.bcf --output-bgen results/20/quorvel.bgen \
            --report results/20/quorvel.report.tsv --threads 2 > results/20/quorvel.log 2>&1
        "$dastrel" --vcf "$example/sitemap.vcf.gz" --chunks "${hap_chunks[@]}" \
            --output results/20/dastrel.hap.gz results/20/dastrel.sample --output-vcf results/20/dastrel.vcf.gz \
            --output-bgen results/20/dastrel.bgen --report results/20/dastrel.report.tsv \
            --threads 2 > results/20/dastrel.log 2>&1
        "$quorvel" --likelihoods "$in/likelihoods.vcf.gz" --posteriors "${vcf_chunks_b[@]}" \
            --output results/20b/quorvel --output-vcf results/20b/quorvel.vcf.gz --haploid "$in/haploid.txt" \
            --threads 2 --threshold 0.9 > results/20b/quorvel.log 2>&1
        "$dastrel" --vcf "$in/sitemap.vcf.gz" --chunks "${hap_chunks_b[@]}" \
            --output-vcf results/20b/dastrel.vcf.gz --scaffold "$in/scaffold.txt" \
            --threads 2 > results/20b/dastrel.log 2>&1
    ) || { fail "direct runs of the programs failed"; return 1; }
}

# What each chromosome's results/ holds, in ls order.
declare -A outputs=(
    [20]="dastrel.bgen dastrel.bgen.bgi dastrel.hap.gz dastrel.log dastrel.report.tsv dastrel.sample dastrel.vcf.gz dastrel.vcf.gz.csi quorvel.bcf quorvel.bcf.csi quorvel.bgen quorvel.bgen.bgi quorvel.gen.gz quorvel.gen.sample quorvel.hap.gz quorvel.hap.sample quorvel.log quorvel.report.tsv quorvel.sample"
    [20b]="dastrel.log dastrel.vcf.gz dastrel.vcf.gz.csi quorvel.gen.gz quorvel.gen.sample quorvel.hap.gz quorvel.hap.sample quorvel.log quorvel.vcf.gz quorvel.vcf.gz.csi"
)

listing() { (cd "$1" 2> /dev/null && ls -A | tr '\n' ' ' | sed 's/ $//'); }
# A file's content as two runs can compare it: the records of a VCF or BCF
# (its header names the command and date), the text of a .gz, the rows of
# a BGEN index (its metadata holds the file's time), else the bytes.
text() {
    case $1 in
    *.bcf | *.vcf.gz) bcftools view -H "$1" ;;
    *.csi) bcftools index -s "${1%.csi}" ;;
    *.gz) zcat "$1" ;;
    *.bgi) sqlite3 "$1" 'SELECT * FROM Variant' ;;
    *) cat "$1" ;;
    esac
}

# The same for the outputs of a split run, whose BGEN and indexes are joined
# from parts: the BGEN's variant blocks byte for byte (all that follows the
# header and sample blocks) and the whole file as bgen_read reads it; a
# CSI's records found by a region query too.
split_text() {
    case $1 in
    *.bgen)
        local offset
        offset=$(od -An -tu4 -N4 "$1" | tr -d ' ')
        tail -c +$((offset + 5)) "$1" && "$bgen_read" "$1"
        ;;
    *.csi)
        # The joined index must find the records across the parts' seams
        # (about positions 153000 and 187800).
        local vcf=${1%.csi} contig
        contig=$(bcftools index -s "$vcf" | cut -f1 | head -1) &&
            bcftools index -s "$vcf" && bcftools view -H -r "$contig:150000-190000" "$vcf"
        ;;
    *) text "$1" ;;
    esac
}

# What results/<chrom>/ of a split run holds, in ls order: the outputs, and
# in place of each program's log those of its plan, parts and join.
split_listing() {
    local chrom=$1 f k
    for f in ${outputs[$chrom]}; do
        if [[ $f == *.log ]]; then
            echo "${f%.log}.plan.log"
            for ((k = 1; k <= ${#hap_chunks[@]}; k++)); do echo "${f%.log}.part$k.log"; done
            echo "${f%.log}.join.log"
        else
            echo "$f"
        fi
    done | sort | tr '\n' ' ' | sed 's/ $//'
}

# results/<chrom>/ of a workflow run holds the outputs of the direct runs,
# the .gz ones identical once decompressed, and their logs unless the
# workflow gave other threads (LOGS "nologs") or ran split ("split").
compare_with_direct() {
    local run=$1 what=$2 logs=$3 chrom f
    shift 3
    for chrom in "$@"; do
        local got=$run/results/$chrom want=$tmp/direct/results/$chrom expected=${outputs[$chrom]} as=text
        [ "$logs" = split ] && expected=$(split_listing "$chrom") as=split_text
        [ "$(listing "$got")" = "$expected" ] || { fail "$what: results/$chrom holds: $(listing "$got")"; continue; }
        for f in ${outputs[$chrom]}; do
            [ "$logs" != logs ] && [[ $f == *.log ]] && continue
            # (Through files, so that a reader that fails is seen.)
            $as "$want/$f" > "$tmp/want.text" && $as "$got/$f" > "$tmp/got.text" ||
                { fail "$what: results/$chrom/$f cannot be read"; continue; }
            cmp -s "$tmp/want.text" "$tmp/got.text" || fail "$what: results/$chrom/$f differs from the direct run's"
        done
    done
}

# Snakemake's "Job stats" table in OUT holds the jobs of a split run of
# CHROMS, by rule: per chromosome and program a plan, a part per chunk and a
# join; and all of them ran.
check_split_jobs() {
    local out=$1 chrom prog got want
    shift
    got=$(sed -n '/^Job stats:/,/^total/p' "$out" | awk 'NR > 3 && $1 != "total" { print $1, $2 }' | LC_ALL=C sort)
    want=$({
        echo all 1
        for chrom in "$@"; do
            for prog in quorvel dastrel; do
                printf '%s %s\n' "${prog}_${chrom}_plan" 1 "${prog}_${chrom}_part" ${#hap_chunks[@]} "${prog}_${chrom}_join" 1
            done
        done
    } | LC_ALL=C sort)
    [ "$got" = "$want" ] || fail "the split run's jobs by rule: $(tr '\n' ',' <<< "$got")"
    local jobs=$((1 + $# * 2 * (${#hap_chunks[@]} + 2)))
    grep -q "^$jobs of $jobs steps (100%) done\$" "$out" || fail "not all $jobs jobs done: $(grep 'steps (' "$out" | tail -1)"
}

# What the config gives RULE's jobs: mem_mb or runtime.
resource() {
    local v=${1}_$2
    [ "$2" = mem_mb ] && v=${1}_mem
    echo "${!v}"
}

run_snakemake() {
    local run=$1
    shift
    mkdir -p "$run"
    write_config > "$run/config.yaml"
    snakemake -s "$wf/Snakefile" --configfile "$run/config.yaml" -d "$run" "$@" > "$run.out" 2>&1
}

# Stand-ins for the SLURM commands that Snakemake's --slurm mode calls:
# sbatch runs the job's command here in the background and notes its end
# state, sacct reports it, srun runs its command. $s/sbatch.calls lists
# the sbatch calls.
fake_slurm() {
    s=$tmp/slurm
    mkdir -p "$s" "$tmp/bin"
    cat > "$tmp/bin/sbatch" << EOF
#!/usr/bin/env bash
echo "\$*" >> "$s/sbatch.calls"
id=\$((\$(ls "$s" | grep -c '^state\.') + 100))
echo RUNNING > "$s/state.\$id"
log=/dev/null wrap= prev=
for a in "\$@"; do
    case \$a in --wrap=*) wrap=\${a#--wrap=} ;; esac
    [ "\$prev" = -o ] && log=\${a//%j/\$id}
    prev=\$a
done
(
    SLURM_JOB_ID=\$id bash -c "\$wrap" > "\$log" 2>&1
    status=\$?
    echo "\$(date +%s) \$id" >> "$s/ends"
    [ \$status = 0 ] && echo COMPLETED > "$s/state.\$id" || echo FAILED > "$s/state.\$id"
) < /dev/null > /dev/null 2>&1 &
echo \$! > "$s/pid.\$id"
echo "Submitted batch job \$id"
EOF
    cat > "$tmp/bin/sacct" << EOF
#!/usr/bin/env bash
id=\${@: -1}
state=\$(cat "$s/state.\$id")
echo "\$(date +%s) \$id \$state" >> "$s/sacct.calls"
echo "\$id|\$state"
EOF
    printf '#!/bin/sh\necho testacct\n' > "$tmp/bin/sacctmgr"
    printf '#!/usr/bin/env bash\nwhile [ "${1#-}" != "$1" ]; do shift; done\nexec "$@"\n' > "$tmp/bin/srun"
    chmod +x "$tmp/bin"/*
}

# snakemake with the SLURM profile, as the README runs it, less USER. One
# chromosome, since each job starts Snakemake twice more, which takes a
# while on two cores; one thread, not the default (a job gets no more
# threads than the machine has cores, so not more either).
slurm_snakemake() {
    local run=$1
    mkdir -p "$run"
    write_config only20 1 > "$run/config.yaml"
    env -u USER PATH="$tmp/bin:$PATH" snakemake -s "$wf/Snakefile" --configfile "$run/config.yaml" -d "$run" \
        --profile "$wf/profiles/slurm" --default-resources slurm_partition=testpart slurm_account=testacct \
        > "$run.out" 2>&1 || { cat "$run.out"; return 1; }
}

# RULE's COUNT sbatch calls were given the partition, the account, the
# resources that the config gives ENTRY and one CPU.
check_sbatch() {
    local rule=$1 entry=$2 count=$3 call arg n
    n=$(grep -cF -- "-J snakejob_${rule}_" "$s/sbatch.calls")
    [ "$n" = "$count" ] || fail "$rule: $n sbatch calls, not $count"
    while read -r call; do
        for arg in '-A testacct' '-p testpart' "-t $(resource "$entry" runtime)" \
            "--mem $(resource "$entry" mem_mb)" "--cpus-per-task=1"; do
            [[ " $call " == *" $arg "* ]] || fail "$rule: sbatch not given $arg: ${call%%--wrap=*}"
        done
    done < <(grep -F -- "-J snakejob_${rule}_" "$s/sbatch.calls")
}

# Snakemake turns a rate above 1 into one status round per 33 s: how long
# it took to see that a job had ended.
check_status_latency() {
    local late
    late=$(awk 'FILENAME ~ /ends$/ { end[$2] = $1; next }
                $3 != "RUNNING" && !($2 in seen) { seen[$2] = 1; if ($1 - end[$2] > max) max = $1 - end[$2] }
                END { print max + 0 }' "$s/ends" "$s/sacct.calls")
    [ "$late" -le 10 ] || fail "Snakemake saw a job's end $late s late"
}

case $case_name in
local_run)
    run=$tmp/run
    run_snakemake "$run" --cores 2 || { cat "$run.out"; fail "snakemake --cores 2 failed"; }
    direct_runs && compare_with_direct "$run" "local run" logs 20 20b
    # The options of 20b must change the outputs, or the comparison above
    # would not show that they were passed on.
    d=$tmp/direct/results
    # (They concern quorvel's genotype file alone.)
    [ -s "$d/20b/quorvel.gen.gz" ] && cmp -s <(zcat "$d/20/quorvel.gen.gz") <(zcat "$d/20b/quorvel.gen.gz") &&
        fail "--haploid and --threshold change nothing here: choose other values"
    [ -s "$d/20b/dastrel.vcf.gz" ] && cmp -s <(text "$d/20/dastrel.vcf.gz") <(text "$d/20b/dastrel.vcf.gz") &&
        fail "--scaffold changes nothing here: choose other samples"
    grep -q '^Threads:	2$' "$run/results/20/quorvel.log" || fail "quorvel was not given --threads 2"
    ;;

failed_job)
    # quorvel finds a likelihoods line with one sample column too many, and
    # dastrel a cut-off chunk, before writing anything; either job must fail
    # and leave only its log.
    bad=$tmp/bad
    mkdir "$bad"
    zcat "$example/likelihoods.vcf.gz" | awk 'BEGIN { OFS = "\t" } !/^#/ && ++n == 150 { $0 = $0 "\t" $NF } { print }' \
        > "$bad/likelihoods.vcf"
    head -c 1000 "${hap_chunks[1]}" > "$bad/cut.hap.gz"
    run=$tmp/run
    mkdir -p "$run"
    cat > "$run/config.yaml" << EOF
programs:
  quorvel: $quorvel
  dastrel: $dastrel
chromosomes:
  good:
    quorvel:
      likelihoods: $example/likelihoods.vcf.gz
      chunks:
$(yaml_list "${vcf_chunks[@]}")
  bad:
    quorvel:
      likelihoods: $bad/likelihoods.vcf
      chunks:
$(yaml_list "${vcf_chunks[@]}")
      vcf: bcf
      bgen: true
      report: true
    dastrel:
      sitemap: $example/sitemap.vcf.gz
      chunks:
$(yaml_list "${hap_chunks[0]}" "$bad/cut.hap.gz" "${hap_chunks[2]}")
EOF
    if snakemake -s "$wf/Snakefile" --configfile "$run/config.yaml" -d "$run" --cores 2 --keep-going > "$run.out" 2>&1; then
        fail "snakemake ended with status 0 although two joins failed"
    fi
    [ "$(listing "$run/results/bad")" = "dastrel.log quorvel.log" ] ||
        fail "failed jobs left behind: $(listing "$run/results/bad")"
    grep -q '^Likelihoods VCF .* sample columns' "$run/results/bad/quorvel.log" || fail "quorvel's log lacks its message"
    grep -q '^Damaged compressed file ' "$run/results/bad/dastrel.log" || fail "dastrel's log lacks its message"
    [ "$(listing "$run/results/good")" = "quorvel.gen.gz quorvel.gen.sample quorvel.hap.gz quorvel.hap.sample quorvel.log" ] ||
        fail "the good chromosome was not joined: $(listing "$run/results/good")"
    ;;

slurm_dry_run)
    # SLURM commands that only note that they were called.
    mkdir -p "$tmp/bin"
    for c in sbatch srun sacct sacctmgr sinfo scontrol; do
        printf '#!/bin/sh\necho %s >> "%s/called"\nexit 1\n' "$c" "$tmp" > "$tmp/bin/$c"
        chmod +x "$tmp/bin/$c"
    done
    run=$tmp/run
    mkdir -p "$run"
    write_config > "$run/config.yaml"
    if ! env -u USER PATH="$tmp/bin:$PATH" snakemake -n -s "$wf/Snakefile" --configfile "$run/config.yaml" -d "$run" \
        --profile "$wf/profiles/slurm" > "$run.out" 2>&1; then
        cat "$run.out"
        fail "dry run with the SLURM profile failed"
    fi
    [ -f "$tmp/called" ] && fail "the dry run called: $(sort -u "$tmp/called" | tr '\n' ' ')"
    [ -d "$run/results" ] && fail "the dry run made results/"
    # Four jobs, one per chromosome and program, with the config's
    # resources.
    for rule in quorvel dastrel; do
        for chrom in 20 20b; do
            mem=$(resource $rule mem_mb) runtime=$(resource $rule runtime)
            grep -A9 "^rule ${rule}_$chrom:" "$run.out" | grep -q "resources: .*mem_mb=$mem,.* runtime=$runtime\$" ||
                fail "the dry run plans no ${rule}_$chrom job with mem_mb=$mem and runtime=$runtime"
        done
    done
    ;;

slurm_run)
    fake_slurm
    run=$tmp/run
    slurm_snakemake "$run" || fail "the run with the SLURM profile failed"
    direct_runs && compare_with_direct "$run" "SLURM run" nologs 20
    calls=$(wc -l < "$s/sbatch.calls" 2> /dev/null || echo 0)
    [ "$calls" = 2 ] || fail "$calls sbatch calls, not one per program"
    for rule in quorvel dastrel; do
        check_sbatch "${rule}_20" $rule 1
        grep -Eq "^Threads ?:	1\$" "$run/results/20/$rule.log" || fail "$rule was not given --threads 1"
    done
    check_status_latency
    ;;

local_split)
    split_line="      split: true"
    run=$tmp/run
    run_snakemake "$run" --cores 2 || { cat "$run.out"; fail "snakemake --cores 2 failed"; }
    check_split_jobs "$run.out" 20 20b
    direct_runs && compare_with_direct "$run" "split run" split 20 20b
    for f in "$run"/results/20/*.log; do
        grep -Eq '^Threads ?:	2$' "$f" || fail "${f##*/}: not given --threads 2"
    done
    # The parts that the joins removed must not make the jobs run again.
    snakemake -n -s "$wf/Snakefile" --configfile "$run/config.yaml" -d "$run" > "$run.again" 2>&1
    grep -q '^Nothing to be done' "$run.again" || { cat "$run.again"; fail "a second run would run jobs again"; }
    ;;

slurm_split)
    fake_slurm
    split_line="      split: true"
    run=$tmp/run
    slurm_snakemake "$run" || fail "the split run with the SLURM profile failed"
    check_split_jobs "$run.out" 20
    direct_runs && compare_with_direct "$run" "SLURM split run" split 20
    # An sbatch job per step and chunk, with the step's resources.
    calls=$(wc -l < "$s/sbatch.calls" 2> /dev/null || echo 0)
    [ "$calls" = $((2 * (${#hap_chunks[@]} + 2))) ] || fail "$calls sbatch calls, not one per plan, part and join"
    for rule in quorvel dastrel; do
        check_sbatch "${rule}_20_plan" ${rule}_plan 1
        check_sbatch "${rule}_20_part" ${rule}_part ${#hap_chunks[@]}
        check_sbatch "${rule}_20_join" ${rule}_join 1
    done
    check_status_latency
    ;;

*)
    echo "unknown case: $case_name" >&2
    exit 2
    ;;
esac

[ $failed -eq 0 ] && echo "workflow case $case_name passed"
exit $failed
