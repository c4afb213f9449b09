#!/usr/bin/env bash
# Installs, from Debian packages, whatever the build and the tests need and
# the machine lacks. Extra package names can be given as arguments.
set -euo pipefail

packages=(g++ cmake make pkg-config libboost-iostreams-dev zlib1g-dev libbz2-dev libhts-dev libgtest-dev libsqlite3-dev libxxhash-dev sqlite3 gzip bzip2 "$@")
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
