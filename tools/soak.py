#!/usr/bin/env python3
"""Fault soak: many simulated readings of tapes and card decks by the two command-line companions, with
random faults of the simulated boards, random paces and Ctrl-C at random moments, each capture checked
against the medium it was read from.

Every reading must give a prefix of its medium (every frame or card once, in order, nothing invented; a
tape read backward gives it from its end), end within its time limit, and end either normally (exit 0) or
as a device error (exit 3) after writing what it read. One that ended normally, unasked, must have read
up to where it should have stopped: the whole medium, the frame that completed the leader asked for (and
no more than the rest of that exchange), or the stop code asked for; an end on idle before that is a
fault. A device error's message counts the frames or cards the capture holds. A card holds its 12 rows
only: bits above them on the medium, or a partial card at its end, never reach the deck. The record
beside the capture must give its SHA-256, its count and why the reading ended. A run that breaks any of
these is counted and kept (command line, standard error, medium and capture) in the work folder.

    tools/soak.py --tarvel-cli PATH --zazozid-cli PATH [--runs N] [--seed S] [--jobs J] [--work DIR]

Prints runs, faults injected, losses, duplicates, inventions, hangs and crashes for each medium; the exit
status is 1 when any reading lost, repeated or invented a frame or card, ended early or wrongly, hung or
crashed.
"""
import argparse
import hashlib
import json
import os
import random
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

HERE = Path(__file__).resolve().parent.parent
SANITIZER_REPORT = re.compile(r"ERROR: (Address|Leak|Thread|Memory)Sanitizer|runtime error:|SUMMARY: \w+Sanitizer")
FAULTS_LINE = re.compile(r"faulted (\d+) of its (\d+) exchanges")
DEVICE_ERROR_FRAMES = re.compile(r"after (\d+) frames")
CARDS_READ = re.compile(r"(\d+) cards? read")
# A sanitizer that finds a fault exits with this status, so that it is never taken for a device error.
SANITIZER_EXIT = 86


# ---- media ---------------------------------------------------------------------------------------------

def tape_frames_from_text(path):
    """The frames of a tape kept as text: a '#Start' line, then two hex digits per frame."""
    frames = bytearray()
    for line in Path(path).read_text(errors="replace").splitlines():
        if line.startswith("#"):
            continue
        frames.extend(int(tok, 16) for tok in line.split() if re.fullmatch(r"[0-9A-Fa-f]{2}", tok))
    return bytes(frames)


def capture_words(data):
    return [int(w, 16) for w in re.findall(rb"[0-9A-Fa-f]+", data)]


def deck_cards_from_capture(data):
    """The cards of a raw card capture: hexadecimal column words, 80 to a card, 12 row bits each."""
    words = [w & 0xFFF for w in capture_words(data)]
    return [tuple(words[i:i + 80]) for i in range(0, len(words) - len(words) % 80, 80)]


def deck_capture(cards, partial=()):
    """Capture text of the cards (words beyond the 12 rows written as they are), then the words of a
    partial card, if any."""
    text = "".join(",".join("%03x" % w for w in card) + "\n" for card in cards)
    if partial:
        text += ",".join("%03x" % w for w in partial) + "\n"
    return text.encode()


class Media:
    """The tapes and decks the soak draws from: slices of real tapes and shipped decks, and random ones."""

    def __init__(self, rng):
        self.rng = rng
        # The team's reference folder beside the checkout holds real reads; without it the soak still
        # runs, on random tapes, and says so, since those lack the real tapes' runs and leaders.
        real = HERE.parent / "shared" / "realdata"
        self.tapes = []
        for candidate in sorted(real.glob("tape_*.txt")):
            frames = tape_frames_from_text(candidate)
            if frames:
                self.tapes.append(frames)
        if self.tapes:
            print("soak: %d real tapes from %s" % (len(self.tapes), real), file=sys.stderr)
        else:
            print("soak: no real tape found in %s: random tapes only" % real, file=sys.stderr)
        self.decks = []
        for sample in sorted((HERE / "resources" / "zazozid" / "samples").glob("*.brt")):
            cards = deck_cards_from_capture(sample.read_bytes())
            if cards:
                self.decks.append(cards)

    def tape(self):
        r = self.rng
        kind = r.random()
        if kind < 0.5 and self.tapes:
            source = r.choice(self.tapes)
            length = r.randint(1, min(len(source), 4000))
            start = r.randint(0, len(source) - length)
            return source[start:start + length]
        if kind < 0.55:
            return bytes([r.randrange(256)])
        return bytes(r.randrange(256) for _ in range(r.randint(1, 3000)))

    def deck(self):
        """Cards, whose words may carry bits above the 12 rows, and the words of a partial card at the end
        (often none)."""
        r = self.rng
        cards = self._cards()
        if r.random() < 0.15:
            # Bits above the 12 rows: a capture of another reader, or a damaged one.
            cards = [tuple(w | (r.randrange(1, 16) << 12) if r.random() < 0.2 else w for w in card)
                     for card in cards]
        partial = tuple(r.randrange(4096) for _ in range(r.randint(1, 79))) if r.random() < 0.15 else ()
        return cards, partial

    def _cards(self):
        r = self.rng
        kind = r.random()
        if kind < 0.4 and self.decks:
            source = r.choice(self.decks)
            count = r.randint(1, len(source))
            start = r.randint(0, len(source) - count)
            return source[start:start + count]
        cards = []
        for _ in range(r.randint(1, 60)):
            style = r.random()
            if style < 0.1:
                cards.append(tuple([0] * 80))  # a blank card
            elif style < 0.2:
                cards.append(tuple([0xFFF] * 80))  # a lace card
            else:
                cards.append(tuple(r.randrange(4096) for _ in range(80)))
        return cards


# ---- runs ----------------------------------------------------------------------------------------------

def fault_list(rng):
    """A --sim-faults list: placed faults at random exchanges, a random rate, or both."""
    items = []
    used = set()
    # Few faults a reading: most readings then go to their end, so that whole media are checked too.
    for _ in range(rng.choice([0, 0, 0, 1, 1, 2])):
        k = rng.randint(1, 400)
        if k in used:
            continue
        used.add(k)
        kind = rng.choice(["timeout", "write-error", "stale", "short", "unplug"])
        items.append("short@%d:%d" % (k, rng.randint(0, 40)) if kind == "short" else "%s@%d" % (kind, k))
    if not items or rng.random() < 0.5:
        p = rng.choice([0.001, 0.003, 0.01, 0.03])
        items.append("random:%d:%g" % (rng.randrange(1 << 32), p))
    return ",".join(items)


class Outcome:
    def __init__(self):
        self.kind = "ok"  # ok, loss, duplicate, invented, hang, crash, bad-exit, early-end
        self.detail = ""
        self.faults = 0
        self.exchanges = 0
        self.end = "?"  # how the reading ended: "normal", "device error", "stopped" (Ctrl-C) or other
        self.whole = False  # the reading gave its whole medium


def classify(expected, got):
    """How a capture differs from its medium: None when it is a prefix (or all) of it, else the kind of
    fault at the first difference, told by where the capture's next items are found on the medium: a step
    back is a duplicate, a step forward a loss, nowhere near an invention."""
    n = len(got)
    if n <= len(expected) and got == expected[:n]:
        return None
    i = next((k for k in range(min(n, len(expected))) if got[k] != expected[k]), min(n, len(expected)))
    if i >= len(expected):
        return "invented", "the capture goes on after the medium's %d items" % len(expected)
    window = got[i:i + 16]
    w = len(window)
    for d in range(1, min(i, 256) + 1):
        if expected[i - d:i - d + w] == window:
            return "duplicate", "from item %d the capture repeats %d item(s)" % (i + 1, d)
    for d in range(1, 257):
        if expected[i + d:i + d + w] == window:
            return "loss", "from item %d the capture misses %d item(s)" % (i + 1, d)
    return "invented", "item %d of the capture is not the medium's" % (i + 1)


def run_one(args, medium, number, content, rng, work):
    tape = medium == "tape"
    out_dir = work / ("%s-%05d" % (medium, number))
    out_dir.mkdir(parents=True, exist_ok=True)
    # Where a reading that ends unasked must end, as a range of item counts (None: the medium's end), and
    # what its record must say.
    stop_at = None
    natural_end = "idle" if tape else "hopper empty"
    if tape:
        frames = content
        source = out_dir / "medium.raw"
        source.write_bytes(frames)
        expected = list(frames)
        output = out_dir / "capture.raw"
        mode = rng.choice(["binary", "binary", "test", "char", "stop-code", "backward", "leader"])
        rate = rng.choice([0, 0, 0, 2000, 5000, 20000])
        # Longer than the device library's reply time-out (2 s): an exchange that times out and is tried
        # again is no idle tape.
        cmd = [args.tarvel_cli, "read", "--simulate", str(source), "--table", "ASCII8", "--to", "raw",
               "-o", str(output), "--idle-stop", "3"]
        if mode == "test":
            cmd.append("--test")
        elif mode == "char":
            cmd += ["--char", "--stop", "none"]
        elif mode == "stop-code":
            # Character reading ends on the frame that is the stop code (LF under ASCII8), kept.
            cmd += ["--char", "--stop", "LF"]
            if 0x0A in frames:
                stop_at = (frames.index(0x0A) + 1,) * 2
                natural_end = "stop code"
        elif mode == "backward":
            # The tape is threaded at its end and read towards its start.
            cmd += ["--direction", "0"]
            expected.reverse()
        elif mode == "leader":
            # Binary reading ends in the exchange whose frames complete the leader: that frame, and at most
            # the other 15 frames of its exchange.
            n = rng.randint(2, 12)
            cmd += ["--blank-leader", str(n)]
            run = 0
            for i, f in enumerate(frames):
                run = run + 1 if f == 0 else 0
                if run >= n:
                    stop_at = (i + 1, min(len(frames), i + 16))
                    natural_end = "leader"
                    break
        duration = (len(frames) / rate if rate else 0) + 3
    else:
        cards, partial = content
        source = out_dir / "medium.brt"
        source.write_bytes(deck_capture(cards, partial))
        expected = [tuple(w & 0xFFF for w in card) for card in cards]
        output = out_dir / "capture.brt"
        rate = rng.choice([0, 0, 0, 6000, 30000, 120000])
        cmd = [args.zazozid_cli, "read", "--simulate", str(source), "--to", "brt", "-o", str(output)]
        duration = len(cards) * 60.0 / rate if rate else 0
    cmd += ["--sim-rate", str(rate), "--sim-faults", fault_list(rng)]
    interrupt_at = rng.uniform(0, duration + 0.5) if rng.random() < 0.3 else None
    limit = args.timeout + 3 * duration

    res = Outcome()
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
        env[name] = ":".join(filter(None, [env.get(name, ""), "exitcode=%d" % SANITIZER_EXIT]))
    started = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env,
                            start_new_session=True)
    stderr_chunks = []
    reader = threading.Thread(target=lambda: stderr_chunks.append(proc.stderr.read()))
    reader.start()
    interrupted = False
    hung = False
    while proc.poll() is None:
        now = time.monotonic() - started
        if interrupt_at is not None and not interrupted and now >= interrupt_at:
            proc.send_signal(signal.SIGINT)
            interrupted = True
        if now > limit:
            os.killpg(proc.pid, signal.SIGKILL)
            hung = True
            break
        time.sleep(0.01)
    proc.wait()
    reader.join()
    err = b"".join(stderr_chunks).decode(errors="replace")
    rc = proc.returncode
    res.end = ("stopped" if interrupted and rc in (0, -signal.SIGINT) else
               "normal" if rc == 0 else "device error" if rc == 3 else "other")
    if m := FAULTS_LINE.search(err):
        res.faults, res.exchanges = int(m.group(1)), int(m.group(2))

    def keep(kind, detail):
        res.kind, res.detail = kind, detail
        (out_dir / "command.txt").write_text(" ".join(cmd) + "\nexit %s, interrupted %s\n" % (rc, interrupted))
        (out_dir / "stderr.txt").write_text(err)

    if hung:
        keep("hang", "no end after %.0f s" % limit)
    elif SANITIZER_REPORT.search(err) or rc == SANITIZER_EXIT:
        keep("crash", "sanitizer report")
    elif rc < 0 and not (interrupted and rc == -signal.SIGINT):
        keep("crash", "killed by signal %d" % -rc)
    elif rc < 0:
        # Ctrl-C before the program took over the signal: it ends at once, as any program, and must not
        # have left a capture behind.
        if output.exists():
            keep("bad-exit", "interrupted before the reading, yet a capture was written")
    elif rc not in (0, 3):
        keep("bad-exit", "exit status %d" % rc)
    elif not output.exists():
        keep("bad-exit", "exit status %d and no capture written" % rc)
    else:
        data = output.read_bytes()
        words = [] if tape else capture_words(data)
        got = list(data) if tape else deck_cards_from_capture(data)
        res.whole = len(got) == len(expected)
        wrong = classify(expected, got)
        record = Path(str(output) + ".json")
        said = (re.search(r"(\d+) frames read;", err) if tape else CARDS_READ.search(err))
        unasked = rc == 0 and not interrupted
        if wrong:
            keep(*wrong)
        elif not tape and (len(words) % 80 or any(w > 0xFFF for w in words)):
            keep("invented", "the deck holds %s" % ("a partial card" if len(words) % 80 else "bits above the 12 rows"))
        elif unasked and stop_at and not stop_at[0] <= len(got) <= stop_at[1]:
            keep("early-end" if len(got) < stop_at[0] else "bad-exit",
                 "exit 0 after %d items, where the reading ends after %d to %d" % (len(got), *stop_at))
        elif unasked and not stop_at and len(got) != len(expected):
            # A reading that ended normally, unasked, must have read the whole medium; one that could not
            # go on must say so with exit status 3.
            ended = "idle" if "no frame came" in err else "other"
            keep("early-end" if ended == "idle" else "loss",
                 "exit 0 after %d of %d items (%s)" % (len(got), len(expected), ended))
        elif not said or int(said.group(1)) != len(got):
            keep("bad-exit", "the end of the reading counts %s items, the capture holds %d"
                 % (said.group(1) if said else "no", len(got)))
        elif not record.exists():
            keep("bad-exit", "no record beside the capture")
        else:
            try:
                provenance = json.loads(record.read_text())
            except ValueError as e:
                provenance = None
                keep("bad-exit", "the record is not JSON: %s" % e)
            end = ("device error" if rc == 3 else natural_end if unasked else None)
            if provenance is None:
                pass
            elif provenance.get("count") != len(got):
                keep("bad-exit", "the record counts %s, the capture holds %d" % (provenance.get("count"), len(got)))
            elif provenance.get("sha256") != hashlib.sha256(data).hexdigest():
                keep("bad-exit", "the record's sha256 is not the capture's")
            elif end is not None and provenance.get("end") != end:
                keep("bad-exit", "the record says the reading ended on '%s', not '%s'" % (provenance.get("end"), end))
    if res.kind == "ok" and not args.keep_all:
        shutil.rmtree(out_dir, ignore_errors=True)
    return res


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tarvel-cli", required=True)
    parser.add_argument("--zazozid-cli", required=True)
    parser.add_argument("--runs", type=int, default=1000, help="readings of each medium (default 1000)")
    parser.add_argument("--seed", type=int, default=None, help="seed of the draws (default: from the clock)")
    parser.add_argument("--jobs", type=int, default=2, help="readings at once (default 2)")
    parser.add_argument("--timeout", type=float, default=60,
                        help="seconds a reading may take beyond its pace before it counts as hung (default 60)")
    parser.add_argument("--work", default=None, help="folder for the runs kept (default: a new temporary one)")
    parser.add_argument("--keep-all", action="store_true", help="keep every run, not only the failed ones")
    args = parser.parse_args()
    seed = args.seed if args.seed is not None else int(time.time())
    work = Path(args.work) if args.work else Path(tempfile.mkdtemp(prefix="soak-"))
    work.mkdir(parents=True, exist_ok=True)
    media = Media(random.Random(seed))
    print("soak: seed %d, %d readings of each medium, %d at a time, failed runs kept in %s"
          % (seed, args.runs, args.jobs, work), flush=True)

    # Every draw is made here, in order, so that a seed gives the same readings whatever runs at once.
    top = random.Random(seed)
    plans = []
    for n in range(args.runs):
        for medium in ("tape", "cards"):
            content = media.tape() if medium == "tape" else media.deck()
            plans.append((medium, n, content, top.randrange(1 << 62)))

    def task(plan):
        medium, n, content, s = plan
        return medium, run_one(args, medium, n, content, random.Random(s), work)

    totals = {m: {"runs": 0, "faults": 0, "exchanges": 0, "ok": 0, "loss": 0, "duplicate": 0, "invented": 0,
                  "hang": 0, "crash": 0, "bad-exit": 0, "early-end": 0, "normal": 0, "device error": 0,
                  "stopped": 0, "other": 0, "whole": 0} for m in ("tape", "cards")}
    failures = []
    done = 0
    started = time.monotonic()
    with ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for medium, res in pool.map(task, plans):
            t = totals[medium]
            t["runs"] += 1
            t["faults"] += res.faults
            t["exchanges"] += res.exchanges
            t[res.kind] += 1
            t[res.end] += 1
            t["whole"] += res.whole
            if res.kind != "ok":
                failures.append((medium, res))
                print("soak: %s run: %s: %s" % (medium, res.kind, res.detail), flush=True)
            done += 1
            if done % 200 == 0:
                print("soak: %d of %d readings, %.0f s" % (done, len(plans), time.monotonic() - started), flush=True)

    bad = 0
    for medium, t in totals.items():
        print("%s: %d runs, %d faults injected in %d exchanges, %d losses, %d duplicates, %d invented, "
              "%d hangs, %d crashes, %d wrong ends, %d ended early on idle"
              % (medium, t["runs"], t["faults"], t["exchanges"], t["loss"], t["duplicate"], t["invented"],
                 t["hang"], t["crash"], t["bad-exit"], t["early-end"]))
        print("%s: readings that ended normally %d, on a device error %d, stopped by Ctrl-C %d, otherwise %d; "
              "%d gave their whole medium"
              % (medium, t["normal"], t["device error"], t["stopped"], t["other"], t["whole"]))
        bad += (t["loss"] + t["duplicate"] + t["invented"] + t["hang"] + t["crash"] + t["bad-exit"] +
                t["early-end"])
    print("soak: %.0f s" % (time.monotonic() - started))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
