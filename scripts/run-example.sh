#!/usr/bin/env bash
# Installs what is missing, builds both programs, and joins the example
# dataset in example/ (20 samples, 300 sites, 3 chunks given out of order)
# with each of them. The outputs go to example/out/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build -j"$(nproc)" >/dev/null

mkdir -p example/out
cd example
"$root/build/dastrel/dastrel" --vcf sitemap.vcf.gz --chunks $(cat chunks.list) \
    --output out/dastrel.hap.gz out/dastrel.sample --output-vcf out/dastrel.bcf --output-bgen out/dastrel.bgen
"$root/build/quorvel/quorvel" --likelihoods likelihoods.vcf.gz --posteriors $(cat chunks_vcf.list) \
    --output out/quorvel --output-vcf out/quorvel.bcf --output-bgen out/quorvel.bgen
echo
echo "Outputs written to $root/example/out:"
ls -1 out | sed 's/^/  /'
