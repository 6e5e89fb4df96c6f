#pragma once
// The raw capture file ("srt"): each frame as two lowercase hexadecimal digits, a comma between frames and a
// line feed after every 16th and after the last one.
#include <QByteArray>

namespace tape {

struct CaptureWriteOptions {
    bool sevenBit = false;   // write each frame AND 0x7F
    bool commaAtEnd = false; // a comma before each line feed
};

QByteArray writeRawCapture(const QByteArray& frames, CaptureWriteOptions options = {});

// Reads capture text back into frames. Hexadecimal digits accumulate into a value (keeping its last two
// digits); any other byte ends the value as one frame, so two separators in a row give a 0 frame between
// them. A value still open at the end of the text is the last frame.
QByteArray readRawCapture(const QByteArray& text);

} // namespace tape
