// zazozid-cli's preservation tools, run as the user runs them: compare, merge, the record beside a deck
// read and table guessing, on the shipped deck punched from a real FORTRAN job.
#include "sha256.h"
#include "card_code.h"
#include "cli_run.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

using CliRun = testsupport::CliTextRun;
using testsupport::readAll;

const testsupport::TextCli cli{QStringLiteral(ZAZOZID_CLI)};

const QString kPrimes = QStringLiteral(CARD_TEST_RESOURCES "/samples/primes.brt");

// The deck's cards as raw capture text blocks (320 bytes a card).
QList<QByteArray> cardsOf(const QByteArray& capture) {
    QList<QByteArray> cards;
    for (qsizetype i = 0; i + 320 <= capture.size(); i += 320)
        cards << capture.mid(i, 320);
    return cards;
}

QString writeDeck(const QTemporaryDir& dir, const QString& name, const QList<QByteArray>& cards) {
    return testsupport::writeFile(dir, name, cards.join());
}

// Card text with column col (from 0) punched as the pattern.
QByteArray repunch(QByteArray card, int col, const char* pattern) {
    card.replace(col * 4, 3, pattern);
    return card;
}

} // namespace

TEST(ZazozidCliCompare, CardsAndColumns) {
    QTemporaryDir dir;
    const QList<QByteArray> deck = cardsOf(readAll(kPrimes));
    ASSERT_GT(deck.size(), 30);
    QList<QByteArray> missing = deck;
    missing.removeAt(10);
    QList<QByteArray> holes = deck;
    holes[3] = repunch(holes[3], 71, "a5a");
    CliRun r = cli({"compare", kPrimes, writeDeck(dir, "same.brt", deck)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, QStringLiteral("identical: %1 cards\n").arg(deck.size()).toUtf8());
    r = cli({"compare", kPrimes, writeDeck(dir, "missing.brt", missing)});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "A card 11, B card 11: only in A\ndifferent: 0 cards with other holes, 1 only in A, 0 "
                     "only in B, 0 moved\n");
    // Two cards swapped far apart in the deck are moved cards, not cards with other holes.
    QList<QByteArray> swapped = deck;
    swapped.swapItemsAt(2, 25);
    r = cli({"compare", kPrimes, writeDeck(dir, "swapped.brt", swapped)});
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "card 3 of A is card 26 of B\ncard 26 of A is card 3 of B\n"
                     "different: 0 cards with other holes, 0 only in A, 0 only in B, 2 moved\n");
    r = cli({"compare", kPrimes, writeDeck(dir, "holes.brt", holes)});
    EXPECT_EQ(r.status, 5);
    EXPECT_TRUE(r.out.startsWith("A card 4, B card 4: column 72 (" + deck[3].mid(71 * 4, 3) + "/a5a)\n"))
        << r.out.toStdString();
    EXPECT_EQ(cli({"compare", kPrimes}).status, 1);
    EXPECT_EQ(cli({"compare", kPrimes, dir.filePath("none.brt")}).status, 2);
}

TEST(ZazozidCliMerge, ColumnsByMajority) {
    QTemporaryDir dir;
    const QByteArray capture = readAll(kPrimes);
    const QList<QByteArray> deck = cardsOf(capture);
    QList<QByteArray> r1 = deck, r2 = deck, r3 = deck;
    r1.removeAt(5);
    r2[7] = repunch(r2[7], 0, "fff");
    r3.insert(20, deck[20]);
    const QString out = dir.filePath(QStringLiteral("best.brt"));
    CliRun r = cli({"merge", writeDeck(dir, "1.brt", r1), writeDeck(dir, "2.brt", r2),
                    writeDeck(dir, "3.brt", r3), "-o", out});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(readAll(out), capture);
    EXPECT_TRUE(r.err.contains("disagreed in 3 places")) << r.err.toStdString();
    // One column with three answers: reported by card and column, exit 5.
    QList<QByteArray> s2 = deck, s3 = deck;
    s2[2] = repunch(s2[2], 9, "001");
    s3[2] = repunch(s3[2], 9, "002");
    r = cli({"merge", kPrimes, writeDeck(dir, "s2.brt", s2), writeDeck(dir, "s3.brt", s3), "-o", out});
    EXPECT_EQ(r.status, 5);
    EXPECT_TRUE(r.err.contains("no strict majority at 1 places")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("  card 3 column 10: " + deck[2].mid(9 * 4, 3) +
                               " in read 1; 001 in read 2; 002 in read 3\n"))
        << r.err.toStdString();
    // The output may not replace a read it is made from.
    const QString s2path = dir.filePath(QStringLiteral("s2.brt"));
    EXPECT_EQ(cli({"merge", kPrimes, s2path, dir.filePath(QStringLiteral("s3.brt")), "-o", s2path}).status,
              1);
    EXPECT_EQ(readAll(out), capture);
}

TEST(ZazozidCliGuess, TheKeypunchCodeOfTheDeckComesFirst) {
    const CliRun r = cli({"guess", kPrimes});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QList<QByteArray> lines = r.out.split('\n');
    ASSERT_GE(lines.size(), 4);
    EXPECT_TRUE(lines[0].startsWith("100.0 %")) << r.out.toStdString();
    EXPECT_TRUE(lines[0].contains("029")) << r.out.toStdString(); // before a table that defines every pattern
    EXPECT_TRUE(lines[0].contains("$JOB")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(" cards\n"));
}

TEST(ZazozidCliProvenance, RecordBesideTheDeckOfAReading) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("deck.brt"));
    CliRun r = cli({"read", "--simulate", kPrimes, "-o", out});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(readAll(out + ".json")).object();
    ASSERT_FALSE(o.isEmpty());
    EXPECT_EQ(o["medium"].toString(), QStringLiteral("cards"));
    EXPECT_EQ(o["end"].toString(), QStringLiteral("hopper empty"));
    EXPECT_EQ(o["count"].toInteger(), readAll(kPrimes).size() / 320);
    EXPECT_EQ(o["reader"].toObject()["vendor"].toString(), QStringLiteral("2a2a"));
    EXPECT_EQ(o["reader"].toObject()["product"].toString(), QStringLiteral("f00f"));
    EXPECT_EQ(o["settings"].toObject()["reading"].toString(), QStringLiteral("continuous"));
    EXPECT_FALSE(o["alarms"].toArray().isEmpty());
    EXPECT_EQ(o["sha256"].toString(), tvcore::sha256Hex(readAll(out)));
    r = cli({"read", "--simulate", kPrimes, "--no-provenance", "-o", dir.filePath("quiet.brt")});
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("quiet.brt.json")));
}

namespace {

QString sha256Hex(const QByteArray& bytes) {
    return tvcore::sha256Hex(bytes);
}

} // namespace

// A deck written from files says which; one written without a record leaves none of an earlier deck.
TEST(ZazozidCliProvenance, DecodeRecordsWhereTheDeckCameFrom) {
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("deck.brt"));
    ASSERT_EQ(cli({"read", "--simulate", kPrimes, "-o", out}).status, 0);
    const QList<QByteArray> deck = cardsOf(readAll(kPrimes));
    const QString part = writeDeck(dir, "part.brt", deck.mid(0, 5));
    CliRun r = cli({"decode", part, "--to", "brt", "-o", out});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(readAll(out + ".json")).object();
    EXPECT_FALSE(o.contains("reader"));
    EXPECT_EQ(o["count"].toInteger(), 5);
    EXPECT_EQ(o["sha256"].toString(), sha256Hex(readAll(out)));
    const QJsonArray from = o["derived_from"].toArray();
    ASSERT_EQ(from.size(), 1);
    EXPECT_EQ(from[0].toObject()["sha256"].toString(), sha256Hex(readAll(part)));
    r = cli({"decode", part, part, "--to", "brt", "--no-provenance", "-o", out});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out + ".json"));
}

// Decks of several forms, each named with the digest of its bytes (a raw capture hashed in the pass that
// wrote its cards, a text deck read whole); standard input, which cannot be read again, without one.
TEST(ZazozidCliProvenance, DecodeNamesEachDeckWithItsDigest) {
    QTemporaryDir dir;
    const QList<QByteArray> deck = cardsOf(readAll(kPrimes));
    const QString part = writeDeck(dir, "part.brt", deck.mid(0, 3));
    const QString text = testsupport::writeFile(dir, "cards.txt", "HELLO\nWORLD\n");
    const QString out = dir.filePath(QStringLiteral("all.brt"));
    const CliRun r = cli({"decode", part, text, "-", "-o", out}, deck.mid(3, 2).join());
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(readAll(out + ".json")).object();
    EXPECT_EQ(o["count"].toInteger(), 7);
    EXPECT_EQ(o["sha256"].toString(), sha256Hex(readAll(out)));
    const QJsonArray from = o["derived_from"].toArray();
    ASSERT_EQ(from.size(), 3);
    EXPECT_EQ(from[0].toObject()["sha256"].toString(), sha256Hex(readAll(part)));
    EXPECT_EQ(from[1].toObject()["sha256"].toString(), sha256Hex(readAll(text)));
    EXPECT_EQ(from[2].toObject()["file"].toString(), QStringLiteral("-"));
    EXPECT_TRUE(from[2].toObject()["sha256"].isNull());
}

// A card that went through the reader while its columns did not arrive is named, with what to do; a
// failure retried without loss is said as such; both are in the record.
TEST(ZazozidCliProvenance, LostCardsAreNamedAndFaultsRecorded) {
    QTemporaryDir dir;
    const QList<QByteArray> deck = cardsOf(readAll(kPrimes));
    const struct {
        const char* name;
        const char* faults;
        int status;
        qsizetype cards;
        const char* said;
        bool recovered;
    } rows[] = {
        // Each pass asks for the alarm word, then for the card: exchange 4 reads card 2.
        {"ShortCardReply", "short@4:10", 3, 1,
         "card 2 went through the reader but was not read: take it from the stacker and put it back in front "
         "of the hopper",
         false},
        {"TimeoutRetried", "timeout@4", 0, deck.size(), "1 exchange(s) failed and were retried; nothing lost",
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString out = dir.filePath(QStringLiteral("%1.brt").arg(QLatin1String(row.name)));
        const CliRun r = cli({"read", "--simulate", kPrimes, "--sim-faults", row.faults, "-o", out});
        EXPECT_EQ(r.status, row.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QLatin1String(row.said))) << r.err.toStdString();
        EXPECT_EQ(readAll(out).size() / 320, row.cards);
        const QJsonObject o = QJsonDocument::fromJson(readAll(out + ".json")).object();
        const QJsonArray faults = o["faults"].toArray();
        ASSERT_EQ(faults.size(), 1);
        EXPECT_EQ(faults[0].toObject()["recovered"].toBool(), row.recovered);
        EXPECT_EQ(faults[0].toObject()["at"].toInt(), 2);
        EXPECT_EQ(o["readings"].toArray()[0].toObject()["count"].toInteger(), row.cards);
    }
}

// A raw card capture holds hexadecimal digits, commas and line ends only: any other byte is refused with
// its line and column by every reader of such captures, never read as cards.
TEST(ZazozidCliDecode, RawCapturesHoldOnlyDigitsCommasAndLineEnds) {
    QTemporaryDir dir;
    const QByteArray good = readAll(kPrimes).left(640);
    QByteArray blank = good;
    blank[85] = ' '; // line 2
    QByteArray binary = good;
    binary[330] = char(0xC3);
    const struct {
        const char* name;
        QByteArray bytes;
        const char* said;
    } rows[] = {
        {"Blank", blank, "line 2, column 6"},
        {"BinaryByte", binary, "line 5, column 11"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString in =
            testsupport::writeFile(dir, QStringLiteral("%1.brt").arg(QLatin1String(row.name)), row.bytes);
        const QList<QStringList> commands = {
            {"decode", in}, {"decode", in, in}, {"read", "--simulate", in, "-o", dir.filePath("never.brt")}};
        for (const QStringList& args : commands) {
            SCOPED_TRACE(args.join(' ').toStdString());
            const CliRun r = cli(args);
            EXPECT_EQ(r.status, 2);
            EXPECT_TRUE(r.err.contains(QLatin1String(row.said))) << r.err.toStdString();
            EXPECT_TRUE(r.out.isEmpty());
        }
        EXPECT_FALSE(QFile::exists(dir.filePath("never.brt")));
    }
    // Random bytes under a capture's name.
    QByteArray random(4096, Qt::Uninitialized);
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 2654435761u) >> 13);
    const CliRun r = cli({"decode", testsupport::writeFile(dir, "random.brt", random)});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("not a raw card capture")) << r.err.toStdString();
}
