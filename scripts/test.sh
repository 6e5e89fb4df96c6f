#!/usr/bin/env bash
# The whole test suite from a fresh machine: install, build (any warning fails it), run every test. CI calls
# exactly this.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh" -DTV_WERROR=ON
build=${BUILD_DIR:-$here/build}
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 300
