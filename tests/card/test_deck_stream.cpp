// The forms zazozid-cli decode writes card by card must be the console's renderings of the whole deck,
// byte for byte, under any table (texts of several characters, lone and paired surrogates, blanks at the
// ends of lines), with and without the mark for undefined patterns, however small the output buffer.
#include "card_test_util.h"
#include "collect_output.h"

#include "console_core.h"
#include "deck_forms.h"
#include "deck_stream.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace card;
using namespace cardtest;

namespace {

// randomDeck returns cards * kColumns 16-bit words, each in the machine's own byte order, and the
// fixed seed makes every run the same. On a one-in-three draw a word takes any value in 0..0xFFFF.
// Otherwise it comes from the common list, where 0 appears three times, so blank columns and the
// patterns given texts in the odd table below turn up often.
QByteArray randomDeck(int cards, quint32 seed) {
    QRandomGenerator rng(seed);
    QByteArray deck;
    const quint16 common[] = {0, 0, 0, 0x001, 0x002, 0x200, 0x100, 0x801, 0x402, 0x300, 0x0FFF, 0xF005};
    for (int i = 0; i < cards * kColumns; ++i) {
        const quint16 w =
            rng.bounded(3) == 0 ? quint16(rng.bounded(0x10000)) : common[rng.bounded(int(std::size(common)))];
        deck.append(reinterpret_cast<const char*>(&w), 2);
    }
    return deck;
}

// Runs writeDeck for one form into a ChunkedOutput of the given capacity and returns every byte
// gathered, so a single expectation can be checked against several buffer sizes.
QByteArray rendered(const ConsoleCore& core, const QByteArray& deck, DeckForm form, qsizetype capacity) {
    return testsupport::collectOutput([&](tvcore::ChunkedOutput& out) { writeDeck(core, deck, form, out); },
                                      capacity);
}

TEST(DeckStream, EqualsTheConsoleRenderingsOfTheWholeDeck) {
    const QString shipped = QStringLiteral(TV_SOURCE_RESOURCES "/zazozid/");
    QTemporaryDir dir;
    // Texts the fast paths do not cover: several characters, empty, blanks at the end, a line feed, lone
    // surrogates and a pair split over two columns (patterns 1 and 2 side by side).
    QList<QPair<QString, QString>> odd = syntheticEntries(30, u'A', 16);
    // These entries are appended after the 30 synthetic ones. Patterns 1 and 2 hold the two halves
    // of a surrogate pair, so they only join when they fall in neighbouring columns. 0x801 holds a
    // lone low surrogate, and the rest cover empty text, trailing blanks, a line feed and several
    // characters.
    odd += {{rowsOf(1), QString(QChar(0xD83D))},
            {rowsOf(2), QString(QChar(0xDE00))},
            {rowsOf(0x200), QStringLiteral("ab ")},
            {rowsOf(0x100), QString()},
            {rowsOf(0x300), QStringLiteral(" \n ")},
            {rowsOf(0x801), QString(QChar(0xDC00))},
            {rowsOf(0x402), QStringLiteral("\u00e9t\u00e9")}};
    // The odd table is written into the temporary directory, so it is removed along with that
    // directory.
    const QString oddTable =
        writeFile(dir, QStringLiteral("odd.code"), tableText(QStringLiteral("odd"), odd));
    // Two tables shipped with the program plus the synthetic one, so both real mappings and the
    // edge cases are checked.
    const QString tables[] = {shipped + QStringLiteral("IBM029.code"),
                              shipped + QStringLiteral("EBCDIC.code"), oddTable};
    // A one-card deck and a 57-card deck with different seeds: one checks the smallest input, the
    // other a long run with many chunk boundaries.
    const QByteArray decks[] = {randomDeck(1, 1), randomDeck(57, 2)};
    for (const QString& table : tables)
        for (const bool mark : {false, true})
            for (const QByteArray& deck : decks) {
                // A fresh core for each combination, so neither the table, the mark nor the cards
                // leak from one case into the next.
                ConsoleCore core;
                ASSERT_TRUE(core.tableCodage(table)) << table.toStdString();
                core.setMarkUnknown(mark);
                // Feeds the deck one card of kCardBytes at a time, the way the console receives
                // readings.
                for (qsizetype at = 0; at < deck.size(); at += kCardBytes)
                    core.prendre(deck.mid(at, kCardBytes));
                core.faitTexte();
                const QString text = core.montrer();
                // The expected Text form is the byte-order mark FF FE followed by the raw UTF-16
                // units of the console's text.
                QByteArray utf16("\xFF\xFE", 2);
                utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
                core.faitHexa();
                const QByteArray brt = core.montrex();
                // The hex rendering comes from faitTexte with the lhexa flag set. The flag is
                // cleared again afterwards, so writeDeck below sees the same setting the text
                // rendering used.
                core.metLhexa(true);
                core.faitTexte();
                const QString hex = core.montrer();
                core.metLhexa(false);
                struct Row {
                    DeckForm form;
                    QByteArray expected;
                };
                const Row rows[] = {
                    {DeckForm::Utf8, text.toUtf8()},       {DeckForm::Text, utf16},
                    {DeckForm::Hex, hex.toUtf8()},         {DeckForm::Brt, brt},
                    {DeckForm::Cbn, toColumnBinary(deck)}, {DeckForm::Ascii, toAsciiDeck(text)}};
                for (const Row& r : rows)
                    for (const qsizetype capacity : {qsizetype(400), qsizetype(1) << 20}) {
                        SCOPED_TRACE(testing::Message() << table.toStdString() << ", mark " << mark << ", "
                                                        << deck.size() / kCardBytes << " cards, form "
                                                        << int(r.form) << ", buffer " << capacity);
                        EXPECT_EQ(rendered(core, deck, r.form, capacity), r.expected);
                    }
                // The helper's count of unknown columns must match the core's own count for the
                // same table and deck.
                EXPECT_EQ(unknownColumns(core, deck), core.unknownColumns());
            }
}

} // namespace

namespace {

TEST(CaptureWordReader, ReadsAsTheWholeFileRuleWhereverThePiecesEnd) {
    struct Row {
        const char* name;
        QByteArray text;
    };
    QByteArray card;
    for (int i = 0; i < kColumns; ++i)
        card += QByteArray::number(i * 37 % 4096, 16) + ((i + 1) % 20 == 0 ? "\n" : ",");
    const Row rows[] = {
        {"two cards and a part", card + card + "1,2,3"},
        {"crlf and blank lines", QByteArray(card).replace("\n", "\r\n\r\n") + "fff\r\n"},
        {"double commas and blank lines", "1,,2,3,,\n\n,6" + card},
        {"long values keep 16 bits", "123456789abcdef," + card + "1"},
        {"ends on a card", card},
        {"empty", ""},
    };
    for (const Row& r : rows) {
        qsizetype wholeBytes = 0;
        // The whole-text parse is the reference: its words and its whole-card byte count are what
        // every piecewise feed must reproduce.
        const QByteArray expected = parseCapture(r.text, &wholeBytes);
        for (qsizetype piece :
             {qsizetype(1), qsizetype(2), qsizetype(5), qsizetype(321), qsizetype(1) << 20}) {
            SCOPED_TRACE(testing::Message() << r.name << ", pieces of " << piece);
            CaptureWordReader reader;
            // One slot per input byte plus one, and n advances by whatever each feed returns.
            std::vector<quint16> words(size_t(r.text.size() + 1));
            qsizetype n = 0;
            for (qsizetype at = 0; at < r.text.size(); at += piece)
                n += reader.feed(r.text.constData() + at, qMin(piece, r.text.size() - at), words.data() + n);
            // finish returns any words the last feed left pending, such as the trailing value of
            // "1,2,3".
            n += reader.finish(words.data() + n);
            EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(words.data()), n * 2), expected);
            EXPECT_EQ(reader.words(), n);
            EXPECT_EQ(reader.wholeCardBytes(), wholeBytes);
        }
    }
}

// Anything but digits, commas and line ends stops the reader at that byte, named with its line and column
// as the whole-file check names it, wherever the pieces end.
TEST(CaptureWordReader, RefusesOtherBytesWithTheirLineAndColumn) {
    QByteArray card;
    for (int i = 0; i < kColumns; ++i)
        card += QByteArray("0a1") + ((i + 1) % 20 == 0 ? "\n" : ",");
    const struct {
        const char* name;
        QByteArray text;
        const char* where;
    } rows[] = {
        {"semicolon", "1,2;3\n" + card, "line 1, column 4"},
        {"blank after a card", card + " ", "line 5, column 1"},
        {"tab after crlf lines", QByteArray(card).replace("\n", "\r\n") + "12\t", "line 5, column 3"},
        {"lone cr ends a line", "1\r2,g", "line 2, column 3"},
    };
    for (const auto& r : rows) {
        const QString whole = captureProblem(r.text);
        EXPECT_TRUE(whole.contains(QLatin1String(r.where))) << r.name << ": " << whole.toStdString();
        for (qsizetype piece : {qsizetype(1), qsizetype(3), qsizetype(64), qsizetype(1) << 20}) {
            SCOPED_TRACE(testing::Message() << r.name << ", pieces of " << piece);
            CaptureWordReader reader;
            std::vector<quint16> words(size_t(r.text.size() + 1));
            qsizetype n = 0;
            // Feeding stops as soon as the reader fails, so the failure and its reason come from
            // the first bad byte only.
            for (qsizetype at = 0; at < r.text.size() && !reader.failed(); at += piece)
                n += reader.feed(r.text.constData() + at, qMin(piece, r.text.size() - at), words.data() + n);
            ASSERT_TRUE(reader.failed());
            EXPECT_EQ(reader.why(), whole);
        }
    }
    // Two whole cards of valid text raise no problem at all.
    EXPECT_TRUE(captureProblem(card + card).isEmpty());
}

} // namespace
