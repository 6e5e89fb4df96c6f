// The tape's table guess on any frames, against the shipped tables: every table is ranked once, with its
// scores in their range and in order, and the leaders and body found lie within the tape.
#include "fuzz_support.h"
#include "guess.h"

#include <QDir>

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QStringList tables = [] {
        const QDir dir(QStringLiteral(TV_SOURCE_RESOURCES "/tarvel"));
        QStringList files;
        for (const QString& name : dir.entryList({QStringLiteral("*.code")}, QDir::Files, QDir::Name))
            files << dir.filePath(name);
        if (files.isEmpty()) std::abort();
        return files;
    }();
    const QByteArray frames(reinterpret_cast<const char*>(data), qsizetype(size));
    const tape::TapeGuess g = tape::guessTable(frames, tables);
    FUZZ_CHECK(g.ranked.size() == tables.size());
    double previous = 1e9;
    for (const tape::TableGuess& t : g.ranked) {
        FUZZ_CHECK(!t.refused);
        FUZZ_CHECK(std::isfinite(t.score) && t.score >= 0 && t.score <= 100);
        for (const double part : {t.printable, t.layout, t.language})
            FUZZ_CHECK(std::isfinite(part) && part >= 0 && part <= 1);
        FUZZ_CHECK(t.score <= previous);
        previous = t.score;
    }
    FUZZ_CHECK(g.parity == QLatin1String("even") || g.parity == QLatin1String("odd") ||
               g.parity == QLatin1String("none"));
    FUZZ_CHECK(g.start.blank >= 0 && g.start.punched >= 0 && g.end.blank >= 0 && g.end.punched >= 0);
    FUZZ_CHECK(g.start.blank + g.start.punched <= frames.size());
    FUZZ_CHECK(g.end.blank + g.end.punched <= frames.size());
    FUZZ_CHECK(g.bodyFrames >= 0 && g.bodyFrames <= frames.size());
    FUZZ_CHECK(!tape::describeGuess(g).isEmpty());
    return 0;
}
