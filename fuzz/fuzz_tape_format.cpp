// The tape format checkers: any frames give reports whose blocks lie inside the capture in order, whose
// problems point at frames of it (or just past its end, for what the tape lacks), and whose verdict agrees
// with them; recognition only names a format whose checker holds the frames.
#include "fuzz_support.h"
#include "tape_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray frames(reinterpret_cast<const char*>(data), qsizetype(size));
    for (const QString& key : tape::formatKeys()) {
        const tape::FormatReport r = tape::checkFormat(frames, key);
        FUZZ_CHECK(r.key == key);
        FUZZ_CHECK(!r.ok || (r.holds && r.problemCount == 0));
        FUZZ_CHECK(r.problems.size() <= r.problemCount && r.problems.size() <= tape::kMaxStoredProblems);
        qint64 last = 0;
        for (const tape::FormatBlock& b : r.blocks) {
            FUZZ_CHECK(b.start >= last && b.start <= b.end && b.end <= frames.size());
            last = b.start;
        }
        for (const tape::FormatProblem& p : r.problems)
            FUZZ_CHECK(p.frame >= 0 && p.frame <= frames.size());
        FUZZ_CHECK(tape::describeFormat(r, 5).last().startsWith(r.ok ? QStringLiteral("verified: ")
                                                                     : QStringLiteral("failed: ")));
    }
    const QString found = tape::recognizeFormat(frames);
    if (!found.isEmpty()) FUZZ_CHECK(tape::checkFormat(frames, found).holds);
    return 0;
}
