#!/bin/sh
# Instructions per block under callgrind, for machines whose kernel has no
# hardware instruction counter (the profile driver prints its own figures
# where it has one). Every block is dumped to a file of its own; the
# percentiles are given as shares of the mean block.
#   bench/block-instructions.sh BUILD_DIR [all|default] [seconds] [block]
set -eu
build=${1:?build folder}
mode=${2:-all}
seconds=${3:-10}
block=${4:-64}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$dir/cg" --dump-line=no --dump-instr=no \
    "$build/bench/dravel_engine_profile" "$mode" "$seconds" "$block" blocks >/dev/null 2>&1
# Dump 1 holds the warm-up, the file without a number the end of the run.
for f in "$dir"/cg.*; do
    case "$f" in "$dir/cg.1") continue ;; esac
    sed -n 's/^totals: //p' "$f"
done | sort -n | awk -v block="$block" '
    { v[NR] = $1; sum += $1 }
    END {
        mean = sum / NR
        p50 = v[int(0.50 * NR) + 1]; p99 = v[int(0.99 * NR) + 1]
        over = 0; for (i = 1; i <= NR; ++i) if (v[i] > 1.25 * mean) ++over
        printf "block %d, %d blocks (callgrind): instructions mean %.0f (%.0f a sample); p50 %.3f, p99 %.3f, max %.3f of the mean; %.2f %% of blocks above 1.25\n",
            block, NR, mean, mean / block, p50 / mean, p99 / mean, v[NR] / mean, 100 * over / NR
    }'
