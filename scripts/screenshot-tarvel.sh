#!/usr/bin/env bash
# Takes a picture of Tarvel's main window and console after a reading of the sample ASCII tape on the
# simulated reader, on a virtual 1280x800 X display (no desktop needed), as an operator with a small screen
# sees them.
#   bash scripts/screenshot-tarvel.sh [OUTPUT.png]      (default: tarvel-screenshot.png)
# SHOT_TAPE and SHOT_TABLE name another sample tape and code table (for example ita2-message.srt and
# ITA2.code); SHOT_LANG the language, QT_SCALE_FACTOR the scale.
# The settings used are a private copy: the defaults, with the blank-leader end on so that the reading
# stops by itself on the tape's trailing leader. Your own settings are not touched.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-tarvel-screenshot.png}")
build=${BUILD_DIR:-$here/build}

bash "$here/scripts/install-deps.sh" xvfb xauth imagemagick x11-utils
if [ -f "$build/build.ninja" ]; then
    cmake --build "$build" --target tarvel
else
    bash "$here/scripts/build.sh"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/config/tarvel" "$work/runtime"
chmod 700 "$work/runtime"
cat > "$work/config/tarvel/tarvel.conf" <<CONF
[General]
letest=1.4
combien=0
hexa=1
sens=1
CR=0
LF=1
ETX=0
EOT=0
ETB=0
EM=0
FS=0
GS=0
RS=0
US=0
b00=1
bff=0
Cnull=20
Cff=20
CONF
if [ -n "${SHOT_TABLE:-}" ]; then
    echo "defoCode=$here/resources/tarvel/$SHOT_TABLE" >> "$work/config/tarvel/tarvel.conf"
fi

export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime"
export LANG=${SHOT_LANG:-en_GB.UTF-8} LC_ALL=
export QT_QPA_PLATFORM=xcb
# The sample is about 540 frames: under 2 s at 300 frames per second, then the leader ends the reading.
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$0" --simulate "$1" --sim-rate 300 --autoread &
    pid=$!
    sleep "${SHOT_DELAY:-6}"
    import -window root "$2"
    # The picture shows the windows, not the empty screen around them.
    mogrify -trim +repage "$2"
    kill "$pid"
    wait "$pid" || true
' "$build/tape/app/tarvel" "$here/resources/tarvel/samples/${SHOT_TAPE:-ascii-letter.srt}" "$out"
echo "screenshot: $out"
