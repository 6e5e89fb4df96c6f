// The card console's rules without its window: table loading, pattern values, the test deck, the
// renderings of a card and of the deck, and the raw capture format.
#include "card_test_util.h"
#include "console_core.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace card;
using namespace cardtest;

namespace {

// Stands in for the console window. replaceAll sets the whole shown text and append adds to it,
// and the counters let a test tell a full re-rendering from one appended card.
struct RecordingSink : ConsoleSink {
    QString shown;
    QString name;
    int replaces = 0;
    int appends = 0;
    void replaceAll(const QString& text) override {
        shown = text;
        ++replaces;
    }
    void append(const QString& text) override {
        shown += text;
        ++appends;
    }
    void setDisplayName(const QString& n) override { name = n; }
};

class ConsoleCoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    RecordingSink sink;
    // Members are built in declaration order, so the sink exists before the core that renders into
    // it. Every rendering lands in sink.shown.
    ConsoleCore core{&sink};

    // Writes a table file into the temporary directory and returns its path.
    QString table(const QString& file, const QString& name, const QList<QPair<QString, QString>>& e) {
        return writeFile(dir, file, tableText(name, e));
    }
    // A small table: 12,1 A, 12,2 B, ..., with padding patterns up to 20 keys.
    QString letters() {
        QList<QPair<QString, QString>> e;
        // Keys 12,1 to 12,9 stand for A to I.
        for (int i = 0; i < 9; ++i)
            e.append({QStringLiteral("12,%1").arg(i + 1), QString(QChar(u'A' + i))});
        // Single-digit keys are single rows, so key "0" is pattern 0x001 and shows "0". With the
        // display name, the table holds the 20 keys the loader needs.
        for (int i = 0; i < 10; ++i)
            e.append({QString::number(i), QString::number(i)});
        return table(QStringLiteral("letters.code"), QStringLiteral("Letters"), e);
    }
    // Concatenates the cards' bytes, 160 per card, in the layout that paquets() returns.
    static QByteArray deckOf(const QList<Card>& cards) {
        QByteArray b;
        for (const Card& c : cards)
            b += cardToBytes(c);
        return b;
    }
};

struct PatternCase {
    const char* name;
    const char* key;
    quint64 value;
};

class PatternValueTest : public ::testing::TestWithParam<PatternCase> {};

// As these cases pin it down, each comma-separated part is read as its leading integer, with 0
// when it has none. Rows below 10 give bit r and rows from 10 up give bit r - 1. The parts' bits
// are added, not ORed: "0,8,2" is 0x001 + 0x100 + 0x004 = 0x105, and "12,12" is 0x1000. The cases
// fit a shift taken modulo 32: "33" gives bit 0, and "-1" gives bit 31.
TEST_P(PatternValueTest, IsTheSumOfTheRowsBits) {
    EXPECT_EQ(patternValue(QString::fromUtf8(GetParam().key)), GetParam().value);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PatternValueTest,
    ::testing::Values(PatternCase{"row11", "11", 0x400}, PatternCase{"row12", "12", 0x800},
                      PatternCase{"row0", "0", 0x001}, PatternCase{"row9", "9", 0x200},
                      PatternCase{"row10_is_row9", "10", 0x200}, PatternCase{"letterA", "12,1", 0x802},
                      PatternCase{"threeRows", "0,8,2", 0x105}, PatternCase{"orderFree", "2,8,0", 0x105},
                      PatternCase{"repeatIsSum", "1,1", 0x004}, PatternCase{"emptyKey", "", 0x001},
                      PatternCase{"emptyComponent", "1,,2", 0x007}, PatternCase{"notANumber", "x", 0x001},
                      PatternCase{"digitsThenText", "3abc", 0x008}, PatternCase{"leadingBlank", " 12", 0x800},
                      PatternCase{"sign", "+3", 0x008}, PatternCase{"row12Twice", "12,12", 0x1000},
                      PatternCase{"row13", "13", 0x1000}, PatternCase{"negativeWraps", "-1", 0x80000000ull},
                      PatternCase{"row32", "32", 0x80000000ull}, PatternCase{"row33Wraps", "33", 0x001}),
    [](const auto& tested) { return std::string(tested.param.name); });

TEST_F(ConsoleCoreTest, LoadedTableRendersPunchedRowsAndSpacesElsewhere) {
    ASSERT_TRUE(core.tableCodage(letters()));
    EXPECT_EQ(sink.name, QStringLiteral("Letters"));
    // The table has 4097 entries, indices 0 to 4096, one past the 12-bit range.
    EXPECT_EQ(core.tableCode().size(), 4097);
    // A (12,1), blank, an unnamed pattern, upper bits ignored (0xF804 is B)
    const Card c = cardOf({0x802, 0x000, 0x00F, 0xF804, 0x001});
    const QString line = core.encode(c);
    // One text line per card: 80 columns and a line feed.
    EXPECT_EQ(line.size(), 81);
    EXPECT_EQ(line.left(5), QStringLiteral("A  B0"));
    EXPECT_EQ(line.mid(5, 75), QString(75, QLatin1Char(' ')));
    EXPECT_TRUE(line.endsWith(QLatin1Char('\n')));
}

// Key "2" is bit 4, and "1,1" is 0x002 + 0x002, also 4. So both keys fall on one table entry.
TEST_F(ConsoleCoreTest, RepeatedRowAndItsSumShareOneEntry) {
    auto e = syntheticEntries(18, u'a', 0x100);
    e.append({QStringLiteral("2"), QStringLiteral("two")});
    e.append({QStringLiteral("1,1"), QStringLiteral("one-one")});
    ASSERT_TRUE(core.tableCodage(table(QStringLiteral("t.code"), QStringLiteral("T"), e)));
    // the later of the two keys of pattern 4 wins
    EXPECT_EQ(core.tableCode()[4], QStringLiteral("one-one"));
    // multi-character texts are copied into the rendering unchanged
    EXPECT_TRUE(core.encode(cardOf({0x004})).startsWith(QStringLiteral("one-one ")));
}

// Keys whose value lies past index 4096 are not stored. They are listed in skippedKeys in file
// order, and the table still loads.
TEST_F(ConsoleCoreTest, KeysBeyondTheTableAreLeftOutNotWrittenPast) {
    auto e = syntheticEntries(19);
    e.append({QStringLiteral("12,12"), QStringLiteral("top")});    // 4096: the spare last entry
    e.append({QStringLiteral("12,12,12"), QStringLiteral("far")}); // 6144
    e.append({QStringLiteral("-5"), QStringLiteral("neg")});       // 2^27
    ASSERT_TRUE(core.tableCodage(table(QStringLiteral("t.code"), QStringLiteral("T"), e)));
    EXPECT_EQ(core.tableCode().size(), 4097);
    EXPECT_EQ(core.tableCode()[4096], QStringLiteral("top"));
    EXPECT_EQ(core.skippedKeys(), (QStringList{QStringLiteral("12,12,12"), QStringLiteral("-5")}));
}

// A refused load must leave everything as it was: display name, table entries, test deck and view.
// Their state is captured first.
TEST_F(ConsoleCoreTest, RefusedTablesChangeNothing) {
    ASSERT_TRUE(core.tableCodage(letters()));
    core.prendre(cardToBytes(cardOf({0x802})));
    // badCard() is the test deck built from the loaded table. A refused table must not rebuild it.
    const QByteArray testDeck = core.badCard();
    const QString shown = sink.shown;

    // Twenty entries are enough keys, so only the missing "affiche" display name can refuse this
    // table.
    auto withoutName = syntheticEntries(20);
    struct Case {
        const char* name;
        QByteArray contents;
        const char* reason;
    };
    const QList<Case> cases{
        {"nineteenKeys", tableText(QStringLiteral("Short"), syntheticEntries(18)), "holds 19 keys"},
        {"noDisplayName", tableText(QString(), withoutName), "no \"affiche\""},
        {"arrayRoot", QByteArray("(\"a\", \"b\")"), "not a dictionary"},
        {"stringRoot", QByteArray("\"just text\""), "not a dictionary"},
        {"broken", QByteArray("{ \"affiche\" = \"x\" "), "not a property list"},
        {"nestedValue",
         tableText(QStringLiteral("N"), syntheticEntries(19)).replace("}\n", "\"5\" = { a = b; };\n}\n"),
         "key \"5\" is not a string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString reason;
        EXPECT_FALSE(core.tableCodage(writeFile(dir, QString::fromLatin1(c.name), c.contents), &reason));
        EXPECT_TRUE(reason.contains(QString::fromUtf8(c.reason))) << reason.toStdString();
        EXPECT_EQ(sink.name, QStringLiteral("Letters"));
        EXPECT_EQ(core.displayName(), QStringLiteral("Letters"));
        EXPECT_EQ(core.tableCode()[0x802], QStringLiteral("A"));
        EXPECT_EQ(core.badCard(), testDeck);
        EXPECT_EQ(sink.shown, shown);
    }
    QString reason;
    EXPECT_FALSE(core.tableCodage(dir.filePath(QStringLiteral("missing.code")), &reason));
    EXPECT_EQ(reason, QStringLiteral("no such file"));
    // A directory path is refused too. Its reason is not checked.
    EXPECT_FALSE(core.tableCodage(dir.path(), &reason));
}

TEST_F(ConsoleCoreTest, TwentyKeysIsEnough) {
    // Nineteen entries plus the display name make 20 keys, the fewest that load. 18 entries are
    // refused as holding 19 keys.
    EXPECT_TRUE(core.tableCodage(table(QStringLiteral("t.code"), QStringLiteral("T"), syntheticEntries(19))));
}

// Each pair is a number of entries and the number of test cards that fausseCarte must make. The
// deck is 160 bytes per card.
TEST_F(ConsoleCoreTest, TestDeckSizeFollowsThePatternCount) {
    const QList<QPair<int, int>> cases{{19, 1},  {79, 1},  {80, 1},  {81, 2},
                                       {159, 2}, {160, 3}, {161, 3}, {239, 3}};
    for (auto [patterns, cards] : cases) {
        SCOPED_TRACE(patterns);
        core.fausseCarte(syntheticEntries(patterns));
        EXPECT_EQ(core.nbrCarte(), cards);
        EXPECT_EQ(core.badCard().size(), cards * 160);
        quint16 words[80];
        for (int k = 0; k < cards; ++k)
            EXPECT_EQ(core.m600_copy_code(words, k), k < cards - 1);
    }
    // 160 patterns: the third card stays blank
    core.fausseCarte(syntheticEntries(160));
    EXPECT_EQ(core.badCard().mid(320), QByteArray(160, '\0'));
}

// The test deck lays the entries out by text, one column each. The empty key's column stays blank,
// although patternValue gives 0x001 for an empty key.
TEST_F(ConsoleCoreTest, TestDeckIsOrderedByTextAndBlanksTheEmptyKey) {
    const QList<QPair<QString, QString>> e{{QStringLiteral("12,3"), QStringLiteral("c")},
                                           {QStringLiteral("12,1"), QStringLiteral("a")},
                                           {QString(), QStringLiteral("B")},
                                           {QStringLiteral("11,1"), QStringLiteral("b")}};
    auto all = e + syntheticEntries(10, u'x'); // x.. sort after a, b, c; "B" before all lower case
    core.fausseCarte(all);
    ASSERT_EQ(core.nbrCarte(), 1);
    quint16 w[80];
    EXPECT_FALSE(core.m600_copy_code(w, 0));
    EXPECT_EQ(w[0], 0);     // "B" from the empty key: blank column
    EXPECT_EQ(w[1], 0x802); // a
    EXPECT_EQ(w[2], 0x402); // b
    EXPECT_EQ(w[3], 0x808); // c
    EXPECT_EQ(w[4], 0x001); // x, the first synthetic key
    // Four entries and ten synthetic ones fill columns 0 to 13, so column 14 is the first blank
    // one.
    EXPECT_EQ(w[14], 0);
}

// With fewer than ten entries, the earlier deck bytes stay but nbrCarte drops to 0. m600_copy_code
// then gives a blank card and false, whatever the index.
TEST_F(ConsoleCoreTest, FewerThanTenKeysKeepTheOldDeckButCountNoCard) {
    core.fausseCarte(syntheticEntries(30));
    const QByteArray before = core.badCard();
    core.fausseCarte(syntheticEntries(9));
    EXPECT_EQ(core.nbrCarte(), 0);
    EXPECT_EQ(core.badCard(), before);
    quint16 w[80];
    EXPECT_FALSE(core.m600_copy_code(w, 0));
    EXPECT_FALSE(core.m600_copy_code(w, 5)); // out of range: a blank card, never a read past the deck
    EXPECT_EQ(w[0], 0);
}

// Key value 64 - i carries text '0' + i, so key 64 is '0' and key 1 is 'o'. Ordered by text, the
// card runs from '0' to 'o' in 64 columns, followed by 16 blank columns.
TEST_F(ConsoleCoreTest, ShowingA64PatternTableAddsNameLineAndOneCard) {
    QList<QPair<QString, QString>> e;
    // texts in descending key order, so the card must reorder them
    for (int i = 0; i < 64; ++i)
        e.append({rowsOf(unsigned(64 - i)), QString(QChar(char16_t(u'0' + i)))});
    ASSERT_TRUE(core.tableCodage(table(QStringLiteral("t.code"), QStringLiteral("Sixty-four"), e)));
    // voirCodage shows the display name line, then the test card.
    core.voirCodage();
    EXPECT_EQ(core.paquets().size(), 0) << "test cards are shown, never added to the deck";
    QString expected = QStringLiteral("Sixty-four\n");
    for (int i = 0; i < 64; ++i)
        expected += QChar(char16_t(u'0' + i));
    expected += QString(16, QLatin1Char(' ')) + QLatin1Char('\n');
    EXPECT_EQ(core.montrer(), expected);
    EXPECT_EQ(sink.shown, expected);
    // a later full rendering shows the deck alone: the test cards were never in it
    core.afficher();
    EXPECT_TRUE(sink.shown.isEmpty());
}

// Hexadecimal rendering shows each column as three upper-case digits and a space. That is sixteen
// columns per line, in groups of four with an extra space between groups, so 80 columns make five
// lines, followed by an empty line.
TEST_F(ConsoleCoreTest, HexadecimalLayoutOfACard) {
    Card c{};
    for (int i = 0; i < 80; ++i)
        c[size_t(i)] = quint16(0xF000 | i); // upper bits are not shown
    core.metLhexa(true);
    const QString hex = core.encode(c);
    const QStringList lines = hex.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 7); // five lines, the empty line, and what follows the last line feed
    EXPECT_EQ(lines[0],
              QStringLiteral("000 001 002 003  004 005 006 007  008 009 00A 00B  00C 00D 00E 00F "));
    EXPECT_EQ(lines[4],
              QStringLiteral("040 041 042 043  044 045 046 047  048 049 04A 04B  04C 04D 04E 04F "));
    EXPECT_TRUE(lines[5].isEmpty());
    EXPECT_TRUE(hex.endsWith(QStringLiteral(" \n\n")));
}

// With no table loaded, a punched column shows kNoTableMark and a blank column shows a space.
TEST_F(ConsoleCoreTest, RenderingWithoutATableMarksHolesInsteadOfIndexing) {
    core.prendre(cardToBytes(cardOf({0x802, 0x000, 0x400})));
    const QString line = core.montrer();
    ASSERT_EQ(line.size(), 81);
    EXPECT_EQ(line.at(0), QChar(ConsoleCore::kNoTableMark));
    EXPECT_EQ(line.at(1), QLatin1Char(' '));
    EXPECT_EQ(line.at(2), QChar(ConsoleCore::kNoTableMark));
    // The test card is shown, but paquets still holds only the one card read in, 160 bytes.
    core.voirCodage(); // one blank card, no name yet
    EXPECT_EQ(core.paquets().size(), 160);
    EXPECT_GT(core.montrer().size(), line.size()) << "the test card is shown after the deck";
}

// Each new card reaches the view through append, with no replaceAll, yet the view still equals the
// full rendering.
TEST_F(ConsoleCoreTest, NewCardsAreAppendedWithoutAFullRendering) {
    ASSERT_TRUE(core.tableCodage(letters()));
    const int replaces = sink.replaces;
    core.prendre(cardToBytes(cardOf({0x802})));
    core.prendre(cardToBytes(cardOf({0x804})));
    EXPECT_EQ(sink.replaces, replaces);
    EXPECT_EQ(sink.appends, 2);
    EXPECT_EQ(sink.shown, core.montrer());
    EXPECT_EQ(core.paquets().size(), 320);

    // in hexadecimal display a new card comes in hexadecimal; switching back re-renders all as text
    core.metLhexa(true);
    core.prendre(cardToBytes(cardOf({0x808})));
    // The new card shows as a hexadecimal block. Its column 0 is 808, and the block ends with its
    // empty line.
    EXPECT_TRUE(sink.shown.endsWith(QStringLiteral("  000 000 000 000 \n\n")));
    EXPECT_TRUE(sink.shown.contains(QStringLiteral("808 000")));
    core.metLhexa(false);
    // Back in text mode, all three cards are re-rendered as A, B and C, one line each.
    EXPECT_EQ(sink.shown.count(QLatin1Char('\n')), 3);
    EXPECT_TRUE(sink.shown.startsWith(QLatin1Char('A')));
    EXPECT_EQ(sink.shown.split(QLatin1Char('\n'))[2].left(1), QStringLiteral("C"));
}

// A new table re-renders the text view, so the 12,1 card now shows Z. The hexadecimal view does
// not depend on the table and is left untouched.
TEST_F(ConsoleCoreTest, LoadingATableReRendersTheDeckInTextModeOnly) {
    ASSERT_TRUE(core.tableCodage(letters()));
    core.prendre(cardToBytes(cardOf({0x802})));
    auto other = syntheticEntries(19);
    other.append({QStringLiteral("12,1"), QStringLiteral("Z")});
    ASSERT_TRUE(core.tableCodage(table(QStringLiteral("z.code"), QStringLiteral("Z"), other)));
    EXPECT_TRUE(sink.shown.startsWith(QLatin1Char('Z')));

    core.metLhexa(true);
    const QString hex = sink.shown;
    ASSERT_TRUE(core.tableCodage(letters()));
    EXPECT_EQ(sink.shown, hex);
}

// faitHexa builds the capture that montrex returns, and cumul counts its cards. Each card is four
// lines of twenty lower-case words: 79 characters and a line feed, 320 bytes per card.
TEST_F(ConsoleCoreTest, RawCaptureOfThreeCardsIs960Bytes) {
    Card a{}, b{}, c{};
    for (int i = 0; i < 80; ++i) {
        a[size_t(i)] = quint16(i);
        b[size_t(i)] = quint16(0xFABC);
        c[size_t(i)] = quint16(0x0FFF - i);
    }
    for (const Card& x : {a, b, c})
        core.prendre(cardToBytes(x));
    core.faitHexa();
    const QByteArray raw = core.montrex();
    ASSERT_EQ(raw.size(), 960);
    EXPECT_EQ(core.cumul(), 3u);
    const QList<QByteArray> lines = raw.split('\n');
    // Three cards make twelve lines. The split also gives an empty part after the final line feed.
    ASSERT_EQ(lines.size(), 13);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(lines[i].size(), 79);
    EXPECT_EQ(lines[0],
              QByteArray("000,001,002,003,004,005,006,007,008,009,00a,00b,00c,00d,00e,00f,010,011,012,013"));
    EXPECT_EQ(lines[4].left(8), QByteArray("abc,abc,")); // upper four bits dropped, lower case
    // Card c ends with columns 78 and 79: 0x0FFF - 78 = 0xFB1 and 0x0FFF - 79 = 0xFB0.
    EXPECT_EQ(lines[11].right(7), QByteArray("fb1,fb0"));
}

struct ParseCase {
    const char* name;
    const char* bytes;
    std::vector<quint16> words;
};

class CaptureParseTest : public ::testing::TestWithParam<ParseCase> {};

// As these cases pin it down, hexadecimal digits of either case build a word, keeping its low 16
// bits. A comma ends a word even when it is empty. A line end ends a word, but blank lines give
// none. Other bytes also end a word.
TEST_P(CaptureParseTest, FormsWordsByTheReReadRule) {
    const QByteArray words = parseCapture(QByteArray(GetParam().bytes));
    // The parsed bytes hold two bytes per word, copied out in memory order.
    std::vector<quint16> got(size_t(words.size() / 2));
    std::memcpy(got.data(), words.constData(), size_t(words.size()));
    EXPECT_EQ(got, GetParam().words);
}

INSTANTIATE_TEST_SUITE_P(Bytes, CaptureParseTest,
                         ::testing::Values(ParseCase{"commaAndLineFeed", "abc,def\n", {0xabc, 0xdef}},
                                           ParseCase{"noFinalSeparator", "001,802", {0x001, 0x802}},
                                           ParseCase{"upperCase", "ABC,0fF\n", {0xabc, 0x0ff}},
                                           ParseCase{"crLfIsOneLineEnd", "001,002\r\n003\r\n", {1, 2, 3}},
                                           ParseCase{"crAlone", "001\r002\r", {1, 2}},
                                           ParseCase{"blankLinesAreNoWords", "\n1\n\n\r\n2\n", {1, 2}},
                                           ParseCase{"leadingSeparator", ",5", {0, 5}},
                                           ParseCase{"doubleSeparator", "1,,2", {1, 0, 2}},
                                           ParseCase{"sixteenBitsKept", "12345", {0x2345}},
                                           ParseCase{"otherBytesEndWords", "7g8 9", {7, 8, 9}}),
                         [](const auto& tested) { return std::string(tested.param.name); });

// The capture holds only 12 bits per column. After a replace re-read, 0xF802 comes back as 0x802
// and 0x1001 as 0x001, and the card added after the capture is gone.
TEST_F(ConsoleCoreTest, ReplaceReReadGivesTheSameDeckWithoutUpperBits) {
    ASSERT_TRUE(core.tableCodage(letters()));
    Card a = cardOf({0xF802, 0x804, 0x1001});
    Card b = cardOf({0x200, 0x808});
    core.prendre(cardToBytes(a));
    core.prendre(cardToBytes(b));
    core.faitHexa();
    const QByteArray file = core.montrex();
    const QString text = core.montrer();
    core.metLhexa(true);
    const QString hex = core.montrer();
    core.metLhexa(false);

    core.prendre(cardToBytes(cardOf({0x801}))); // replaced by the re-read
    ASSERT_TRUE(core.relire(file, /*replace*/ true));
    a[0] = 0x802;
    a[2] = 0x001;
    EXPECT_EQ(core.paquets(), deckOf({a, b}));
    // The text and hexadecimal views after the re-read must equal those taken before it.
    EXPECT_EQ(sink.shown, text);
    core.metLhexa(true);
    EXPECT_EQ(sink.shown, hex);
}

TEST_F(ConsoleCoreTest, AddReReadPutsTheFileAfterTheDeck) {
    ASSERT_TRUE(core.tableCodage(letters()));
    core.prendre(cardToBytes(cardOf({0x802})));
    core.faitHexa();
    // The file holds the one-card capture twice. Added after the deck's one card, that makes three
    // cards.
    const QByteArray file = core.montrex() + core.montrex();
    ASSERT_TRUE(core.relire(file, /*replace*/ false));
    EXPECT_EQ(core.wholeCards(), 3);
    EXPECT_EQ(sink.shown, core.montrer());
    EXPECT_EQ(sink.shown.count(QLatin1Char('A')), 3);
}

TEST_F(ConsoleCoreTest, ShortFilesAreIgnoredAndCrLfFilesReReadExactly) {
    ASSERT_TRUE(core.tableCodage(letters()));
    core.prendre(cardToBytes(cardOf({0x802})));
    const QByteArray deck = core.paquets();
    // A 100-byte file and 159 commas are both refused, and the deck is unchanged.
    EXPECT_FALSE(core.relire(QByteArray(100, '0'), true));
    EXPECT_FALSE(core.relire(QByteArray(159, ','), false));
    EXPECT_EQ(core.paquets(), deck);

    core.prendre(cardToBytes(cardOf({0x804, 0, 0x200})));
    core.faitHexa();
    const QByteArray saved = core.paquets();
    // CR LF, lone CR and doubled line feeds must each re-read to the same two cards, with no
    // dropped columns.
    for (const char* eol : {"\r\n", "\r", "\n\n"}) {
        SCOPED_TRACE(eol);
        QByteArray file = core.montrex();
        file.replace("\n", eol);
        ConsoleCore::ReReadReport report;
        ASSERT_TRUE(core.relire(file, true, &report));
        EXPECT_EQ(core.paquets(), saved);
        EXPECT_EQ(report.cards, 2);
        EXPECT_EQ(report.droppedColumns, 0);
    }
}

// A file that does not end on a whole card: its tail is left out and said, so the view, the deck and every
// later save agree, new cards included.
TEST_F(ConsoleCoreTest, APartialCardNeverEntersTheDeck) {
    ASSERT_TRUE(core.tableCodage(letters()));
    const Card a = cardOf({0x802});
    const Card b = cardOf({0x804, 0x808});
    core.prendre(cardToBytes(a));
    core.faitHexa();
    // The capture of a is 320 bytes. The tail "802,804,808\n" is three words in 12 bytes, which
    // the report gives as 3 columns dropped from byte offset 320, counted from 0.
    const QByteArray file = core.montrex() + "802,804,808\n";
    ConsoleCore::ReReadReport report;
    ASSERT_TRUE(core.relire(file, true, &report));
    EXPECT_EQ(report.cards, 1);
    EXPECT_EQ(report.droppedColumns, 3);
    EXPECT_EQ(report.droppedFrom, 320);
    EXPECT_EQ(report.droppedBytes, 12);
    EXPECT_EQ(core.paquets(), deckOf({a}));

    core.prendre(cardToBytes(b));
    core.faitHexa();
    // A fresh console reads the later capture and gets a and b whole. The partial tail never
    // entered the deck, so b is not shifted.
    ConsoleCore again;
    ASSERT_TRUE(again.relire(core.montrex(), true));
    EXPECT_EQ(again.paquets(), deckOf({a, b})) << "the card read after the partial file is saved whole";
    EXPECT_EQ(core.montrer().count(QLatin1Char('\n')), 2);
}

TEST_F(ConsoleCoreTest, AFileWithoutAWholeCardChangesNothing) {
    ASSERT_TRUE(core.tableCodage(letters()));
    core.prendre(cardToBytes(cardOf({0x802})));
    const QByteArray deck = core.paquets();
    const QString shown = sink.shown;
    // 200 bytes that parse to 50 words: less than a card
    QByteArray file;
    // Fifty words, fewer than one card: the re-read fails, reports 50 dropped columns, and leaves
    // the deck and view unchanged.
    for (int i = 0; i < 50; ++i)
        file += "802\n";
    ConsoleCore::ReReadReport report;
    EXPECT_FALSE(core.relire(file, true, &report));
    EXPECT_EQ(report.droppedColumns, 50);
    EXPECT_EQ(core.paquets(), deck);
    EXPECT_EQ(sink.shown, shown);
}

TEST_F(ConsoleCoreTest, ShortCardDataIsCompletedWithBlankColumns) {
    ASSERT_TRUE(core.tableCodage(letters()));
    // Ten bytes make one 160-byte card, with the missing columns blank. 200 bytes still add one
    // 160-byte card, never two, so the deck is 320 bytes.
    core.prendre(cardToBytes(cardOf({0x802})).left(10));
    EXPECT_EQ(core.paquets().size(), 160);
    core.prendre(cardToBytes(cardOf({0x804})) + QByteArray(40, '\x7f'));
    EXPECT_EQ(core.paquets().size(), 320);
}

TEST_F(ConsoleCoreTest, ClearingEmptiesDeckAndView) {
    ASSERT_TRUE(core.tableCodage(letters()));
    core.prendre(cardToBytes(cardOf({0x802})));
    // consoleEfface empties the deck, its rendering and the view together.
    core.consoleEfface();
    EXPECT_TRUE(core.paquets().isEmpty());
    EXPECT_TRUE(core.montrer().isEmpty());
    EXPECT_TRUE(sink.shown.isEmpty());
}

} // namespace
