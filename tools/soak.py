#!/usr/bin/env python3
"""Fault soak: many simulated readings of tapes and card decks by the two command-line companions, with
random faults of the simulated boards, random paces and Ctrl-C at random moments, each capture checked
against the medium it was read from.

Every reading must give a prefix of its medium (every frame or card once, in order, nothing invented), the
whole medium when it ended normally and nobody asked it to stop, end within its time limit, and end either
normally (exit 0) or as a device error (exit 3) after writing what it read. A run that breaks any of these
is counted and kept (command line, standard error, medium and capture) in the work folder.

    tools/soak.py --tarvel-cli PATH --zazozid-cli PATH [--runs N] [--seed S] [--jobs J] [--work DIR]

Prints runs, faults injected, losses, duplicates, inventions, hangs and crashes for each medium; the exit
status is 1 when any reading lost, repeated or invented a frame or card, hung or crashed.
"""
import argparse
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


def deck_cards_from_capture(data):
    """The cards of a raw card capture: hexadecimal column words, 80 to a card, 12 row bits each."""
    words = [int(w, 16) & 0xFFF for w in re.findall(rb"[0-9A-Fa-f]+", data)]
    return [tuple(words[i:i + 80]) for i in range(0, len(words) - len(words) % 80, 80)]


def deck_capture(cards):
    return "".join(",".join("%03x" % w for w in card) + "\n" for card in cards).encode()


class Media:
    """The tapes and decks the soak draws from: slices of real tapes and shipped decks, and random ones."""

    def __init__(self, rng):
        self.rng = rng
        real = HERE.parent / "shared" / "realdata"
        self.tapes = []
        for candidate in sorted(Path("/work/shared/realdata").glob("tape_*.txt")) + sorted(real.glob("tape_*.txt")):
            frames = tape_frames_from_text(candidate)
            if frames:
                self.tapes.append(frames)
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
    for _ in range(rng.choice([0, 0, 1, 1, 2, 3])):
        k = rng.randint(1, 400)
        if k in used:
            continue
        used.add(k)
        kind = rng.choice(["timeout", "write-error", "stale", "short", "unplug"])
        items.append("short@%d:%d" % (k, rng.randint(0, 40)) if kind == "short" else "%s@%d" % (kind, k))
    if not items or rng.random() < 0.5:
        p = rng.choice([0.001, 0.01, 0.03, 0.1, 0.3])
        items.append("random:%d:%g" % (rng.randrange(1 << 32), p))
    return ",".join(items)


class Outcome:
    def __init__(self):
        self.kind = "ok"  # ok, loss, duplicate, invented, hang, crash, bad-exit, early-end
        self.detail = ""
        self.faults = 0
        self.exchanges = 0
        self.end = "?"  # how the reading ended: "normal", "device error", "stopped" (Ctrl-C) or other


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
    if tape:
        frames = content
        source = out_dir / "medium.raw"
        source.write_bytes(frames)
        expected = list(frames)
        output = out_dir / "capture.raw"
        mode = rng.choice(["binary", "binary", "test", "char"])
        rate = rng.choice([0, 0, 0, 2000, 5000, 20000])
        cmd = [args.tarvel_cli, "read", "--simulate", str(source), "--table", "ASCII8", "--to", "raw",
               "-o", str(output), "--idle-stop", "1"]
        if mode == "test":
            cmd.append("--test")
        elif mode == "char":
            cmd += ["--char", "--stop", "none"]
        duration = (len(frames) / rate if rate else 0) + 1
    else:
        cards = content
        source = out_dir / "medium.brt"
        source.write_bytes(deck_capture(cards))
        expected = list(cards)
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
        got = list(data) if tape else deck_cards_from_capture(data)
        wrong = classify(expected, got)
        record = Path(str(output) + ".json")
        if wrong:
            keep(*wrong)
        elif rc == 0 and not interrupted and len(got) != len(expected):
            # A reading that ended normally, unasked, must have read the whole medium; one that could not
            # go on must say so with exit status 3.
            ended = "idle" if "no frame came" in err else "other"
            keep("early-end" if ended == "idle" else "loss",
                 "exit 0 after %d of %d items (%s)" % (len(got), len(expected), ended))
        elif record.exists():
            try:
                provenance = json.loads(record.read_text())
                if provenance.get("count") != len(got):
                    keep("bad-exit", "the record counts %s, the capture holds %d" % (provenance.get("count"), len(got)))
            except ValueError as e:
                keep("bad-exit", "the record is not JSON: %s" % e)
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
                  "stopped": 0, "other": 0} for m in ("tape", "cards")}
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
        print("%s: readings that ended normally %d, on a device error %d, stopped by Ctrl-C %d, otherwise %d"
              % (medium, t["normal"], t["device error"], t["stopped"], t["other"]))
        bad += t["loss"] + t["duplicate"] + t["invented"] + t["hang"] + t["crash"] + t["bad-exit"]
    print("soak: %.0f s" % (time.monotonic() - started))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
