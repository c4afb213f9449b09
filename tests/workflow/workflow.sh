#!/usr/bin/env bash
# Runs the Snakemake workflow of workflow/ on the example dataset presented
# as two chromosomes, in a temporary directory, and checks it against direct
# runs of the programs.
#
#   workflow.sh CASE WORKFLOW_DIR DASTREL QUORVEL EXAMPLE_DIR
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
set -u

if [ $# -ne 5 ]; then
    echo "usage: $0 CASE WORKFLOW_DIR DASTREL QUORVEL EXAMPLE_DIR" >&2
    exit 2
fi
case_name=$1
wf=$2
dastrel=$3
quorvel=$4
example=$5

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

# The resources that the config gives each program's jobs.
quorvel_mem=3000 quorvel_runtime=45 dastrel_mem=1500 dastrel_runtime=40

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
chromosomes:
  "20":
    quorvel:
      likelihoods: $example/likelihoods.vcf.gz
      chunks:
$(yaml_list "${vcf_chunks[@]}")
      vcf: bcf
      bgen: true
      report: true
    dastrel:
      sitemap: $example/sitemap.vcf.gz
      chunks:
$(yaml_list "${hap_chunks[@]}")
      vcf: vcf.gz
      bgen: true
      report: true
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
    dastrel:
      sitemap: $in/sitemap.vcf.gz
      chunks:
$(yaml_list "${hap_chunks_b[@]}")
      scaffold: $in/scaffold.txt
      text: false
      vcf: vcf.gz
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

# results/<chrom>/ of a workflow run holds the outputs of the direct runs,
# the .gz ones identical once decompressed, and their logs unless the
# workflow gave other threads.
compare_with_direct() {
    local run=$1 what=$2 logs=$3 chrom f
    shift 3
    for chrom in "$@"; do
        local got=$run/results/$chrom want=$tmp/direct/results/$chrom
        [ "$(listing "$got")" = "${outputs[$chrom]}" ] || { fail "$what: results/$chrom holds: $(listing "$got")"; continue; }
        for f in ${outputs[$chrom]}; do
            [ "$logs" = nologs ] && [[ $f == *.log ]] && continue
            cmp -s <(text "$want/$f") <(text "$got/$f") || fail "$what: results/$chrom/$f differs from the direct run's"
        done
    done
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
    # Stand-ins for the SLURM commands that Snakemake's --slurm mode calls:
    # sbatch runs the job's command here in the background and notes its
    # end state, sacct reports it, srun runs its command.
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
    # One chromosome, since each job starts Snakemake twice more, which
    # takes a while on two cores; one thread, not the default (a job gets
    # no more threads than the machine has cores, so not more either).
    run=$tmp/run
    mkdir -p "$run"
    write_config only20 1 > "$run/config.yaml"
    # As the README runs it, less USER.
    if ! env -u USER PATH="$tmp/bin:$PATH" snakemake -s "$wf/Snakefile" --configfile "$run/config.yaml" -d "$run" \
        --profile "$wf/profiles/slurm" --default-resources slurm_partition=testpart slurm_account=testacct \
        > "$run.out" 2>&1; then
        cat "$run.out"
        fail "the run with the SLURM profile failed"
    fi
    direct_runs && compare_with_direct "$run" "SLURM run" nologs 20
    calls=$(wc -l < "$s/sbatch.calls" 2> /dev/null || echo 0)
    [ "$calls" = 2 ] || fail "$calls sbatch calls, not one per program"
    for rule in quorvel dastrel; do
        call=$(grep -F -- "-J snakejob_${rule}_" "$s/sbatch.calls")
        threads=1
        for arg in '-A testacct' '-p testpart' "-t $(resource $rule runtime)" \
            "--mem $(resource $rule mem_mb)" "--cpus-per-task=$threads"; do
            [[ " $call " == *" $arg "* ]] || fail "$rule: sbatch not given $arg: ${call%%--wrap=*}"
        done
        grep -Eq "^Threads ?:	$threads\$" "$run/results/20/$rule.log" || fail "$rule was not given --threads $threads"
    done
    # Snakemake turns a rate above 1 into one status round per 33 s.
    # How long Snakemake took to see that a job had ended.
    late=$(awk 'FILENAME ~ /ends$/ { end[$2] = $1; next }
                $3 != "RUNNING" && !($2 in seen) { seen[$2] = 1; if ($1 - end[$2] > max) max = $1 - end[$2] }
                END { print max + 0 }' "$s/ends" "$s/sacct.calls")
    [ "$late" -le 10 ] || fail "Snakemake saw a job's end $late s late"
    ;;

*)
    echo "unknown case: $case_name" >&2
    exit 2
    ;;
esac

[ $failed -eq 0 ] && echo "workflow case $case_name passed"
exit $failed
