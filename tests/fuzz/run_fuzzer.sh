#!/usr/bin/env bash
# Runs one fuzz program for a fixed number of inputs, starting from its
# committed seed corpus, which it never writes to: new inputs go to a
# scratch folder that is removed afterwards. An input that breaks the program
# is kept in the artifacts folder.
#   run_fuzzer.sh PROGRAM SEED_FOLDER RUNS MAX_LEN ARTIFACT_FOLDER
set -euo pipefail
program=$1 seeds=$2 runs=$3 max_len=$4 artifacts=$5

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$artifacts"

"$program" -runs="$runs" -seed=1 -max_len="$max_len" -timeout=60 -rss_limit_mb=4096 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$(basename "$program")-" \
    "$scratch" "$seeds"
