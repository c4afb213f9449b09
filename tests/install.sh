#!/usr/bin/env bash
# Installs a build into a fresh prefix and runs the installed programs:
# install.sh CMAKE BUILD_DIR
set -u

if [ $# -ne 2 ]; then
    echo "usage: $0 CMAKE BUILD_DIR" >&2
    exit 2
fi
cmake=$1
build=$2

prefix=$(mktemp -d "${TMPDIR:-/tmp}/install.XXXXXX") || exit 2
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" > /dev/null || { echo "FAIL: cmake --install failed"; exit 1; }
failed=0
for program in dastrel quorvel; do
    if [ ! -x "$prefix/bin/$program" ]; then
        echo "FAIL: $prefix/bin/$program was not installed"
        failed=1
    elif ! "$prefix/bin/$program" --version | grep -qE "^$program [0-9]+\.[0-9]+\.[0-9]+\$"; then
        echo "FAIL: the installed $program does not run"
        failed=1
    fi
done
exit $failed
