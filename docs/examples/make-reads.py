#!/usr/bin/env python3
"""Makes the damaged reads that the README's merge examples name, in this folder:

- sw2.txt, sw3.txt: the real Spacewar read (tests/tape/data/tape_pdp8_spacewar_read1.txt) with a changed and
  a dropped frame in one, a changed and an added frame in the other, written as dumps like the real one;
- read1.ptp, read2.ptp: two raw reads of a made-up PDP-11 absolute-loader tape of 12 blocks of 48 bytes,
  one with a frame dropped from block 4, the other with a changed frame in block 10.

The files are shipped; run this again only to make them anew (same bytes every time).
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
TOP = os.path.dirname(os.path.dirname(HERE))


def read_dump(path):
    frames = []
    with open(path) as f:
        for line in f:
            if line.startswith("#"):
                continue
            frames += [int(v, 16) for v in line.split()]
    return frames


def write_dump(path, frames):
    with open(path, "w", newline="\n") as f:
        f.write("#Start\n")
        for i in range(0, len(frames), 16):
            f.write(" ".join("%02X" % v for v in frames[i:i + 16]) + "\n")


def abs_block(address, data):
    block = [1, 0, (6 + len(data)) & 0xFF, (6 + len(data)) >> 8, address & 0xFF, address >> 8] + data
    return block + [(256 - sum(block) % 256) % 256]


def abs_tape():
    tape = [0] * 40
    address = 0o1000
    for b in range(12):
        data = [1 + (b * 48 + i) * 97 % 255 for i in range(48)]
        tape += abs_block(address, data) + [0] * 8
        address += len(data)
    return tape + abs_block(0o1000, []) + [0] * 40


def main():
    spacewar = read_dump(os.path.join(TOP, "tests", "tape", "data", "tape_pdp8_spacewar_read1.txt"))
    sw2 = list(spacewar)
    sw2[1200] ^= 0x04
    del sw2[2500]
    sw3 = list(spacewar)
    sw3[800] ^= 0x01
    sw3.insert(3300, sw3[3300])
    write_dump(os.path.join(HERE, "sw2.txt"), sw2)
    write_dump(os.path.join(HERE, "sw3.txt"), sw3)

    tape = abs_tape()
    block = lambda k: 40 + (k - 1) * 63  # first frame of block k (1-based): 55 frames and a gap of 8 each
    read1 = list(tape)
    del read1[block(4) + 20]
    read2 = list(tape)
    read2[block(10) + 30] ^= 0x40
    with open(os.path.join(HERE, "read1.ptp"), "wb") as f:
        f.write(bytes(read1))
    with open(os.path.join(HERE, "read2.ptp"), "wb") as f:
        f.write(bytes(read2))


if __name__ == "__main__":
    main()
