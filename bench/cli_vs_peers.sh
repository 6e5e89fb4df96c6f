#!/usr/bin/env bash
# The command-line companions' decode side by side with the tools users compare them with, on the same
# files: alternating runs, medians of the wall-clock times, peak resident memory from /usr/bin/time -v, and
# one line per row with the ratio ours/peer. Builds nothing: give the build folder (a Release build) as
# the first argument, default build-release, else build.
#
#   bash bench/cli_vs_peers.sh [BUILD] [RUNS]
#
# Inputs are made in a temporary folder (about 400 MB) and removed afterwards; TMPDIR chooses where.
# MEMORY_MIB (default 256) sets the size of the tape of the memory rows; 0 leaves those rows out. The
# processor time (user + system, also medians) is printed beside the wall-clock time: on a machine shared
# with other work it is the steadier of the two.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-}
if [ -z "$build" ]; then
    build=$here/build-release
    [ -x "$build/tape/cli/tarvel-cli" ] || build=$here/build
fi
runs=${2:-5}
tarvel=$build/tape/cli/tarvel-cli
zazozid=$build/card/cli/zazozid-cli
for tool in "$tarvel" "$zazozid"; do
    [ -x "$tool" ] || { echo "missing $tool (build it first)" >&2; exit 1; }
done
for tool in xxd iconv /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/cli_vs_peers.XXXXXX")
trap 'rm -rf "$work"' EXIT

mib=$((1 << 20))
echo "making the inputs in $work ..." >&2
head -c $((32 * mib)) /dev/urandom >"$work/tape32.raw"
# The endless writers end on a broken pipe once head has what it needs: not a failure.
{ base64 -w 76 /dev/urandom || true; } | head -c $((32 * mib)) >"$work/text32.txt"
# 100,000 cards punched from text through the built-in table.
{ LC_ALL=C tr -dc 'A-Z0-9 +*/=().,$-' </dev/urandom | fold -w 72 || true; } | head -n 100000 >"$work/deck.txt"
"$zazozid" decode --from text --to brt -o "$work/deck.brt" "$work/deck.txt"
memory_mib=${MEMORY_MIB:-256}
[ "$memory_mib" -gt 0 ] && head -c $((memory_mib * mib)) /dev/urandom >"$work/tapebig.raw"
printf 'A' >"$work/tape1.raw"

# Runs a command once: "WALL_MS PEAK_KIB CPU_MS" (its output goes to /dev/null, as the peer's does).
measure() {
    local t0 t1 rss cpu
    t0=$(date +%s%N)
    /usr/bin/time -v "$@" >/dev/null 2>"$work/time.txt"
    t1=$(date +%s%N)
    rss=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
    cpu=$(awk -F': ' '/User time|System time/ {s += $2} END {printf "%d", s * 1000}' "$work/time.txt")
    echo "$(((t1 - t0) / 1000000)) $rss $cpu"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# row "WORK" "GOAL" -- OURS... -- PEER...
row() {
    local name=$1 goal=$2
    shift 3
    local ours=() peer=()
    while [ "$1" != "--" ]; do ours+=("$1"); shift; done
    shift
    peer=("$@")
    : >"$work/ours.txt"
    : >"$work/peer.txt"
    for ((i = 0; i < runs; ++i)); do
        measure "${ours[@]}" >>"$work/ours.txt"
        measure "${peer[@]}" >>"$work/peer.txt"
    done
    local ot pt orss prss oc pc
    ot=$(cut -d' ' -f1 "$work/ours.txt" | median)
    pt=$(cut -d' ' -f1 "$work/peer.txt" | median)
    orss=$(cut -d' ' -f2 "$work/ours.txt" | median)
    prss=$(cut -d' ' -f2 "$work/peer.txt" | median)
    oc=$(cut -d' ' -f3 "$work/ours.txt" | median)
    pc=$(cut -d' ' -f3 "$work/peer.txt" | median)
    awk -v n="$name" -v ot="$ot" -v pt="$pt" -v orss="$orss" -v prss="$prss" -v oc="$oc" -v pc="$pc" \
        -v g="$goal" -v p="${peer[0]##*/}" \
        'BEGIN {printf "| %s | %.2f s (cpu %.2f s), %.0f MiB | %s %.2f s (cpu %.2f s), %.0f MiB | %.2f× (cpu %.2f×) | %s |\n",
                n, ot / 1000, oc / 1000, orss / 1024, p, pt / 1000, pc / 1000, prss / 1024,
                (pt > 0 ? ot / pt : 0), (pc > 0 ? oc / pc : 0), g}'
}

echo "| work | ours | peer on the same file | ratio | goal |"
echo "|---|---|---|---|---|"
row "tarvel-cli decode --from raw --to hex, 32 MiB" "≤ 1.0×" -- \
    "$tarvel" decode --from raw --to hex "$work/tape32.raw" -- xxd -g1 -c16 "$work/tape32.raw"
row "tarvel-cli decode --from raw --to srt, 32 MiB" "≤ 1.0×" -- \
    "$tarvel" decode --from raw --to srt "$work/tape32.raw" -- xxd -p "$work/tape32.raw"
row "tarvel-cli decode --to utf8, 32 MiB of ASCII text" "≤ 2.0×" -- \
    "$tarvel" decode --from raw --to utf8 "$work/text32.txt" -- iconv -f latin1 -t utf-8 "$work/text32.txt"
row "zazozid-cli decode --to hex, 100,000 cards" "≤ 1.0×" -- \
    "$zazozid" decode --to hex "$work/deck.brt" -- xxd "$work/deck.brt"
row "zazozid-cli decode --to utf8, 100,000 cards" "≤ 2.0×" -- \
    "$zazozid" decode --to utf8 "$work/deck.brt" -- iconv -f latin1 -t utf-8 "$work/deck.brt"

# Memory: the peak of a large tape above the peak of a one-frame tape, per frame.
[ "$memory_mib" -gt 0 ] || exit 0
for form in utf8 hex srt; do
    base=$(measure "$tarvel" decode --from raw --to $form "$work/tape1.raw" | cut -d' ' -f2)
    big=$(measure "$tarvel" decode --from raw --to $form "$work/tapebig.raw")
    read -r t r c <<<"$big"
    awk -v f=$form -v m="$memory_mib" -v b="$base" -v t="$t" -v r="$r" -v n=$((memory_mib * mib)) \
        'BEGIN {printf "| decode memory, --from raw --to %s, %d MiB tape | %.1f s, %.0f MiB peak (%.0f MiB for 1 frame) | | %.2f B/frame | ≤ 3 B/frame + output buffer |\n",
                f, m, t / 1000, r / 1024, b / 1024, (r - b) * 1024 / n}'
done
