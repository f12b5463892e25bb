#!/usr/bin/env bash
# Installs the build into a temporary prefix, compiles every installed header
# on its own against the installed package (the headers a plug-in gets are
# complete), builds the sample plug-in out of tree against it, and runs the
# installed demo with that plug-in in place of the installed one. Leaves
# nothing behind.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
work=$(mktemp -d "${TMPDIR:-/tmp}/tsv-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null

# One source per installed header, included twice, built as a plug-in would be.
headers=$work/headers
mkdir -p "$headers"
count=0
while IFS= read -r header; do
  count=$((count + 1))
  printf '#include "%s"\n#include "%s"\n' "$header" "$header" >"$headers/h$count.cpp"
done < <(cd "$prefix/include/tarsivel" && find . -name '*.h' | sed 's|^\./||' | sort)
[ "$count" -gt 0 ] || { echo "install_check: no headers installed" >&2; exit 1; }
cat >"$headers/CMakeLists.txt" <<'EOF_CMAKE'
cmake_minimum_required(VERSION 3.25)
project(TarsivelHeaders LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
find_package(Tarsivel 1.0 REQUIRED)
file(GLOB sources ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
add_library(headers OBJECT ${sources})
target_link_libraries(headers PRIVATE Tarsivel::plugin)
EOF_CMAKE
cmake -S "$headers" -B "$work/headers-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/headers-build" >/dev/null
cmake -S "$prefix/share/tarsivel/plugin-sample" -B "$work/sample" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/sample" >/dev/null
cp "$work/sample/sample.dll" "$prefix/share/tarsivel/resources/dialog/variable/Qt/plugins/sample/sample.dll"

export XDG_RUNTIME_DIR=$work
QT_QPA_PLATFORM=offscreen "$prefix/bin/tarsivel_demo" --expect true --screenshot "$work/demo.png" >/dev/null
echo "install_check: installed, compiled each of $count installed headers on its own, built the sample plug-in out of tree, ran the installed demo with it"
