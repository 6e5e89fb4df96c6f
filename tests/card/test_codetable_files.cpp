// The card code tables shipped with the program, checked against the card codes they stand for, and a
// real card deck punched and read back through the 029 table.
#include "card_test_util.h"
#include "console_core.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

using namespace card;

namespace {

// Joins the directory named by the CARD_TEST_RESOURCES macro with a file name. The tables and the
// sample deck are then read from that directory, not from the working directory.
QString resource(const char* name) {
    return QStringLiteral(CARD_TEST_RESOURCES "/") + QString::fromLatin1(name);
}

// Builds a 12-row pattern from row numbers: row 12 is bit 0x800, row 11 is bit 0x400, and rows 0
// to 9 are bit 1 << r. For example, rows({12, 1}) is 0x800 | 0x002 = 0x802.
quint16 rows(std::initializer_list<int> rs) {
    quint16 v = 0;
    // Rows are ORed, so naming a row twice sets its bit once. The key strings that patternValue
    // reads are added instead.
    for (int r : rs)
        v |= quint16(r == 12 ? 0x800 : r == 11 ? 0x400 : 1 << r);
    return v;
}

// One shipped table file, with the number of keys it must hold.
struct Shipped {
    const char* file;
    int patterns;
};

class ShippedTableTest : public ::testing::TestWithParam<Shipped> {};

// Every key must give a nonzero pattern below 4096, which is a real 12-row punch. No two keys may
// give the same pattern, and each text must be one character that is not a control character.
TEST_P(ShippedTableTest, LoadsWithDistinctPatternsAndNothingLeftOut) {
    TableFile t;
    QString reason;
    ASSERT_TRUE(readTableFile(resource(GetParam().file), &t, &reason)) << reason.toStdString();
    EXPECT_FALSE(t.displayName.isEmpty());
    EXPECT_EQ(t.entries.size(), GetParam().patterns);
    QSet<quint64> seen;
    for (const auto& [key, text] : t.entries) {
        const quint64 v = patternValue(key);
        EXPECT_LT(v, 4096u) << key.toStdString();
        EXPECT_NE(v, 0u);
        EXPECT_FALSE(seen.contains(v)) << "two keys punch " << key.toStdString();
        seen.insert(v);
        EXPECT_EQ(text.size(), 1) << key.toStdString();
        EXPECT_FALSE(text.at(0).category() == QChar::Other_Control) << key.toStdString();
    }
    ConsoleCore core;
    // A second load goes through ConsoleCore. No key may fall outside the table that the console
    // indexes, so skippedKeys must stay empty.
    ASSERT_TRUE(core.tableCodage(resource(GetParam().file)));
    EXPECT_TRUE(core.skippedKeys().isEmpty());
}

// Test names are the file names without extension or dashes. For example, "IBM026-commercial.code"
// gives IBM026commercial, since gtest parameter names may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Files, ShippedTableTest,
                         ::testing::Values(Shipped{"IBM029.code", 62}, Shipped{"IBM026-commercial.code", 47},
                                           Shipped{"IBM026-FORTRAN.code", 47}, Shipped{"EBCDIC.code", 255}),
                         [](const auto& tested) {
                             QString n = QString::fromLatin1(tested.param.file).section(u'.', 0, 0);
                             return n.remove(u'-').toStdString();
                         });

// One expected lookup: a table file, a 12-row pattern, and the UTF-8 text that this table must
// give for it.
struct Punch {
    const char* table;
    quint16 pattern;
    const char* text;
};

class ShippedPunchTest : public ::testing::TestWithParam<Punch> {};

TEST_P(ShippedPunchTest, ShowsTheCharacterOfItsCardCode) {
    ConsoleCore core;
    ASSERT_TRUE(core.tableCodage(resource(GetParam().table)));
    // tableCode() is indexed by the pattern itself. The case with pattern 0 checks that a blank
    // column reads as a space.
    EXPECT_EQ(core.tableCode()[GetParam().pattern], QString::fromUtf8(GetParam().text));
}

// The same holes can stand for different characters in different tables. Row 12 alone is "&" under
// 029 and 026 commercial, but "+" under 026 FORTRAN.
INSTANTIATE_TEST_SUITE_P(
    Codes, ShippedPunchTest,
    ::testing::Values(
        Punch{"IBM029.code", rows({12, 1}), "A"}, Punch{"IBM029.code", rows({11, 9}), "R"},
        Punch{"IBM029.code", rows({0, 2}), "S"}, Punch{"IBM029.code", rows({0, 9}), "Z"},
        Punch{"IBM029.code", rows({0}), "0"}, Punch{"IBM029.code", rows({12}), "&"},
        Punch{"IBM029.code", rows({11}), "-"}, Punch{"IBM029.code", rows({0, 1}), "/"},
        Punch{"IBM029.code", rows({12, 8, 2}), "["}, Punch{"IBM029.code", rows({12, 8, 7}), "|"},
        Punch{"IBM029.code", rows({11, 8, 2}), "!"}, Punch{"IBM029.code", rows({11, 8, 7}), "^"},
        Punch{"IBM029.code", rows({0, 8, 5}), "_"}, Punch{"IBM029.code", rows({8, 7}), "\""},
        Punch{"IBM029.code", rows({0, 8, 2}), " "}, Punch{"IBM029.code", 0, " "},
        Punch{"IBM026-commercial.code", rows({12}), "&"},
        Punch{"IBM026-commercial.code", rows({12, 8, 4}), "\u2311"},
        Punch{"IBM026-commercial.code", rows({8, 4}), "@"}, Punch{"IBM026-FORTRAN.code", rows({12}), "+"},
        Punch{"IBM026-FORTRAN.code", rows({0, 8, 4}), "("}, Punch{"IBM026-FORTRAN.code", rows({8, 3}), "="},
        Punch{"EBCDIC.code", rows({12, 0}), "{"}, Punch{"EBCDIC.code", rows({11, 0}), "}"},
        Punch{"EBCDIC.code", rows({0, 8, 2}), "\\"}, Punch{"EBCDIC.code", rows({12, 11}), "\u00a6"},
        Punch{"EBCDIC.code", rows({12, 8, 2}), "\u00a2"}, Punch{"EBCDIC.code", rows({11, 8, 7}), "\u00ac"},
        Punch{"EBCDIC.code", rows({12, 0, 1}), "a"}, Punch{"EBCDIC.code", rows({11, 0, 9}), "z"},
        Punch{"EBCDIC.code", rows({8, 1}), "`"}, Punch{"EBCDIC.code", rows({0, 9, 5}), "\u240a"}),
    // Named by table and holes, so that the names stay the same from one run to the next.
    [](const auto& tested) {
        QString n = QString::fromLatin1(tested.param.table).section(u'.', 0, 0);
        // The pattern is written as three hexadecimal digits, so IBM029.code with rows({12, 1})
        // becomes IBM029_802.
        return QStringLiteral("%1_%2")
            .arg(n.remove(u'-'))
            .arg(tested.param.pattern, 3, 16, QLatin1Char('0'))
            .toStdString();
    });

// The 029 table read backwards: character to pattern, as a keypunch would punch it.
QHash<QChar, quint16> keypunch(const ConsoleCore& core) {
    // Patterns 1 to 4095 are walked upward, and each one whose text is not a single space maps its
    // first character to that pattern. If two patterns shared a character, insert would keep the
    // higher one.
    QHash<QChar, quint16> k;
    for (int p = 1; p < 4096; ++p)
        if (core.tableCode()[p] != QLatin1String(" ")) k.insert(core.tableCode()[p].at(0), quint16(p));
    // Patterns whose text is a space are skipped by the loop, 0,8,2 among them. The space is
    // therefore set here to the blank column, pattern 0.
    k.insert(QLatin1Char(' '), 0);
    return k;
}

// Each non-empty line of the deck file is punched column by column through the inverted 029 table
// and fed in with prendre. The console's text must then give those lines back. After that, the raw
// capture is reread into a second console.
TEST(RealDeck, PrimesJobPunchedThrough029ReadsBackAsItsText) {
    QFile f(QStringLiteral(CARD_TEST_DATA "/primes.job"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The split is on CR LF and drops empty parts, so blank lines of the file become no cards and
    // no expected lines.
    const QStringList lines =
        QString::fromLatin1(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_GT(lines.size(), 30);

    ConsoleCore core;
    ASSERT_TRUE(core.tableCodage(resource("IBM029.code")));
    const auto punch = keypunch(core);
    QString expected;
    for (const QString& line : lines) {
        // the 029 has no lower case: operators punched comments in capitals
        const QString text = line.toUpper().leftJustified(80, QLatin1Char(' '), true);
        Card c{};
        for (int i = 0; i < 80; ++i) {
            // A character that 029 cannot punch stops the test here, rather than leaving a blank
            // column that would still compare wrongly.
            ASSERT_TRUE(punch.contains(text.at(i))) << "no punch for " << text.at(i).toLatin1();
            c[size_t(i)] = punch.value(text.at(i));
        }
        core.prendre(cardToBytes(c));
        expected += text + QLatin1Char('\n');
    }
    EXPECT_EQ(core.montrer(), expected);

    // through a raw capture and back, in a fresh console
    core.faitHexa();
    // A capture is 320 bytes per card: 80 words of three hexadecimal digits, each followed by a
    // comma or a line feed.
    EXPECT_EQ(core.montrex().size(), 320 * lines.size());
    ConsoleCore again;
    ASSERT_TRUE(again.tableCodage(resource("IBM029.code")));
    // With replace set to true, the reread becomes the whole deck of the fresh console.
    ASSERT_TRUE(again.relire(core.montrex(), true));
    EXPECT_EQ(again.montrer(), expected);
}

// The sample deck is a raw capture on disk. Under 029, its second line must hold the pangram and
// digits, and its third line the special characters.
TEST(RealDeck, ShippedSampleDeckDecodesUnder029) {
    QFile f(resource("samples/hello.brt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    ConsoleCore core;
    ASSERT_TRUE(core.tableCodage(resource("IBM029.code")));
    ASSERT_TRUE(core.relire(f.readAll(), true));
    const QStringList lines = core.montrer().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 3);
    EXPECT_TRUE(
        lines[1].startsWith(QStringLiteral("THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789")));
    // cent and not signs come out as the documented stand-ins
    EXPECT_TRUE(lines[2].contains(QStringLiteral("= \" [ ^")));
}

} // namespace
