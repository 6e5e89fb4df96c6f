// The tape raw capture reader: any text gives frames, and writing those frames and reading them back gives
// them again (with and without the seven-bit option).
#include "capture_file.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray text(reinterpret_cast<const char*>(data), qsizetype(size));
    const QByteArray frames = tape::readRawCapture(text);
    FUZZ_CHECK(frames.size() <= text.size() + 1);
    FUZZ_CHECK(tape::readRawCapture(tape::writeRawCapture(frames)) == frames);
    QByteArray seven = frames;
    for (char& f : seven)
        f = char(quint8(f) & 0x7F);
    FUZZ_CHECK(tape::readRawCapture(tape::writeRawCapture(frames, {true, false})) == seven);
    // A comma before each line end is no frame: the capture reads back the same.
    FUZZ_CHECK(tape::readRawCapture(tape::writeRawCapture(frames, {false, true})) == frames);
    return 0;
}
