#!/usr/bin/env bash
# Renders a short stretch of the instrument and of its stems and reads every
# file back with sox: no warning, and the instrument's output within full
# scale. Runs in a private home folder (the processor seeds its presets).
set -eu
tool="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work"

HOME="$work" "$tool" "$work/out.wav" --world 3 --seed 7 --seconds 3 --block 256 --stems
for f in "$work"/out.wav "$work"/out.stem*.wav; do
    warnings=$(sox "$f" -n stat 2>&1 | grep -ci "warn" || true)
    if [ "$warnings" != 0 ]; then
        echo "sox warns about $f:"; sox "$f" -n stat; exit 1
    fi
done
[ "$(ls "$work"/out.stem*.wav | wc -l)" = 5 ] || { echo "missing stems"; exit 1; }

peak=$(sox "$work/out.wav" -n stat 2>&1 | awk '/Maximum amplitude/ {print $3}')
awk -v p="$peak" 'BEGIN { exit !(p > 0.001 && p <= 1.0) }' || { echo "output peak $peak outside (0.001, 1]"; exit 1; }
echo "ok: peak $peak"
