#!/usr/bin/env bash
# Runs the book bench with libxlsxwriter as its yardstick: installs libxlsxwriter-dev (Debian 12,
# as root) when it is missing, builds the bench and runs it. Nothing else of the project uses it.
set -euo pipefail
cd "$(dirname "$0")/.."
if ! dpkg-query -W -f='${Status}' libxlsxwriter-dev 2>/dev/null | grep -q "install ok installed"; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends libxlsxwriter-dev
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -UXLSXWRITER_LIBRARY -UXLSXWRITER_INCLUDE_DIR
cmake --build build -j2 --target bench_workbooks
build/bench/bench_workbooks "$@"
