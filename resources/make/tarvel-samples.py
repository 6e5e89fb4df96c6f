#!/usr/bin/env python3
"""Punches the sample tapes of this folder (raw capture files, "srt": two hex digits a frame, 16 a line).

  ascii-letter.srt   7-bit ASCII text, CR LF line ends, a blank leader before and after the text
  ita2-message.srt   a five-channel ITA2 teleprinter message with letters/figures shifts,
                     a run of LTRS frames before it and a blank leader after it

Run it again after changing a text:  python3 resources/make/tarvel-samples.py
"""
import os

ASCII_TEXT = """\
THE PAPER TAPE ROOM - RECOVERY NOTES
====================================

This tape was punched as a test of the recovery set-up.
Every row of holes is one frame: channel 1 is bit 0.
The reader sends the frames to the program, which keeps
all of them and decodes them through the code table.

Lines end with CR LF, as a teleprinter expects them.
Digits 0123456789, signs !"#$%&'()*+,-./:;<=>?@[\\]^_
and lower case abcdefghijklmnopqrstuvwxyz all survive.

END OF TAPE
"""

# ITA2, bit n = channel n + 1 (the conventional first pulse is the least significant bit).
LTRS, FIGS = 0x1F, 0x1B
LETTERS = {
    "A": 0x03, "B": 0x19, "C": 0x0E, "D": 0x09, "E": 0x01, "F": 0x0D, "G": 0x1A, "H": 0x14,
    "I": 0x06, "J": 0x0B, "K": 0x0F, "L": 0x12, "M": 0x1C, "N": 0x0C, "O": 0x18, "P": 0x16,
    "Q": 0x17, "R": 0x0A, "S": 0x05, "T": 0x10, "U": 0x07, "V": 0x1E, "W": 0x13, "X": 0x1D,
    "Y": 0x15, "Z": 0x11,
}
FIGURES = {
    "1": 0x17, "2": 0x13, "3": 0x01, "4": 0x0A, "5": 0x10, "6": 0x15, "7": 0x07, "8": 0x06,
    "9": 0x18, "0": 0x16, "-": 0x03, "?": 0x19, ":": 0x0E, "(": 0x0F, ")": 0x12, ".": 0x1C,
    ",": 0x0C, "'": 0x05, "=": 0x1E, "/": 0x1D, "+": 0x11,
}
SHARED = {" ": 0x04, "\r": 0x08, "\n": 0x02}

ITA2_TEXT = """\
ZCZC 042 TAPE ROOM
FROM ARCHIVE DESK TO ALL STATIONS
RECOVERY RUN 3 OF 7 STARTED 09:45 (LOCAL).
REELS 12/A AND 12/B READ, 2 FRAMES RE-PUNCHED.
CHECK SUM = 4711 + 8 = 4719, CONFIRM?
NNNN
"""


def ita2(text):
    frames = [LTRS] * 8
    shift = "L"
    for ch in text.replace("\n", "\r\n"):
        if ch in SHARED:
            frames.append(SHARED[ch])
        elif ch in LETTERS:
            if shift != "L":
                frames.append(LTRS)
                shift = "L"
            frames.append(LETTERS[ch])
        elif ch in FIGURES:
            if shift != "F":
                frames.append(FIGS)
                shift = "F"
            frames.append(FIGURES[ch])
        else:
            raise ValueError("no ITA2 code for %r" % ch)
    return frames


def srt(frames):
    lines = []
    for i in range(0, len(frames), 16):
        lines.append(",".join("%02x" % f for f in frames[i:i + 16]))
    return ("\n".join(lines) + "\n").encode("ascii")


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tarvel", "samples")
    text = ASCII_TEXT.replace("\n", "\r\n").encode("ascii")
    ascii_frames = [0] * 16 + list(text) + [0] * 40
    ita2_frames = ita2(ITA2_TEXT) + [0] * 30
    with open(os.path.join(here, "ascii-letter.srt"), "wb") as f:
        f.write(srt(ascii_frames))
    with open(os.path.join(here, "ita2-message.srt"), "wb") as f:
        f.write(srt(ita2_frames))


if __name__ == "__main__":
    main()
