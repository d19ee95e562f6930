#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12 (run as root). Only missing
# packages are fetched.
#   (no option)  building and the tests: the tests check the books through LibreOffice Calc
#                (headless) and render them with poppler, and click and type into the grids on
#                Xvfb with xdotool
#   --run        building and running: the desktop's spreadsheet program that shows the books
set -euo pipefail

packages=(
    cmake g++ make ccache pkg-config
    qt6-base-dev qt6-translations-l10n
    firebird-dev libfbclient2 firebird3.0-server-core firebird3.0-utils
    libzip-dev libpugixml-dev
    fonts-ipafont-gothic
    # the menu entries' icons rendered in the usual sizes, and the check of the menu entries
    librsvg2-bin desktop-file-utils
)

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"
}

if [ "${1:-}" = "--run" ]; then
    packages+=(xdg-utils libreoffice-calc)
    # Suiren opens an interactive isql in the desktop's terminal.
    command -v x-terminal-emulator >/dev/null || packages+=(xterm)
else
    packages+=(poppler-utils)
    # The grid test that clicks and types runs on an X server of its own, driven by xdotool.
    packages+=(xvfb xdotool)
    # Either Calc serves the tests; the one without a user interface is the smaller.
    installed libreoffice-calc || packages+=(libreoffice-calc-nogui)
fi

missing=()
for p in "${packages[@]}"; do
    installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
