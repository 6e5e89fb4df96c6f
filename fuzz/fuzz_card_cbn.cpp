// The column-binary deck reader, then the deck through the console and back out in every card form. A
// file that is taken gives whole cards of 12 row bits, and writing them again gives the same bytes: every
// bit of column binary is either a row, its parity or the card mark, so nothing can be lost or invented.
#include "card_code.h"
#include "console_core.h"
#include "deck_forms.h"
#include "fuzz_support.h"

#include <cstring>

namespace {

bool rowsOnly(const QByteArray& deck) {
    for (qsizetype at = 0; at + 1 < deck.size(); at += 2) {
        quint16 w;
        std::memcpy(&w, deck.constData() + at, 2);
        if (w & ~card::kPatternMask) return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray deck = QByteArrayLiteral("untouched");
    QString reason;
    if (!card::fromColumnBinary(bytes, &deck, &reason)) {
        FUZZ_CHECK(!reason.isEmpty() && reason.startsWith(QLatin1String("card ")));
        FUZZ_CHECK(deck == QByteArrayLiteral("untouched"));
        return 0;
    }
    FUZZ_CHECK(reason.isEmpty());
    FUZZ_CHECK(deck.size() == bytes.size());
    FUZZ_CHECK(rowsOnly(deck));
    FUZZ_CHECK(card::toColumnBinary(deck) == bytes);

    // As decode takes it: card by card into a console, then rendered.
    card::ConsoleCore core;
    for (qsizetype at = 0; at < deck.size(); at += card::kCardBytes)
        core.prendre(deck.mid(at, card::kCardBytes));
    FUZZ_CHECK(core.wholeCards() == deck.size() / card::kCardBytes);
    FUZZ_CHECK(core.paquets().left(deck.size()) == deck);
    core.faitTexte();
    FUZZ_CHECK(core.montrer().count(QLatin1Char('\n')) >= core.wholeCards());
    const QByteArray ascii = card::toAsciiDeck(core.montrer());
    FUZZ_CHECK(ascii.count('\n') == core.montrer().count(QLatin1Char('\n')));
    core.faitHexa();
    FUZZ_CHECK(card::parseCapture(core.montrex()) == deck);
    return 0;
}
