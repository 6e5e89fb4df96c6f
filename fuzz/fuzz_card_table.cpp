// The card code-table loader and what a loaded table drives: the pattern table, the test deck and the
// "show the table" rendering.
#include "card_code.h"
#include "console_core.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    card::TableFile table;
    QString reason;
    if (!card::parseTableData(bytes, &table, &reason)) {
        FUZZ_CHECK(!reason.isEmpty());
        return 0;
    }
    card::ConsoleCore core;
    core.tableCodage(table);
    FUZZ_CHECK(core.tableCode().size() == card::kTableSize);
    const qint32 cards = core.nbrCarte();
    FUZZ_CHECK(core.badCard().size() >= qsizetype(cards) * card::kCardBytes);
    // Test cards in range copy, any other number gives a blank card.
    card::Card c{};
    for (qint32 n : {-1, 0, cards - 1, cards, cards + 1})
        (void)core.m600_copy_code(c.data(), n);
    // The test cards are shown, never added to the deck.
    core.voirCodage();
    FUZZ_CHECK(core.paquets().isEmpty());
    core.metLhexa(true);
    core.faitHexa();
    FUZZ_CHECK(core.montrex().size() == core.wholeCards() * 320);
    return 0;
}
