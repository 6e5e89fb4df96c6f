#!/usr/bin/env python3
"""Punches the sample decks shipped with Zazozid (resources/zazozid/samples/*.brt).

Each text line becomes one 80-column card through the IBM 029 keypunch code (a public standard), and the
deck is written as a raw card capture: per card, four lines of twenty three-digit lower-case hexadecimal
column patterns separated by commas.

- primes.brt: a FORTRAN job for an IBM 7090-class system (the sieve of Eratosthenes). Its text comes from
  the public card image "primes.job" of the simh IBSYS kit (megacoder/simh, os/IBM/ibsys_kit/, commit
  ddba736); the 029 has no lower case, so comment lines are punched in capitals, as an operator would have.
- hello.brt: five cards written for this project, one with every character of the 029 set.

    python3 resources/make/zazozid-samples.py [path/to/primes.job]
"""
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.normpath(os.path.join(HERE, "..", "zazozid", "samples"))

ROW_BIT = {12: 0x800, 11: 0x400, 0: 0x001}
ROW_BIT.update({r: 1 << r for r in range(1, 10)})


def punches(*rows):
    v = 0
    for r in rows:
        v |= ROW_BIT[r]
    return v


CODE029 = {" ": 0, "&": punches(12), "-": punches(11), "/": punches(0, 1)}
for i, ch in enumerate("0123456789"):
    CODE029[ch] = punches(i)
for i, ch in enumerate("ABCDEFGHI"):
    CODE029[ch] = punches(12, i + 1)
for i, ch in enumerate("JKLMNOPQR"):
    CODE029[ch] = punches(11, i + 1)
for i, ch in enumerate("STUVWXYZ"):
    CODE029[ch] = punches(0, i + 2)
for zone, chars in ((12, "¢.<(+|"), (11, "!$*);¬"), (0, None), (None, ":#@'=\"")):
    if chars is None:
        continue
    for i, ch in enumerate(chars):
        rows = (8, i + 2) if zone is None else (zone, 8, i + 2)
        CODE029[ch] = punches(*rows)
for i, ch in enumerate(",%_>?"):
    CODE029[ch] = punches(0, 8, i + 3)


def card(line):
    line = line.rstrip("\r\n").upper()[:80].ljust(80)
    missing = sorted({ch for ch in line if ch not in CODE029})
    if missing:
        raise SystemExit("no 029 punch for %r in %r" % (missing, line))
    return [CODE029[ch] for ch in line]


def write_deck(path, lines):
    out = []
    for ln in lines:
        cols = card(ln)
        for q in range(4):
            out.append(",".join("%03x" % c for c in cols[q * 20:(q + 1) * 20]) + "\n")
    with open(path, "w", encoding="ascii", newline="") as f:
        f.write("".join(out))
    print("wrote", os.path.relpath(path), len(lines), "cards")


HELLO = [
    "ZAZOZID SAMPLE DECK - PUNCHED FOR THE SIMULATED CARD READER",
    "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789",
    "029 SPECIALS: & - / . < ( + | ! $ * ) ; , % _ > ? : # @ ' = \" \u00a2 \u00ac",
    "      PRINT 10, X, Y",
    "   10 FORMAT (1H , 2F10.4)                                             HELLO010",
]


def main():
    os.makedirs(OUT, exist_ok=True)
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        HERE, "..", "..", "tests", "card", "data", "primes.job")
    with open(src, encoding="ascii") as f:
        write_deck(os.path.join(OUT, "primes.brt"), f.read().splitlines())
    write_deck(os.path.join(OUT, "hello.brt"), HELLO)


if __name__ == "__main__":
    main()
