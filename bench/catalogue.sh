#!/usr/bin/env bash
# tarvel-cli catalogue over an archive of COUNT small captures (default 10,000): the first run, which
# examines and draws every content, and a second run over the same folder, which examines none. Goals on
# the team's 2-core machine: 60 s for the first run, 5 s for the second. The whole command is timed, as a
# user runs it (wall-clock and processor time from /usr/bin/time).
#
#   bash bench/catalogue.sh [BUILD] [COUNT]
#
# The archive: capture texts of 100 to 400 frames (lines of English-like text with their blank leaders),
# one in ten a second read of another (one frame changed), one in twenty a copy, a few decks. Made in a
# temporary folder and removed afterwards; TMPDIR chooses where.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-}
if [ -z "$build" ]; then
    build=$here/build-release
    [ -x "$build/tape/cli/tarvel-cli" ] || build=$here/build
fi
count=${2:-10000}
tarvel=$build/tape/cli/tarvel-cli
[ -x "$tarvel" ] || { echo "missing $tarvel (build it first)" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "missing /usr/bin/time (scripts/install-deps.sh installs it)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/catalogue.XXXXXX")
trap 'rm -rf "$work"' EXIT

echo "making $count captures in $work ..." >&2
python3 - "$work/archive" "$count" "$here/resources/zazozid/samples" <<'PY'
import os, random, shutil, sys
root, count, samples = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rng = random.Random(37)
words = "the tape reader punched paper program loader museum archive frame channel leader code table".split()
made = []
for i in range(count):
    folder = os.path.join(root, "shelf%03d" % (i // 500))
    os.makedirs(folder, exist_ok=True)
    path = os.path.join(folder, "tape%05d.srt" % i)
    if made and i % 20 == 19:
        shutil.copyfile(rng.choice(made), path)
        continue
    if made and i % 10 == 9:
        frames = bytearray(open(made[-1] + ".frames", "rb").read())
        frames[len(frames) // 2] ^= 0x04
    else:
        n = rng.randint(100, 400)
        text = ""
        while len(text) < n:
            text += " ".join(rng.choice(words) for _ in range(rng.randint(3, 9))) + "\r\n"
        frames = bytearray(20) + text[:n].encode() + bytearray(20)
    with open(path + ".frames", "wb") as f:
        f.write(frames)
    with open(path, "w") as f:
        for k in range(0, len(frames), 16):
            f.write(" ".join("%02x" % b for b in frames[k:k + 16]) + "\n")
    made.append(path)
for p in made:
    os.remove(p + ".frames")
for k, name in enumerate(["hello.brt", "primes.brt"]):
    shutil.copyfile(os.path.join(samples, name), os.path.join(root, "deck%d.brt" % k))
PY

for run in first second; do
    /usr/bin/time -f "$run run: %e s wall, %U s user, %S s system, %M KB peak" \
        "$tarvel" catalogue "$work/archive" -o "$work/site" || true
done
