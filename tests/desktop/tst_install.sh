#!/usr/bin/env bash
# Installs the build under a temporary prefix and checks what a package of it would hold: the
# programs and their program folder under lib/tsubomi, the commands, valid menu entries and icons,
# and nothing that a run from the build folder left behind.
#   tst_install.sh BUILD_DIR
set -euo pipefail
build=$1
command -v desktop-file-validate >/dev/null || { echo "FAIL: desktop-file-validate is missing (tools/install-deps.sh installs it)"; exit 1; }
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
cmake --install "$build" --prefix "$root/usr" >/dev/null

fail=0
problem() { echo "FAIL: $*"; fail=1; }

lib=$root/usr/lib/tsubomi
for f in Tsubomi Hibana Suiren; do
    [ -x "$lib/$f" ] || problem "$f is not installed"
done
for f in OrgDB/TSUBOMI.FDB OrgDB/SampleDB/TSUBOMI.FDB; do
    [ -s "$lib/$f" ] || problem "$f is missing"
done
ls "$lib"/Template/*.xlsx >/dev/null 2>&1 || problem "no book templates"
for f in Tsubomi.ini mkfdb mktemplates; do
    [ ! -e "$lib/$f" ] || problem "$f must not be installed"
done
ls "$lib"/*.FDB "$lib"/*.log >/dev/null 2>&1 && problem "a run's files were installed"

for name in tsubomi hibana suiren; do
    entry=$root/usr/share/applications/$name.desktop
    [ -f "$entry" ] || { problem "$name.desktop is missing"; continue; }
    desktop-file-validate "$entry" || problem "$name.desktop is not valid"
    command=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
    [ -x "$root/usr/bin/$command" ] || problem "$name.desktop starts $command, which is not installed"
    icon=$(sed -n 's/^Icon=//p' "$entry")
    [ -f "$root/usr/share/icons/hicolor/scalable/apps/$icon.svg" ] || problem "no scalable icon $icon"
done
# The commands are links into the program folder, so that the programs find their folder.
for name in tsubomi hibana suiren; do
    [ -L "$root/usr/bin/$name" ] || problem "bin/$name is not a link"
done

[ $fail = 0 ] && echo "installation complete"
exit $fail
