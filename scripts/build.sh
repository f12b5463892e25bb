#!/usr/bin/env bash
# Configures and builds into ${BUILD_DIR:-build}. TSV_SANITIZE=ON builds with ASan and UBSan;
# TSV_WERROR=ON makes every warning an error. CC and CXX choose the compilers
# when a build folder is first configured (CC=clang CXX=clang++).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
cmake -S "$root" -B "$build" -G Ninja -DTSV_SANITIZE="${TSV_SANITIZE:-OFF}" -DTSV_WERROR="${TSV_WERROR:-OFF}" >/dev/null
cmake --build "$build" -j"$(nproc)"
