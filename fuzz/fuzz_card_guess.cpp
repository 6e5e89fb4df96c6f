// The deck's table guess on any whole cards (every bit of each column word, beyond the 12 rows too),
// against the shipped tables: every table is ranked once, its counts within the deck, best share first.
#include "card_code.h"
#include "fuzz_support.h"
#include "guess.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const QStringList tables = [] {
        const QDir dir(QStringLiteral(TV_SOURCE_RESOURCES "/zazozid"));
        QStringList files;
        for (const QString& name : dir.entryList({QStringLiteral("*.code")}, QDir::Files, QDir::Name))
            files << dir.filePath(name);
        if (files.isEmpty()) std::abort();
        return files;
    }();
    const qsizetype whole = qsizetype(size) / card::kCardBytes * card::kCardBytes;
    const QByteArray deck(reinterpret_cast<const char*>(data), whole);
    const QList<card::DeckTableGuess> ranked = card::guessDeckTables(deck, tables);
    FUZZ_CHECK(ranked.size() == tables.size());
    double previous = 2;
    for (const card::DeckTableGuess& t : ranked) {
        FUZZ_CHECK(!t.refused);
        FUZZ_CHECK(t.defined >= 0 && t.defined <= t.punched && t.punched <= deck.size() / 2);
        FUZZ_CHECK(t.share() >= 0 && t.share() <= 1 && t.share() <= previous);
        previous = t.share();
    }
    return 0;
}
