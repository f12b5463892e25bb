#!/usr/bin/env bash
# Builds the library and runs the demo host on the sample configuration.
# With a display it shows the dialog; without one it runs offscreen, writes
# demo-dialog.png, presses OK and prints the committed configuration.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$root/build}
bash "$root/scripts/build.sh"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
fi
exec "$BUILD_DIR/bin/tarsivel_demo" \
  --model "$root/host/sample/sample.json" \
  --resources "$BUILD_DIR/resources" \
  --screenshot "$root/demo-dialog.png" "$@"
