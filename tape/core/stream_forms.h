#pragma once
// The renderings of a capture written while its frames are decoded, a piece at a time, into one output
// buffer: the same bytes as the console's whole-capture renderings (faitHexa, faitText, faitRTF, faitBin,
// faitRaw, the UTF-8 of nextCharForFile and the hexadecimal display) for the pieces joined, in memory that
// does not grow with the capture.
#include "capture_file.h"
#include "chunked_output.h"
#include "rtf_writer.h"

#include <memory>

namespace tape {

class ConsoleCore;

enum class StreamForm { Utf8, Text, Rtf, Bin, Srt, Hex, Raw };

class FormStream {
public:
    virtual ~FormStream() = default;
    // The next frames of the capture; a capture may come in pieces of any length.
    virtual void frames(const quint8* f, qsizetype n) = 0;
    // One capture file ends here (the hexadecimal display shows each file from a new line on).
    virtual void endCapture() {}
    // Everything was given: the rendering's end is written.
    virtual void finish() = 0;
};

// core supplies the table (and, for Utf8, Text and Rtf, the decoder; for Hex the shift state the display
// would carry from one file to the next); it must outlive the stream.
std::unique_ptr<FormStream> makeFormStream(StreamForm form, ConsoleCore& core, tvcore::ChunkedOutput& out,
                                           CaptureWriteOptions srt = {}, const RtfFont& font = {});

} // namespace tape
