#!/usr/bin/env bash
# tarvel-cli compare and merge on reads of a 16 MiB tape damaged as a worn tape reads: each bit flipped with
# probability 1e-3 (about 0.8 % of the frames), a few frames dropped and added. The whole command is timed,
# as a user runs it: median wall-clock and processor time of RUNS runs, and the peak resident memory from
# /usr/bin/time, to be read against the inputs' own size (32 MiB for compare, 48 MiB for merge).
#
#   bash bench/compare_merge.sh [BUILD] [RUNS]
#
# BUILD is a build folder (a Release build; default build-release, else build). Inputs are made in a
# temporary folder (about 100 MB) and removed afterwards; TMPDIR chooses where.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-}
if [ -z "$build" ]; then
    build=$here/build-release
    [ -x "$build/tape/cli/tarvel-cli" ] || build=$here/build
fi
runs=${2:-3}
tarvel=$build/tape/cli/tarvel-cli
[ -x "$tarvel" ] || { echo "missing $tarvel (build it first)" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "missing /usr/bin/time (scripts/install-deps.sh installs it)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/compare_merge.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "making the inputs in $work ..." >&2
python3 - "$work" <<'PY'
import os, random, sys
work = sys.argv[1]
size = 16 << 20
rng = random.Random(16)
truth = bytearray(rng.randbytes(size))
truth = truth.replace(b"\0", b"\1")  # no blank frames inside the tape: the leaders are only at the ends
open(os.path.join(work, "truth.raw"), "wb").write(b"\0" * 200 + truth + b"\0" * 200)
for r in range(3):
    read = bytearray(truth)
    bits = size * 8
    pos = 0
    while True:  # bit flips at 1e-3 per bit, spaced geometrically
        pos += int(rng.expovariate(1e-3)) + 1
        if pos >= bits:
            break
        read[pos // 8] ^= 1 << (pos % 8)
    for _ in range(50):  # drops and additions, isolated
        at = rng.randrange(1, len(read) - 1)
        if rng.random() < 0.5:
            del read[at]
        else:
            read.insert(at, rng.randrange(1, 256))
    lead = rng.randrange(100, 300)
    open(os.path.join(work, f"read{r + 1}.raw"), "wb").write(b"\0" * lead + bytes(read) + b"\0" * lead)
PY

# Median of the runs: wall-clock seconds, processor seconds, peak MiB.
measure() {
    local name=$1
    shift
    local rows=()
    for ((k = 0; k < runs; k++)); do
        /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null 2>"$work/err" || true
        rows+=("$(tail -n 1 "$work/time")")
    done
    printf '%s\n' "${rows[@]}" | sort -n | awk -v name="$name" -v n="$runs" '
        { wall[NR] = $1; cpu[NR] = $2 + $3; mem[NR] = $4 }
        END { m = int((n + 1) / 2); printf "%-8s %6.2f s (processor %.2f s), peak %.0f MiB\n", name, wall[m], cpu[m], mem[m] / 1024 }'
    tail -n 3 "$work/err" | sed 's/^/    /'
}
measure compare "$tarvel" compare "$work/read1.raw" "$work/read2.raw"
measure merge "$tarvel" merge "$work/read1.raw" "$work/read2.raw" "$work/read3.raw" -o "$work/best.raw"
# Each read's flips are independent, so a few frames are flipped in two reads of three: merge lists those
# places (exit 5) rather than guess; everywhere else the image must be the tape.
status=0
"$tarvel" merge "$work/read1.raw" "$work/read2.raw" "$work/read3.raw" -o "$work/best.raw" 2>"$work/err" || status=$?
places=$(grep -o 'no strict majority at [0-9]* places' "$work/err" | grep -o '[0-9]*' || echo 0)
if cmp -s <(tr -d '\0' <"$work/best.raw") <(tr -d '\0' <"$work/truth.raw"); then
    echo "merge: exit $status, the tape back byte for byte (leaders aside)"
else
    echo "merge: exit $status, ${places:-0} places without a majority listed; the image differs from the tape there"
fi
