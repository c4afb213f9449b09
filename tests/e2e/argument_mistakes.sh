#!/usr/bin/env bash
# argument_mistakes.sh DASTREL QUORVEL
#
# The usual mistakes on a command line end the run before any file is
# opened or read: one line on standard output, repeated on standard
# error, exit status 1, nothing written, the inputs (in/) as they were. A threshold written in full is taken (the run then
# goes on to its first input, which is missing here). --help and --version
# still come first.
set -u
dastrel=$(realpath "$1")
quorvel=$(realpath "$2")

tmp=$(mktemp -d "${TMPDIR:-/tmp}/argument_mistakes.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
cd "$tmp"
failed=0
mkdir in
printf 'chunk\n' > in/c.hap
printf 'map\n' > in/m.vcf
printf 'S1\n' > in/s.sample
sum() { md5sum in/*; }
before=$(sum)

# program | arguments (split at spaces) | status | last line of standard output
while IFS='|' read -r program args status want; do
    [ -n "$program" ] || continue
    bin=$dastrel
    [ "$program" = quorvel ] && bin=$quorvel
    read -r -a argv <<< "$args"
    "$bin" "${argv[@]}" > out.txt 2> err.txt
    got=$?
    last=$(tail -n 1 out.txt)
    left=$(ls -A | grep -v '^out.txt$\|^err.txt$\|^in$')
    [ "$(sum)" = "$before" ] || left="$left (an input changed)"
    # A fault is repeated on standard error, alone there; --help and
    # --version print nothing there.
    want_err=$want
    [ "$status" = 0 ] && want_err=
    if [ "$got" != "$status" ] || [ "$last" != "$want" ] || [ "$(cat err.txt)" != "$want_err" ] || [ -n "$left" ]; then
        echo "FAIL: $program $args: status $got, last line [$last], stderr [$(cat err.txt)], left [$left]"
        echo "      expected status $status, last line [$want]"
        failed=1
    fi
    rm -f out.txt err.txt
done <<'CASES'
dastrel|--vcf m.vcf --chunks c.hap --output o.hap o.sample --treads 2|1|Unknown option [--treads]: see --help
dastrel|--vcf m.vcf --chunks c1.hap -t 2 c2.hap c3.hap --output o.hap o.sample|1|Unknown option [-t]: see --help
dastrel|--vcf m.vcf --chunks c.hap --output o.hap o.sample stray|1|Unexpected argument [stray]
dastrel|--vcf m.vcf extra.vcf --chunks c.hap --output o.hap o.sample|1|Unexpected argument [extra.vcf]
quorvel|--likelihoods l.vcf --posteriors c.vcf --output o --threshhold 0.9|1|Unknown option [--threshhold]: see --help
quorvel|--likelihoods l.vcf --posteriors c1.vcf -t 2 c2.vcf --output o|1|Unknown option [-t]: see --help
quorvel|--likelihoods l.vcf --posteriors c.vcf --output o --max-discordance 10%|1|Invalid --max-discordance value [10%]: a number from 0 to 1
dastrel|--vcf m.vcf --chunks c.hap --output o.hap o.sample --max-discordance 1.2|1|Invalid --max-discordance value [1.2]: a number from 0 to 1
dastrel|--vcf m.vcf --chunks c.hap --output o.hap o.sample --max-discordance 0.2|1|Cannot open file [m.vcf]
quorvel|--likelihoods l.vcf --posteriors c.vcf --output o --threshold 0,99|1|Invalid --threshold value [0,99]: a number from 0 to 1
quorvel|--likelihoods l.vcf --posteriors c.vcf --output o --threshold abc|1|Invalid --threshold value [abc]: a number from 0 to 1
quorvel|--likelihoods l.vcf --posteriors c.vcf --output o --threshold 1.5|1|Invalid --threshold value [1.5]: a number from 0 to 1
quorvel|--likelihoods l.vcf --posteriors c.vcf --output o --threshold -0.1|1|Invalid --threshold value [-0.1]: a number from 0 to 1
quorvel|--likelihoods l.vcf --posteriors c.vcf --output o --threshold 0.99x|1|Invalid --threshold value [0.99x]: a number from 0 to 1
quorvel|--likelihoods l.vcf --posteriors c.vcf --output o --threshold nan|1|Invalid --threshold value [nan]: a number from 0 to 1
quorvel|--likelihoods l.vcf --posteriors c.vcf --output o --threshold 0x1p-1|1|Invalid --threshold value [0x1p-1]: a number from 0 to 1
quorvel|--likelihoods l.vcf --posteriors c.vcf --output o --threshold 1e999|1|Invalid --threshold value [1e999]: a number from 0 to 1
quorvel|--likelihoods l.vcf --posteriors c.vcf --output o --threshold 1e-3|1|Cannot open file [l.vcf]
quorvel|--likelihoods l.vcf --posteriors c.vcf --output o --threshold 0.99|1|Cannot open file [l.vcf]
quorvel|--likelihoods l.vcf --posteriors c.vcf --output o --threshold 1|1|Cannot open file [l.vcf]
dastrel|--vcf in/m.vcf --chunks in/c.hap --output in/c.hap o.sample|1|Output file [in/c.hap] is also an input
dastrel|--vcf in/m.vcf --chunks in/c.hap --output o.hap ./in/m.vcf|1|Output file [./in/m.vcf] is also an input
quorvel|--likelihoods in/m.vcf --posteriors in/c.hap --output-vcf in/c.hap|1|Output file [in/c.hap] is also an input
dastrel|--vcf in/m.vcf --chunks in/c.hap ./in/c.hap --output o.hap o.sample|1|Chunk file [./in/c.hap] is given twice
quorvel|--likelihoods in/m.vcf --posteriors in/c.hap in/../in/c.hap --output o|1|Chunk file [in/../in/c.hap] is given twice
dastrel|--vcf in/m.vcf --chunks in/c.hap --output nodir/o.hap o.sample|1|Cannot write file [nodir/o.hap]: no such folder
quorvel|--likelihoods in/m.vcf --posteriors in/c.hap --output o --report nodir/r.tsv|1|Cannot write file [nodir/r.tsv]: no such folder
quorvel|--likelihoods l.vcf --posteriors c.vcf --output-bgen o.bgen --bgen-bits 0|1|Invalid --bgen-bits value [0]: a whole number from 1 to 32
quorvel|--likelihoods l.vcf --posteriors c.vcf --output-bgen o.bgen --bgen-bits 33|1|Invalid --bgen-bits value [33]: a whole number from 1 to 32
quorvel|--likelihoods l.vcf --posteriors c.vcf --output-bgen o.bgen --bgen-bits 4294967304|1|Invalid --bgen-bits value [4294967304]: a whole number from 1 to 32
dastrel|--vcf m.vcf --chunks c.hap --output-bgen o.bgen --bgen-bits 8.0|1|Invalid --bgen-bits value [8.0]: a whole number from 1 to 32
dastrel|--vcf m.vcf --chunks c.hap --output-bgen o.bgen --bgen-bits -8|1|Invalid --bgen-bits value [-8]: a whole number from 1 to 32
quorvel|--likelihoods l.vcf --posteriors c.vcf --output-bgen o.bgen --bgen-bits 32|1|Cannot open file [l.vcf]
dastrel|--vcf m.vcf --chunks c.hap --output-bgen o.bgen --bgen-bits 1|1|Cannot open file [m.vcf]
dastrel|--vcf in/m.vcf --chunks in/c.hap --output o.hap o.sample --output-bgen o.hap|1|Output file [o.hap] is named twice
dastrel|--vcf in/m.vcf --chunks in/c.hap --output o.sample s.sample --output-bgen o.bgen|1|Output file [o.sample] is named twice
quorvel|--likelihoods in/m.vcf --posteriors in/c.hap --output-vcf o.bcf --output-bgen o.bcf|1|Output file [o.bcf] is named twice
quorvel|--likelihoods in/m.vcf --posteriors in/c.hap --output-vcf o.bgen.bgi --output-bgen o.bgen|1|Output file [o.bgen.bgi] is named twice
quorvel|--likelihoods in/m.vcf --posteriors in/c.hap --output-bgen in/c.hap|1|Output file [in/c.hap] is also an input
dastrel|--vcf in/m.vcf --chunks in/c.hap --output-bgen in/s.bgen --scaffold in/s.sample|1|Output file [in/s.sample] is also an input
dastrel|--vcf in/m.vcf --chunks in/c.hap --output-bgen nodir/o.bgen|1|Cannot write file [nodir/o.bgen]: no such folder
dastrel|--treads 2 --help|0|  dastrel --vcf sitemap.vcf.gz --chunks chunk_1.hap.gz chunk_2.hap.gz --output-bgen joined.bgen
quorvel|--foo --version|0|quorvel 1.0.0
CASES

# Where standard output and standard error are one file, the fault shows once.
"$dastrel" --vcf m.vcf --chunks c.hap --output o.hap o.sample --treads 2 > both.txt 2>&1
[ "$(cat both.txt)" = "Unknown option [--treads]: see --help" ] || {
    echo "FAIL: with 2>&1 the fault shows as [$(cat both.txt)], expected once"
    failed=1
}
rm -f both.txt

[ $failed -eq 0 ] && echo "every mistake ends the run before any file is opened"
exit $failed
