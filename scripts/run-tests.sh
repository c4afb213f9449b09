#!/usr/bin/env bash
# Installs what is missing, builds everything with its tests, and runs them:
# first the release build, then the same tests built with AddressSanitizer
# and UndefinedBehaviorSanitizer, where any sanitizer report fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

# The workflow and consumer tests run snakemake, plink2, bcftools and bolt
# (BOLT-LMM), the phasing and imputation tools shapeit4, beagle and minimac4,
# and scrm, which simulates the data they are given; the threads test
# bgzip (package tabix); the progress display test script (package bsdutils,
# of util-linux).
scripts/install-deps.sh snakemake plink2 tabix bcftools bolt-lmm bsdutils beagle minimac4 shapeit4 scrm
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
cmake --build build -j"$(nproc)"
(cd build && ctest --output-on-failure --no-tests=error -j"$(nproc)")

# Sanitized run. A report must never pass for an expected exit status of 1:
# ASan and LeakSanitizer end the process with 86, UBSan stops at its first
# report with 87, and run_case.sh also fails a case on any report it finds
# on standard error.
echo "Sanitized build (AddressSanitizer, UndefinedBehaviorSanitizer)"
export ASAN_OPTIONS=exitcode=86:detect_leaks=1:check_initialization_order=1:strict_init_order=1
export LSAN_OPTIONS=exitcode=86:suppressions=$PWD/tests/fuzz/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=halt_on_error=1:exitcode=87:print_stacktrace=1
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_TESTING=ON >/dev/null
cmake --build build-sanitize -j"$(nproc)"
cd build-sanitize
ctest --output-on-failure --no-tests=error -j"$(nproc)"
