// The card deck reader (raw capture re-read) with every rendering: text under the shipped IBM 029 table
// and under no table, hexadecimal, the raw capture and the UTF-16 text file. Writing the deck as a capture
// and reading it back gives the same cards (their 12 row bits).
#include "card_code.h"
#include "console_core.h"
#include "fuzz_support.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

const card::TableFile& ibm029() {
    static const card::TableFile table = [] {
        card::TableFile t;
        QString why;
        if (!card::parseTableData(fuzzsupport::resource("zazozid/IBM029.code"), &t, &why)) std::abort();
        return t;
    }();
    return table;
}

QByteArray masked(const QByteArray& deck, qsizetype cards) {
    QByteArray out = deck.left(cards * card::kCardBytes);
    auto* w = reinterpret_cast<quint16*>(out.data());
    for (qsizetype i = 0; i < out.size() / 2; ++i)
        w[i] &= card::kPatternMask;
    return out;
}

void checkRenderings(card::ConsoleCore& core) {
    const qsizetype cards = core.wholeCards();
    core.metLhexa(false);
    core.faitTexte();
    const QString text = core.montrer();
    FUZZ_CHECK(text.count(QLatin1Char('\n')) >= cards);
    // The UTF-16 text file: byte-order mark and the text in host order.
    QByteArray file;
    const char16_t bom = 0xFEFF;
    file.append(reinterpret_cast<const char*>(&bom), 2);
    file.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    FUZZ_CHECK(file.size() == 2 + 2 * text.size());

    core.metLhexa(true);
    core.faitTexte();
    FUZZ_CHECK(core.montrer().size() == cards * (5 * 68 + 1));
    core.metLhexa(false);

    core.faitHexa();
    const QByteArray capture = core.montrex();
    FUZZ_CHECK(capture.size() == cards * 320);
    FUZZ_CHECK(card::parseCapture(capture) == masked(core.paquets(), cards));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool withTable = in.ConsumeBool();
    const bool secondFile = in.ConsumeBool();
    const std::string rest = in.ConsumeRemainingBytesAsString();
    const QByteArray bytes(rest.data(), qsizetype(rest.size()));

    card::ConsoleCore core;
    if (withTable) core.tableCodage(ibm029());
    // A file short of one card's bytes, holding anything but digits, commas and line ends, or holding no
    // whole card of column words, is passed over and changes nothing.
    const bool taken = core.relire(bytes, true);
    FUZZ_CHECK(taken == (bytes.size() >= card::kCardBytes && card::captureProblem(bytes).isEmpty() &&
                         card::parseCapture(bytes).size() >= card::kCardBytes));
    if (!taken) FUZZ_CHECK(core.paquets().isEmpty());
    if (secondFile) core.relire(bytes, false); // add mode: a second copy after a possibly partial card
    checkRenderings(core);
    // A card taken from the reader: any length is completed or cut to one card.
    core.prendre(bytes.left(200), 0);
    FUZZ_CHECK(core.paquets().size() % 2 == 0);
    return 0;
}
