#!/usr/bin/env bash
# Times the dialog as a host opens it, offscreen, on generated fixtures of N
# plug-ins and M control files: several fresh processes per cell, medians.
#   bash scripts/bench.sh                       cells 10x100, 50x1000, 200x5000; 5 runs each
#   bash scripts/bench.sh --reps 9 --cells 50x1000
#   bash scripts/bench.sh --smoke               the smallest cell once
# BENCH_DIR: fixtures, raw results and logs (default: a folder in the temp dir).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja >/dev/null
cmake --build "$build" -j"$(nproc)" --target tarsivel_bench >/dev/null
exec "$build/bin/tarsivel_bench" --work "${BENCH_DIR:-${TMPDIR:-/tmp}/tarsivel-bench}" "$@"
