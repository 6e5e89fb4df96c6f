#pragma once
// The name punched into a tape's leader as dot-matrix letters, the way a leader is labelled so that a
// person can read it: each character a 5 x 7 matrix, its five columns five frames, its seven rows across
// channels 1 to 7 (the top of the letter on channel 7), one blank frame after each character. The letters
// are read whichever way the tape went through the reader: from either end, either face up, and on
// channels 2 to 8 as well as 1 to 7.
#include <QByteArray>
#include <QString>

namespace tape {

// Frames punching text (A-Z, 0-9, blank and - . / : ( ) #, lower case as upper case) as a dot-matrix label.
// False, with nothing made, when a character has no matrix; *bad then names it.
bool punchLabel(const QString& text, QByteArray* frames, QChar* bad = nullptr);

struct LeaderLabel {
    QString text;         // empty: no label found
    qint64 first = 0;     // frames of the capture the label takes, [first, end)
    qint64 end = 0;       // (counted in the capture as given, whichever way it was read)
    bool fromEnd = false; // found at the end of the capture: the tape went through tail first
    bool turned = false;  // the letters stand upside down or mirrored: the tape was turned over
    int doubtful = 0;     // characters read from a matrix one hole away from the letter's (shown as is)
};

// The label punched at either end of the capture, or none. A label is at least two letters or digits,
// every matrix a letter's or one hole from exactly one letter's: anything less is no label, never a guess.
LeaderLabel readLeaderLabel(const QByteArray& frames);

// "label punched in the leader: TEXT (frames A-B ...)", as guess and the catalogue say it.
QString describeLeaderLabel(const LeaderLabel& label);

} // namespace tape
