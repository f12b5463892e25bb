#!/usr/bin/env bash
# The failure sweep over every point of every scenario: each run of the dialog
# with one failure injected, in its own process. BUILD_DIR picks the build (the
# sanitizer build finds leaks and memory errors too); arguments go to the
# runner, e.g.
#   BUILD_DIR=build-asan bash scripts/sweep.sh --kinds new,hostop --jobs 4
#   BUILD_DIR=build-asan bash scripts/sweep.sh --scenarios help-key-fails,fixed-point-teardown
# Exits non-zero when any point shows a fault; the faulty points' logs stay in
# $BUILD_DIR/sweep-logs and the summary in $BUILD_DIR/sweep-report.txt.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
# A build folder keeps its own settings (sanitizers or not).
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DTSV_SANITIZE="${TSV_SANITIZE:-OFF}" -DTSV_WERROR="${TSV_WERROR:-OFF}" >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target tsv_sweep
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$root/scripts/lsan.supp:print_suppressions=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
rm -rf "$build/sweep-logs"
exec "$build/bin/tsv_sweep" run --strict --logs "$build/sweep-logs" --report "$build/sweep-report.txt" "$@"
