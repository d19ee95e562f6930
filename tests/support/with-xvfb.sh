#!/usr/bin/env bash
# Runs a command on an X server of its own: Xvfb on a display number that the server picks itself
# (the first free one), the Qt programs on the xcb platform, and the server stopped afterwards.
#   with-xvfb.sh COMMAND [ARGUMENTS...]
set -uo pipefail

dir=$(mktemp -d)
xvfb=
cleanup() {
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null
        wait "$xvfb" 2>/dev/null
    fi
    rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM INT HUP

# -displayfd: the server takes a free display and writes its number once it accepts connections.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
    [ -s "$dir/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.1
done
number=$(head -n1 "$dir/display" 2>/dev/null)
if [ -z "$number" ]; then
    echo "with-xvfb.sh: Xvfb did not start" >&2
    cat "$dir/xvfb.log" >&2
    exit 1
fi

export DISPLAY=":$number"
export QT_QPA_PLATFORM=xcb
"$@"
