// The tape's capture text read in pieces, as the companions read files too large to hold whole, against
// the rules for a whole file, on the same bytes cut into pieces of random sizes: the same frames, or the
// same refusal naming the same place.
#include "capture_file.h"
#include "capture_stream.h"
#include "fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include "fuzz_pieces.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const uint8_t seed = in.ConsumeIntegral<uint8_t>();
    const std::vector<size_t> sizes = fuzzsupport::pieceSizes(seed, in.remaining_bytes());
    const std::string rest = in.ConsumeRemainingBytesAsString();
    const QByteArray text(rest.data(), qsizetype(rest.size()));

    QByteArray whole;
    QString whyWhole;
    const bool wholeOk = tape::parseCaptureText(text, &whole, &whyWhole);

    tape::CaptureTextReader reader;
    QByteArray pieces;
    bool ok = true;
    size_t at = 0;
    for (const size_t n : sizes) {
        if (!reader.feed(text.constData() + at, qsizetype(n), &pieces)) {
            ok = false;
            break;
        }
        at += n;
    }
    if (ok) ok = reader.finish(&pieces);
    FUZZ_CHECK(ok == wholeOk);
    if (ok) {
        FUZZ_CHECK(pieces == whole);
        FUZZ_CHECK(reader.frames() == whole.size());
        // Text the strict rule takes gives the frames of the lenient one, but for note lines, which only
        // the strict rule knows.
        if (!text.contains('#')) FUZZ_CHECK(tape::readRawCapture(text) == whole);
    } else {
        FUZZ_CHECK(reader.why() == whyWhole); // the same place named, whatever the pieces
    }
    return 0;
}
