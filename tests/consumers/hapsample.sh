#!/usr/bin/env bash
# Haplotype chunks made by bcftools convert --hapsample from the example's
# chunk VCFs, joined by dastrel: each chunk's PREFIX.samples, which dastrel's
# Inputs in the README name, is read, and every sample of the output holds
# its own genotypes. Against a site map of the same samples in another
# order, the same chunks are refused, naming the sample file; without sample
# files the order is trusted, and --chunk-samples checks it again.
#
#   hapsample.sh DASTREL EXAMPLE_DIR README
set -u

if [ $# -ne 3 ]; then
    echo "usage: $0 DASTREL EXAMPLE_DIR README" >&2
    exit 2
fi
dastrel=$1
example=$2
readme=$3
case $dastrel in /*) ;; *) dastrel=$PWD/$dastrel ;; esac
case $readme in /*) ;; *) readme=$PWD/$readme ;; esac

failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

command -v bcftools > /dev/null ||
    { echo "FAIL: bcftools is not installed (scripts/install-deps.sh bcftools installs it)"; exit 1; }

tmp=$(mktemp -d "${TMPDIR:-/tmp}/hapsample.XXXXXX") || exit 2
trap 'rm -rf "$tmp"' EXIT
cp "$example"/chunk_[123].vcf.gz "$example"/sitemap.vcf.gz "$tmp"/ || exit 2
cd "$tmp"

# The README names PREFIX.samples among the sample files dastrel reads.
grep -qF '`P.samples` (bcftools convert --hapsample)' "$readme" ||
    { echo "FAIL: the README names no P.samples of bcftools convert --hapsample"; exit 1; }
if ! ( for i in 1 2 3; do bcftools convert --hapsample chunk_$i chunk_$i.vcf.gz || exit 1; done
       "$dastrel" --vcf sitemap.vcf.gz --chunks chunk_1.hap.gz chunk_2.hap.gz chunk_3.hap.gz --output joined.hap.gz joined.sample
     ) > readme.out 2>&1; then
    cat readme.out
    echo "FAIL: the conversion and the join failed"
    exit 1
fi
for i in 1 2 3; do
    [ -s chunk_$i.samples ] || fail "bcftools wrote no chunk_$i.samples"
    grep -qxF "Checking the samples of [chunk_$i.hap.gz] in [chunk_$i.samples]" readme.out ||
        fail "dastrel did not check chunk_$i.samples"
done

# Every sample's genotype (its count of ALT alleles) at every written site
# is one that a chunk VCF gives that sample there, by name.
for i in 1 2 3; do bcftools query -f '[%POS %SAMPLE %GT\n]' chunk_$i.vcf.gz || exit 2; done > chunks.gt
labelled() {  # labelled HAP SAMPLE: sites written, or FAIL lines
    gzip -dc "$1" | awk -v names="$2" -v chunks=chunks.gt '
        BEGIN {
            while ((getline line < names) > 0) if (++n > 2) { split(line, f, " "); name[n - 2] = f[2] }
            while ((getline line < chunks) > 0) { split(line, f, " "); split(f[3], a, "|"); seen[f[1] " " f[2] " " a[1] + a[2]] = 1 }
        }
        {
            for (i = 1; i <= n - 2; i++)
                if (!((($3 " " name[i] " " ($(4 + 2 * i) + $(5 + 2 * i)))) in seen)) {
                    print "FAIL: position " $3 ": sample " name[i] " holds a genotype no chunk gives it"; bad++
                    if (bad > 3) exit
                }
            sites++
        }
        END { if (!bad) print sites }'
}
result=$(labelled joined.hap.gz joined.sample)
case $result in
    FAIL*) fail "the joined chunks: ${result#FAIL: }" ;;
    *) [ "$result" -gt 200 ] || fail "the joined chunks: $result sites written" ;;
esac

# The same samples in another order: refused before anything is written.
bcftools query -l sitemap.vcf.gz | tac > reversed.txt
bcftools view -S reversed.txt sitemap.vcf.gz -Oz -o reversed.vcf.gz || exit 2
"$dastrel" --vcf reversed.vcf.gz --chunks chunk_1.hap.gz chunk_2.hap.gz chunk_3.hap.gz --output r.hap.gz r.sample \
    > refused.out 2> refused.err
status=$?
[ $status -eq 1 ] || fail "reversed site map: exit status $status, expected 1"
grep -qF "Chunk [chunk_1.hap.gz]: its sample file [chunk_1.samples] names sample 1 [$(head -1 chunks.gt | cut -d' ' -f2)], the site map [reversed.vcf.gz] names [$(head -1 reversed.txt)] there" refused.err ||
    fail "reversed site map: $(head -1 refused.err)"
[ ! -e r.hap.gz ] && [ ! -e r.sample ] || fail "reversed site map: an output was written"

# Without the sample files the order is trusted: every sample mislabelled.
mkdir bare && mv chunk_1.samples chunk_2.samples chunk_3.samples bare/
"$dastrel" --vcf reversed.vcf.gz --chunks chunk_1.hap.gz chunk_2.hap.gz chunk_3.hap.gz --output t.hap.gz t.sample \
    > trusted.out 2>&1 || fail "without sample files: the run failed: $(tail -1 trusted.out)"
case $(labelled t.hap.gz t.sample) in
    FAIL*) ;;
    *) fail "without sample files: the labels against the reversed site map passed the genotype check" ;;
esac
# ... which --chunk-samples checks again.
"$dastrel" --vcf reversed.vcf.gz --chunks chunk_1.hap.gz chunk_2.hap.gz chunk_3.hap.gz --output u.hap.gz u.sample \
    --chunk-samples bare/chunk_1.samples > given.out 2> given.err
status=$?
[ $status -eq 1 ] && grep -qF "The sample file [bare/chunk_1.samples] of --chunk-samples names sample 1" given.err ||
    fail "--chunk-samples with the reversed site map: status $status, $(head -1 given.err)"

[ $failed -eq 0 ] && echo "bcftools --hapsample chunks joined with their samples checked"
exit $failed
