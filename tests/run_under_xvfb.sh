#!/usr/bin/env bash
# Runs a command under a private Xvfb display of its own. Xvfb picks a free
# display number itself (-displayfd), so tests running side by side, and
# other builds on the same machine, never race for one. The display goes
# when the command ends; the command's exit status is returned.
set -u
dir=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT

Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp 3>"$dir/display" 2>"$dir/log" &
xvfb=$!
for _ in $(seq 1 200); do
    [ -s "$dir/display" ] && break
    kill -0 "$xvfb" 2>/dev/null || break
    sleep 0.05
done
if [ ! -s "$dir/display" ]; then
    echo "run_under_xvfb: Xvfb did not start" >&2
    cat "$dir/log" >&2
    exit 1
fi
export DISPLAY=":$(head -n 1 "$dir/display")"
"$@"
