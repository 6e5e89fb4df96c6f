#pragma once
// Paper tape drawn as a strip: one row of holes across the tape's channels per frame, the small feed
// holes, the frame's offset every ten frames and the character the code table gives it beside each frame.
// One routine for the window's panel and for the PNG and SVG pictures of tarvel-cli.
#include "code_table.h"

#include <QByteArray>
#include <QPointF>
#include <QSizeF>
#include <QStringList>

class QPainter;

namespace tape {

// What to print beside each frame: the table's character for the frame under the mask, following the
// letters/figures shift from the first frame given; names for the shift frames and for control codes
// ("LTRS", "FIGS", "CR", "LF"...); nothing for a blank frame.
QStringList frameLabels(const CodeTable& table, const QByteArray& frames);

// 5 for a table whose mask keeps only the low five bits (five-level tape), else 8.
int tapeChannels(const CodeTable& table);

struct TapeStrip {
    QByteArray frames;      // as read, unmasked: every hole is drawn
    QStringList labels;     // one per frame (may be shorter)
    qint64 firstOffset = 0; // offset of frames[0] in the capture, for the numbers along the edge
    int channels = 8;       // 5 or 8 (a frame's bits above the channels are not drawn)
    QList<qint64> marks;    // offsets of frames a format check names as problems, ascending: marked in red
};

// The size of the strip in drawing units (a hundredth of an inch) for n frames.
QSizeF tapePictureSize(int channels, qsizetype frames);

// Where drawTape puts the centre of a frame's hole (frame: index in the strip; bit: channel 1 is bit 0), in
// drawing units; for marks drawn over the strip.
QPointF tapeHoleCentre(int channels, qsizetype frame, int bit);

// Draws the strip from the painter's origin, frames running downwards, in drawing units.
void drawTape(QPainter& painter, const TapeStrip& strip);

} // namespace tape
