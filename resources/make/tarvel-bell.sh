#!/usr/bin/env bash
# Makes the console's bell sound, resources/tarvel/BELL.mp3: a short two-partial chime with a quick attack and
# a fading tail. Needs sox and lame on the machine that runs it (not for building: the mp3 is committed).
#   apt-get install sox lame && bash resources/make/tarvel-bell.sh
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
sox -n -r 44100 -c 1 -b 16 "$tmp/bell.wav" synth 0.6 sine 1320 sine 2640 remix - fade q 0.005 0.6 0.55 gain -3
lame --quiet -b 64 "$tmp/bell.wav" "$here/resources/tarvel/BELL.mp3"
echo "wrote resources/tarvel/BELL.mp3 ($(stat -c %s "$here/resources/tarvel/BELL.mp3") bytes)"
