#!/usr/bin/env bash
# Installs the build into a temporary prefix, builds the sample plug-in out of
# tree against it, and runs the installed demo with that plug-in in place of
# the installed one. Leaves nothing behind.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
work=$(mktemp -d "${TMPDIR:-/tmp}/tsv-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >/dev/null
cmake -S "$prefix/share/tarsivel/plugin-sample" -B "$work/sample" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$work/sample" >/dev/null
cp "$work/sample/sample.dll" "$prefix/share/tarsivel/resources/dialog/variable/Qt/plugins/sample/sample.dll"

export XDG_RUNTIME_DIR=$work
QT_QPA_PLATFORM=offscreen "$prefix/bin/tarsivel_demo" --expect true --screenshot "$work/demo.png" >/dev/null
echo "install_check: installed, built the sample plug-in out of tree, ran the installed demo with it"
