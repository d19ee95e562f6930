#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts Tsubomi from the built program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh --run
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j2
if [ -x build/program/Tsubomi ]; then
    exec build/program/Tsubomi "$@"
else
    echo "Built the foundation; the Tsubomi program itself arrives with the login window."
fi
