#pragma once
// Paper tape read from pictures of it: flatbed scans or photographs, at any angle, holes dark or light.
// The strip is found by its outline and laid flat; its feed holes give the frames (one a feed hole, so a
// tape that curls or stretches a little is still read frame by frame) and tell channel 1's side (the side
// with fewer channels beside the feed holes). Each code hole place is measured against the paper of its
// own frame; a place neither clearly punched nor clearly blank is a doubt, listed and left blank.
//
// Geometry from the published dimensions: frames and channels 0.1 in apart; code holes 0.072 in across,
// feed holes 0.046 in; 8-channel tape 1 in wide, feed holes between channels 3 and 4; 5-channel tape
// 11/16 in wide, feed holes between channels 2 and 3.
#include <QByteArray>
#include <QList>
#include <QString>

#include <opencv2/core.hpp>

namespace tape {

struct TapeScanOptions {
    int channels = 0;     // 5 to 8; 0: found from the tape's width
    bool reverse = false; // the picture shows the tape's end first
};

// A hole place in doubt: the frame (from 1, in the piece's order), the channel (1-8; 0: the whole frame).
struct TapeDoubt {
    qint64 frame = 0;
    int channel = 0;
    QString why;
};

struct ScannedTape {
    bool found = false;
    QByteArray frames; // one byte a frame, channel 1 in bit 0; holes in doubt left blank
    QByteArray doubt;  // one byte a frame: the channels in doubt
    QList<TapeDoubt> doubts;
    int channels = 0;
    double dpi = 0;   // pixels per inch found
    double angle = 0; // the direction of the tape's frames in the picture, degrees anticlockwise
};

ScannedTape scanTape(const cv::Mat& picture, const TapeScanOptions& options);
// The same from a file (PNG, JPEG, TIFF, PNM...). False with the reason when it cannot be decoded.
bool scanTapeFile(const QString& path, const TapeScanOptions& options, ScannedTape* out, QString* why);

// Pieces of one tape, in the tape's order and overlapping, joined by aligning the frames they share (the
// aligner of compare). Where one piece is in doubt and the other certain, the certain one is taken; where
// the pieces' certain holes differ, or a frame is in one piece's overlap and not in the other's, the place
// is listed.
struct JoinPlace {
    int piece = 0;    // the later piece (from 1)
    qint64 frame = 0; // frame (from 1) of that piece, 0 when the pieces share no frame
    QString why;
};
struct JoinedTape {
    QByteArray frames;
    QByteArray doubt;
    QList<JoinPlace> places;
};
JoinedTape joinPieces(const QList<ScannedTape>& pieces);

QString describeDoubt(const TapeDoubt& d);

} // namespace tape
