#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12 (run as root). Only missing
# packages are fetched.
set -euo pipefail

packages=(
    cmake g++ make ccache pkg-config
    qt6-base-dev qt6-translations-l10n
    firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils
    libzip-dev libpugixml-dev
    fonts-ipafont-gothic
)
if [ "${1:-}" = "--run" ]; then
    packages+=(xdg-utils)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
