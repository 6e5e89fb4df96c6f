// The text-deck reader under each shipped card table: a deck it takes has one card per line, and the
// console shows each card as its line (trailing blanks aside), since every character is punched with a
// pattern the table shows as that character. A refused deck names line and column.
#include "card_code.h"
#include "console_core.h"
#include "deck_forms.h"
#include "fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QStringList>

namespace {

// A console that has loaded the table, and the table's inverse: loading is far slower than reading a short
// deck, so each is prepared once and the console copied for every input.
struct Loaded {
    card::ConsoleCore core;
    card::KeypunchInverse punch;
};

Loaded load(const char* resource) {
    card::TableFile table;
    QString why;
    if (!card::parseTableData(fuzzsupport::resource(resource), &table, &why)) std::abort();
    card::ConsoleCore core;
    core.tableCodage(table);
    core.consoleEfface();
    card::KeypunchInverse punch(core.tableCode(), core.defined());
    return Loaded{core, punch};
}

const Loaded& shipped(int which) {
    static const Loaded tables[3] = {load("zazozid/IBM029.code"), load("zazozid/EBCDIC.code"),
                                     load("zazozid/IBM026-FORTRAN.code")};
    return tables[which];
}

QString rightTrimmed(QString s) {
    while (!s.isEmpty() && s.back() == QLatin1Char(' '))
        s.chop(1);
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int which = in.ConsumeIntegralInRange<int>(0, 2);
    const std::string rest = in.ConsumeRemainingBytesAsString();
    const QByteArray bytes(rest.data(), qsizetype(rest.size()));

    card::ConsoleCore core = shipped(which).core;
    const card::KeypunchInverse& punch = shipped(which).punch;
    QByteArray deck = QByteArrayLiteral("untouched");
    QString reason;
    if (!card::fromTextDeck(bytes, punch, &deck, &reason)) {
        FUZZ_CHECK(reason.startsWith(QLatin1String("line ")));
        FUZZ_CHECK(deck == QByteArrayLiteral("untouched"));
        return 0;
    }
    QStringList lines = card::deckText(bytes).split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    FUZZ_CHECK(deck.size() == lines.size() * card::kCardBytes);

    for (qsizetype at = 0; at < deck.size(); at += card::kCardBytes)
        core.prendre(deck.mid(at, card::kCardBytes));
    FUZZ_CHECK(core.paquets() == deck);
    core.metLhexa(false);
    core.faitTexte();
    const QStringList shown = QString::fromUtf8(card::toAsciiDeck(core.montrer())).split(QLatin1Char('\n'));
    FUZZ_CHECK(shown.size() == lines.size() + 1);
    // Only a table whose blank column shows as a space gives back the line as written.
    if (core.tableCode().value(0) == QLatin1String(" ")) {
        for (qsizetype n = 0; n < lines.size(); ++n) {
            QString line = lines[n];
            if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
            FUZZ_CHECK(shown[n] == rightTrimmed(line));
        }
    }
    // Written as column binary and read back, the deck is the same.
    QByteArray again;
    FUZZ_CHECK(card::fromColumnBinary(card::toColumnBinary(deck), &again, &reason));
    FUZZ_CHECK(again == deck);
    return 0;
}
