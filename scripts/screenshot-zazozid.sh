#!/usr/bin/env bash
# Takes a picture of Zazozid's main window after the sample FORTRAN deck has been read on the simulated
# reader, on a virtual X display (no desktop needed).
#   bash scripts/screenshot-zazozid.sh [OUTPUT.png]      (default: zazozid-screenshot.png)
# SHOT_DECK picks another deck, SHOT_LANG another language (fr_FR.UTF-8), SHOT_DELAY the wait in seconds.
# The settings used are a private, empty store: your own settings are not touched.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-zazozid-screenshot.png}")
build=${BUILD_DIR:-$here/build}
deck=${SHOT_DECK:-$here/resources/zazozid/samples/primes.brt}

bash "$here/scripts/install-deps.sh" xvfb xauth imagemagick x11-utils
if [ -f "$build/build.ninja" ]; then
    cmake --build "$build" --target zazozid
else
    bash "$here/scripts/build.sh"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export LANG=${SHOT_LANG:-en_GB.UTF-8} LC_ALL=
export QT_QPA_PLATFORM=xcb
# 42 cards at 1200 cards per minute: about two seconds of reading once Read is pressed, then the
# reader's "hopper empty" message.
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$0" --simulate "$1" --sim-rate 1200 --autoread &
    pid=$!
    sleep "${SHOT_DELAY:-7}"
    import -window root "$2"
    # The picture shows the windows, not the empty screen around them.
    mogrify -trim +repage "$2"
    kill "$pid"
    wait "$pid" || true
' "$build/card/app/zazozid" "$deck" "$out"
echo "screenshot: $out"
