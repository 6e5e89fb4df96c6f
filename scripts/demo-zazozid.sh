#!/usr/bin/env bash
# Installs what is missing, builds, and opens Zazozid with the sample FORTRAN deck in the simulated
# reader's hopper, reading it at a realistic pace (600 cards per minute). Extra arguments go to zazozid
# (e.g. --sim-rate 120, or another deck with --simulate FILE).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# Before minutes of installing and building: without a display the window could not open anyway.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "demo-zazozid: no desktop display here; start this script from a desktop session" >&2
    echo "              (or take a picture without one: bash scripts/screenshot-zazozid.sh)" >&2
    exit 1
fi
bash "$here/scripts/install-deps.sh"
bash "$here/scripts/build.sh"
build=${BUILD_DIR:-$here/build}
exec "$build/card/app/zazozid" --simulate "$here/resources/zazozid/samples/primes.brt" --autoread "$@"
