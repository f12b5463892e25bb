#!/usr/bin/env bash
# Installs the build into a temporary prefix, compiles every installed header
# on its own against the installed package (the headers a plug-in gets are
# complete), links a plug-in that takes every function the installed headers
# declare (the package provides what they promise), builds the sample plug-in
# out of tree against it, and runs the installed demo with that plug-in in
# place of the installed one; then does the same with a plug-in that casts its
# container, plain and sanitized. Leaves nothing behind.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
work=$(mktemp -d "${TMPDIR:-/tmp}/tsv-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in share/tarsivel/MODEL.md include/tarsivel/variable/dialog/GetInterface.h; do
  [ -f "$prefix/$file" ] || { echo "install_check: $file is not installed" >&2; exit 1; }
done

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

# A plug-in that defines its entry point and takes the address of every other
# function that the installed headers declare without defining, found by
# clang's reading of them all, must link against the package with nothing left
# undefined: a declaration that neither the library exports nor an installed
# archive holds builds without a word and then keeps the plug-in from loading.
declared=$work/declared
mkdir -p "$declared"
cat "$headers"/h*.cpp >"$declared/headers.cpp"
cp "$root/scripts/declared_functions.cpp" "$declared/"
cat >"$declared/entry.cpp" <<'EOF_CPP'
#include "variable/dialog/GetInterface.h"
vq::qel::IRefCounted* GetInterface(const vq::qel::WChar*) { return nullptr; }
EOF_CPP
cat >"$declared/CMakeLists.txt" <<'EOF_CMAKE'
cmake_minimum_required(VERSION 3.25)
project(TarsivelDeclarations LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
find_package(Tarsivel 1.0 REQUIRED)
find_program(CLANGXX clang++ REQUIRED)
add_executable(declared_functions declared_functions.cpp)
add_library(headers OBJECT headers.cpp)
target_link_libraries(headers PRIVATE Tarsivel::plugin)
add_custom_command(OUTPUT declared.cpp
  COMMAND ${CLANGXX} -std=c++17 -fsyntax-only -Xclang -ast-dump=json
    "-I$<JOIN:$<TARGET_PROPERTY:headers,INCLUDE_DIRECTORIES>,;-I>"
    "-D$<JOIN:$<TARGET_PROPERTY:headers,COMPILE_DEFINITIONS>,;-D>"
    ${CMAKE_CURRENT_SOURCE_DIR}/headers.cpp > ast.json
  COMMAND declared_functions ${INCLUDE_DIR} < ast.json > declared.cpp
  COMMAND ${CMAKE_COMMAND} -E rm ast.json
  DEPENDS declared_functions headers.cpp COMMAND_EXPAND_LISTS VERBATIM)
add_library(declared MODULE entry.cpp declared.cpp)
target_link_libraries(declared PRIVATE Tarsivel::plugin)
target_link_options(declared PRIVATE LINKER:--no-undefined)
EOF_CMAKE
cmake -S "$declared" -B "$work/declared-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DINCLUDE_DIR="$prefix/include/tarsivel" >/dev/null
if ! out=$(cmake --build "$work/declared-build" 2>&1); then
  if grep "undefined reference" <<<"$out" >&2; then
    echo "install_check: an installed header declares a function that the installed package does not provide" >&2
  else
    echo "$out" >&2
    echo "install_check: could not gather or link the functions that the installed headers declare" >&2
  fi
  exit 1
fi
functions=$(grep -c '__asm__' "$work/declared-build/declared.cpp")
cmake -S "$prefix/share/tarsivel/plugin-sample" -B "$work/sample" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/sample" >/dev/null
cp "$work/sample/sample.dll" "$prefix/share/tarsivel/resources/dialog/variable/Qt/plugins/sample/sample.dll"

export XDG_RUNTIME_DIR=$work
QT_QPA_PLATFORM=offscreen "$prefix/bin/tarsivel_demo" --expect true --screenshot "$work/demo.png" >/dev/null

# A plug-in that casts its container (qobject_cast, dynamic_cast), built out of
# tree against the installed package, once as is and once with the
# undefined-behaviour sanitizer's vptr check; both must load in the installed
# demo and take part in the run that OK commits.
pages=$work/pages
mkdir -p "$pages"
cp "$root/tests/plugins/libs/demopages.cpp" "$pages/"
cat >"$pages/CMakeLists.txt" <<'EOF_CMAKE'
cmake_minimum_required(VERSION 3.25)
project(CastingPages LANGUAGES CXX)
set(CMAKE_CXX_STANDARD 17)
set(CMAKE_CXX_STANDARD_REQUIRED ON)
set(CMAKE_CXX_VISIBILITY_PRESET hidden)
set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
find_package(Tarsivel 1.0 REQUIRED)
add_library(pages MODULE demopages.cpp)
target_link_libraries(pages PRIVATE Tarsivel::plugin)
set_target_properties(pages PROPERTIES PREFIX "" SUFFIX ".dll" OUTPUT_NAME casts)
add_library(pages_ubsan MODULE demopages.cpp)
target_link_libraries(pages_ubsan PRIVATE Tarsivel::plugin)
target_compile_definitions(pages_ubsan PRIVATE TSV_DEMO_PAGES_TAG="ubsan")
target_compile_options(pages_ubsan PRIVATE -fsanitize=undefined -fno-sanitize-recover=all)
target_link_options(pages_ubsan PRIVATE -fsanitize=undefined)
set_target_properties(pages_ubsan PROPERTIES PREFIX "" SUFFIX ".dll" OUTPUT_NAME casts_ubsan)
EOF_CMAKE
cmake -S "$pages" -B "$work/pages-build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/pages-build" >/dev/null
plugins=$prefix/share/tarsivel/resources/dialog/variable/Qt/plugins
for lib in casts casts_ubsan; do
  mkdir -p "$plugins/$lib"
  cp "$work/pages-build/$lib.dll" "$plugins/$lib/"
  printf '<vdlg-plugin id="check.%s" lib="%s"><vdlg-iface iid="vq.variable.dialog.Page" class="Casts"/></vdlg-plugin>\n' \
    "$lib" "$lib" >"$plugins/$lib/plugin.xml"
done
out=$(QT_QPA_PLATFORM=offscreen "$prefix/bin/tarsivel_demo" --expect true --screenshot "$work/casts.png")
for tag in plain ubsan; do
  grep -q "+casts-$tag" <<<"$out" || { echo "install_check: the casting page ($tag) did not take part" >&2; exit 1; }
done
echo "install_check: installed, compiled each of $count installed headers on its own, linked the $functions functions they declare, built the sample plug-in and a casting plug-in (also with UBSan) out of tree, ran the installed demo with them"
