// Card decks in other tools' forms: column binary, text decks punched through a table, text kept as ASCII,
// and punched columns the table does not define.
#include "card_test_util.h"
#include "console_core.h"
#include "deck_forms.h"

#include <gtest/gtest.h>

#include <QFile>

using namespace card;
using namespace cardtest;

namespace {

QString resource(const char* name) {
    return QStringLiteral(CARD_TEST_RESOURCES "/") + QString::fromLatin1(name);
}

QByteArray readData(const char* name) {
    QFile f(QStringLiteral(CARD_TEST_DATA "/") + QString::fromLatin1(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every pattern 0..4095 once, 80 to a card, the last card completed with blanks.
QByteArray everyPattern() {
    QByteArray deck;
    Card c{};
    for (int p = 0; p <= kPatternMask; ++p) {
        c[size_t(p % kColumns)] = quint16(p);
        if (p % kColumns == kColumns - 1 || p == kPatternMask) {
            deck += cardToBytes(c);
            c = Card{};
        }
    }
    return deck;
}

TEST(ColumnBinary, BitsParityAndMarkOfAKnownColumn) {
    // column 1: rows 12 and 1 (A on the 029); column 2: rows 0, 8, 2 (0x105); column 3 blank
    const QByteArray cbn = toColumnBinary(cardToBytes(cardOf({0x802, 0x105, 0})));
    ASSERT_EQ(cbn.size(), 160);
    EXPECT_EQ(quint8(cbn[0]), 0x80 | 0x40 | 0x24); // mark, parity (two bits set), rows 12 and 1
    EXPECT_EQ(quint8(cbn[1]), 0x40);               // no row among 4..9: parity alone
    EXPECT_EQ(quint8(cbn[2]), 0x40 | 0x08 | 0x02); // rows 0 and 2, parity
    EXPECT_EQ(quint8(cbn[3]), 0x02);               // row 8 alone: already odd
    EXPECT_EQ(quint8(cbn[4]), 0x40);
    EXPECT_EQ(quint8(cbn[5]), 0x40);
}

TEST(ColumnBinary, EveryPatternRoundTripsAndTheUpperBitsAreDropped) {
    const QByteArray deck = everyPattern();
    const QByteArray cbn = toColumnBinary(deck);
    ASSERT_EQ(cbn.size(), deck.size());
    for (qsizetype i = 0; i < cbn.size(); ++i) {
        EXPECT_EQ(std::popcount(unsigned(quint8(cbn[i]) & 0x7F)) % 2, 1) << "byte " << i;
        EXPECT_EQ(bool(quint8(cbn[i]) & 0x80), i % 160 == 0) << "byte " << i;
    }
    QByteArray back;
    QString reason;
    ASSERT_TRUE(fromColumnBinary(cbn, &back, &reason)) << reason.toStdString();
    EXPECT_EQ(back, deck);
    EXPECT_EQ(toColumnBinary(back), cbn);

    QByteArray high = cardToBytes(cardOf({quint16(0xF802)}));
    ASSERT_TRUE(fromColumnBinary(toColumnBinary(high), &back, &reason));
    EXPECT_EQ(cardFromBytes(back)[0], 0x802);
}

struct CbnFault {
    const char* name;
    qsizetype byte; // flipped bit below
    quint8 flip;
    const char* message;
};

TEST(ColumnBinary, FaultsAreRefusedNamingCardAndColumn) {
    const QByteArray good = toColumnBinary(everyPattern().left(3 * 160));
    const QList<CbnFault> faults{
        {"parityFirstByte", 160 + 2 * 4, 0x01, "card 2, column 5: parity error in the first byte"},
        {"paritySecondByte", 2 * 160 + 2 * 79 + 1, 0x40,
         "card 3, column 80: parity error in the second byte"},
        {"markMissing", 160, 0x80, "card 2, column 1: the card's first byte lacks its mark"},
        {"markMisplaced", 2 * 11 + 1, 0x80, "card 1, column 12: bit 7 set in the second byte"},
    };
    for (const CbnFault& f : faults) {
        QByteArray bad = good;
        bad[f.byte] = char(quint8(bad[f.byte]) ^ f.flip);
        QByteArray deck("untouched");
        QString reason;
        EXPECT_FALSE(fromColumnBinary(bad, &deck, &reason)) << f.name;
        EXPECT_TRUE(reason.startsWith(QLatin1String(f.message))) << f.name << ": " << reason.toStdString();
        EXPECT_EQ(deck, QByteArray("untouched")) << f.name;
    }
    QByteArray deck;
    QString reason;
    EXPECT_FALSE(fromColumnBinary(good.left(160 + 7), &deck, &reason));
    EXPECT_TRUE(reason.startsWith(QLatin1String("card 2, column 4: the file ends inside the card")))
        << reason.toStdString();
}

class TextDeckTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(core.tableCodage(resource("IBM029.code"))); }
    ConsoleCore core;
    bool punch(const QByteArray& text, QByteArray* deck, QString* reason) {
        return fromTextDeck(text, KeypunchInverse(core.tableCode(), core.defined()), deck, reason);
    }
};

// The real FORTRAN jobs, as an operator would punch them (the 029 has no lower case), go into cards and
// come back out as the same text, and every card form of that deck round-trips byte for byte.
TEST_F(TextDeckTest, RealJobsRoundTripThroughEveryForm) {
    for (const char* job : {"primes.job", "laplace.job", "csort.job"}) {
        const QByteArray original = readData(job).toUpper();
        ASSERT_FALSE(original.isEmpty()) << job;
        QByteArray deck;
        QString reason;
        ASSERT_TRUE(punch(original, &deck, &reason)) << job << ": " << reason.toStdString();
        const qsizetype lines = original.count('\n');
        ASSERT_EQ(deck.size(), lines * 160) << job;

        core.consoleEfface();
        for (qsizetype at = 0; at < deck.size(); at += 160)
            core.prendre(deck.mid(at, 160));
        // the ASCII deck is the job with LF line ends and no trailing blanks
        EXPECT_EQ(toAsciiDeck(core.montrer()), asAsciiDeck(original)) << job;
        EXPECT_EQ(core.unknownColumns(), 0) << job;

        // ASCII deck punched again gives the same cards
        QByteArray again;
        ASSERT_TRUE(punch(toAsciiDeck(core.montrer()), &again, &reason)) << job;
        EXPECT_EQ(again, deck) << job;
        // column binary and raw capture round trips
        QByteArray fromCbn;
        ASSERT_TRUE(fromColumnBinary(toColumnBinary(deck), &fromCbn, &reason)) << job;
        EXPECT_EQ(fromCbn, deck) << job;
        core.faitHexa();
        EXPECT_EQ(parseCapture(core.montrex()), deck) << job;
    }
}

TEST_F(TextDeckTest, LinesAndRefusals) {
    QByteArray deck;
    QString reason;
    // LF, CR LF, an empty line (a blank card), a last line without its end
    ASSERT_TRUE(punch("A\r\n\nB1", &deck, &reason)) << reason.toStdString();
    ASSERT_EQ(deck.size(), 3 * 160);
    EXPECT_EQ(cardFromBytes(deck, 0), cardOf({0x802}));
    EXPECT_EQ(cardFromBytes(deck, 160), Card{});
    EXPECT_EQ(cardFromBytes(deck, 320), cardOf({0x804, 0x002}));

    // The console's own text file (UTF-16 with its byte-order mark, either order) and a UTF-8 mark
    for (const QByteArray& marked : {QByteArray("\xFF\xFE"
                                                "A\0\r\0\n\0B\0"
                                                "1\0",
                                                12),
                                     QByteArray("\xFE\xFF"
                                                "\0A\0\r\0\n\0B"
                                                "\0"
                                                "1",
                                                12),
                                     QByteArray("\xEF\xBB\xBF"
                                                "A\r\nB1")}) {
        deck.clear();
        ASSERT_TRUE(punch(marked, &deck, &reason)) << reason.toStdString();
        ASSERT_EQ(deck.size(), 2 * 160);
        EXPECT_EQ(cardFromBytes(deck, 0), cardOf({0x802}));
        EXPECT_EQ(cardFromBytes(deck, 160), cardOf({0x804, 0x002}));
    }

    struct Refusal {
        const char* name;
        QByteArray text;
        const char* message;
    };
    const QList<Refusal> refusals{
        {"lowerCase", "HELLO\nC  Prime", "line 2, column 5: 'r' (U+0072) cannot be punched"},
        {"tab", "AB\tC", "line 1, column 3: (U+0009) cannot be punched"},
        {"tooLong", QByteArray(80, 'X') + "\n" + QByteArray(81, 'Y'), "line 2, column 81: longer than"},
        {"secondUtf8Mark",
         QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                    "FOR\r\n"),
         "line 1, column 1: (U+FEFF) cannot be punched"},
        {"utf16CutInHalf",
         QByteArray("\xFF\xFE"
                    "A\0B",
                    5),
         "line 1, column 2: '\uFFFD' (U+FFFD) cannot be punched"},
    };
    for (const Refusal& r : refusals) {
        deck = "untouched";
        EXPECT_FALSE(punch(r.text, &deck, &reason)) << r.name;
        EXPECT_TRUE(reason.startsWith(QString::fromUtf8(r.message)))
            << r.name << ": " << reason.toStdString();
        EXPECT_EQ(deck, QByteArray("untouched")) << r.name;
    }
}

TEST(KeypunchInverseRule, FewestHolesThenLowestValue) {
    ConsoleCore core;
    auto e = syntheticEntries(20, u'a', 0x10);
    e.append({QStringLiteral("12,0,1"), QStringLiteral("X")}); // 3 holes
    e.append({QStringLiteral("11,2"), QStringLiteral("X")});   // 2 holes, 0x404
    e.append({QStringLiteral("12,3"), QStringLiteral("X")});   // 2 holes, 0x808
    e.append({QStringLiteral("0,8"), QStringLiteral("Y")});    // 0x101
    e.append({QStringLiteral("0,7"), QStringLiteral("Y")});    // 0x081, lower
    core.tableCodage(TableFile{QStringLiteral("T"), e});
    const KeypunchInverse inv(core.tableCode(), core.defined());
    quint16 p = 0;
    ASSERT_TRUE(inv.punch(u'X', &p));
    EXPECT_EQ(p, 0x404);
    ASSERT_TRUE(inv.punch(u'Y', &p));
    EXPECT_EQ(p, 0x081);
    ASSERT_TRUE(inv.punch(u' ', &p)); // blank column: the table's blank
    EXPECT_EQ(p, 0);
    EXPECT_FALSE(inv.punch(u'Z', &p));
}

TEST(MarkUnknown, LaceColumnShowsBlankUnlessMarked) {
    ConsoleCore core;
    ASSERT_TRUE(core.tableCodage(resource("IBM029.code")));
    core.prendre(cardToBytes(cardOf({0x802, 0xFFF, 0, 0x802, 0x0F0})));
    EXPECT_TRUE(core.montrer().startsWith(QLatin1String("A  A ")));
    EXPECT_EQ(core.unknownColumns(), 2);
    core.setMarkUnknown(true);
    EXPECT_TRUE(core.montrer().startsWith(QStringLiteral("A\u00A4 A\u00A4 ")))
        << core.montrer().toStdString();
    // a new card follows the mode; a table whose texts are longer than one character marks too
    core.prendre(cardToBytes(cardOf({0xFFF})));
    EXPECT_TRUE(core.montrer().split(u'\n')[1].startsWith(QStringLiteral("\u00A4 ")));
    auto e = syntheticEntries(19);
    e.append({QStringLiteral("12,1"), QStringLiteral("<A>")});
    core.tableCodage(TableFile{QStringLiteral("Long"), e});
    EXPECT_TRUE(core.montrer().startsWith(QStringLiteral("<A>\u00A4 <A>\u00A4 ")))
        << core.montrer().toStdString();
    core.setMarkUnknown(false);
    EXPECT_TRUE(core.montrer().startsWith(QLatin1String("<A>  <A>  ")));
}

} // namespace

TEST(DeckFormByName, ExtensionsWithoutRegardToCase) {
    const struct {
        const char* path;
        DeckInput form;
    } rows[] = {
        {"job.cbn", DeckInput::Cbn},   {"JOB.CBN", DeckInput::Cbn},     {"job.txt", DeckInput::Text},
        {"job.TEXT", DeckInput::Text}, {"job.asc", DeckInput::Text},    {"job.brt", DeckInput::Brt},
        {"job", DeckInput::Brt},       {"dir.cbn/job", DeckInput::Brt}, {"job.asc.brt", DeckInput::Brt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(deckInputForName(QString::fromLatin1(row.path)), row.form) << row.path;
}
