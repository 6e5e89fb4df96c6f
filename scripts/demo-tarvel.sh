#!/usr/bin/env bash
# Installs what is missing, builds, and opens Tarvel reading the sample ASCII tape on the simulated reader
# at a realistic pace (300 frames per second). Extra arguments go to tarvel (e.g. --sim-rate 50).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# Before minutes of installing and building: without a display the window could not open anyway.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "demo-tarvel: no desktop display here; start this script from a desktop session" >&2
    echo "             (or take a picture without one: bash scripts/screenshot-tarvel.sh)" >&2
    exit 1
fi
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
build=${BUILD_DIR:-$here/build}
exec "$build/tape/app/tarvel" --simulate "$here/resources/tarvel/samples/ascii-letter.srt" --autoread "$@"
