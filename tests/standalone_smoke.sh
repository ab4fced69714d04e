#!/usr/bin/env bash
# Starts the standalone application under Xvfb with a private home folder,
# lets it run for a few seconds and quits it with SIGINT; it must exit 0.
set -u
app="$1"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

HOME="$home" xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$0" & pid=$!
    sleep 4
    if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; echo "exited early: $?"; exit 1; fi
    kill -INT "$pid"
    for i in $(seq 1 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$pid" 2>/dev/null; then echo "did not quit"; kill -9 "$pid"; exit 1; fi
    wait "$pid"
' "$app"
