#!/usr/bin/env bash
# Builds the descriptor fuzzer with clang in a build folder of its own, replays
# its corpus (fuzz/corpus), then fuzzes for a bounded time. New inputs go to a
# scratch corpus in the build folder; a crash leaves its input there too
# (fuzz-findings/), to be added to fuzz/corpus once mended.
#   FUZZ_BUILD_DIR  build folder (default build-fuzz)
#   FUZZ_SECONDS    how long to fuzz after the replay (default 60; 0 replays only)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-60}

missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -ne 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DTSV_SANITIZE=ON "${launcher[@]}" >/dev/null
cmake --build "$build" --target descriptor_fuzzer

fuzzer="$build/bin/descriptor_fuzzer"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

echo "fuzz: replaying the corpus"
"$fuzzer" "$root"/fuzz/corpus/*

if [ "$seconds" -gt 0 ]; then
  work="$build/fuzz-corpus"
  findings="$build/fuzz-findings"
  mkdir -p "$work" "$findings"
  echo "fuzz: fuzzing for ${seconds}s"
  # Long enough for a value past its bound of 32,767 characters.
  "$fuzzer" -max_total_time="$seconds" -max_len=40960 -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$work" "$root/fuzz/corpus"
fi
