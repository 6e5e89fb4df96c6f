// Decks that prove their order: the FORTRAN jobs of tests/card/data numbered in columns 73-80 here, then
// put out of order in the ways a dropped or misfed deck is (two cards swapped, one missing, one repeated,
// shuffled). The core's check and order, then zazozid-cli verify and sort end to end.
#include "deck_sequence.h"

#include "cli_run.h"
#include "test_files.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>

#include <gtest/gtest.h>

namespace {

using testsupport::readAll;
using testsupport::writeFile;

// The jobs' card images, upper case (the 029 keypunch has no small letters), cut to 72 columns and
// numbered 10, 20, ... in columns 73-80.
QStringList numberedDeck() {
    QStringList cards;
    int n = 0;
    // The three jobs share one counter, so numbering runs on from one job into the next (10, 20,
    // ... across the whole deck) instead of restarting at 10 for each job.
    for (const char* job : {"primes.job", "laplace.job", "csort.job"}) {
        QFile f(QStringLiteral(CARD_TEST_DATA "/") + QLatin1String(job));
        // A job that cannot be opened records a test failure, but the loop goes on, so the deck
        // simply lacks that job's cards.
        if (!f.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << job;
            continue;
        }
        for (QByteArray line : f.readAll().split('\n')) {
            // A CR left by CR LF line ends is trimmed so it never becomes a character of the card.
            if (line.endsWith('\r')) line.chop(1);
            // Empty lines are skipped before n grows, so a blank line gives neither a card nor a
            // gap in the numbers.
            if (line.isEmpty()) continue;
            n += 10;
            // Upper case, cut at 72 and padded with spaces to exactly 72, so the number always
            // lands in columns 73-80 whatever the line's length.
            const QString text = QString::fromLatin1(line).toUpper().left(72).leftJustified(72);
            // Eight digits with leading zeros: the twelfth card gets 120, written "00000120".
            cards << text + QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0'));
        }
    }
    return cards;
}

// One job's cards numbered 10, 20, ... after the deck's letters in columns 73-80 (LAP00010).
QStringList lettered(const char* job, const QString& letters) {
    QStringList cards;
    QFile f(QStringLiteral(CARD_TEST_DATA "/") + QLatin1String(job));
    if (!f.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << job;
        return cards;
    }
    // Unlike numberedDeck, each call starts its job at 10 again.
    int n = 0;
    for (QByteArray line : f.readAll().split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (line.isEmpty()) continue;
        n += 10;
        // The digits take 8 minus the letters' width, so letters and number together fill columns
        // 73-80: with "LAP" five digits remain, and the first card ends "LAP00010".
        cards << QString::fromLatin1(line).toUpper().left(72).leftJustified(72) + letters +
                     QStringLiteral("%1").arg(n, 8 - int(letters.size()), 10, QLatin1Char('0'));
    }
    return cards;
}

QByteArray asTextDeck(const QStringList& cards) {
    // Cards are joined by LF and a final LF is added, so the last card ends its line too; the text
    // is Latin-1 bytes.
    return cards.join(QLatin1Char('\n')).toLatin1() + '\n';
}

} // namespace

TEST(DeckSequence, FieldFoundAndParsed) {
    struct Case {
        const char* text;
        bool ok;
        int first, last;
    };
    // A field is one column or first-last with blanks allowed around the parts; "80" gives first
    // and last both 80, while column 0, column 81, a reversed range, letters and the empty text
    // are refused.
    const Case cases[] = {
        {"73-80", true, 73, 80},     {"1-5", true, 1, 5},  {"80", true, 80, 80},
        {" 76 - 80 ", true, 76, 80}, {"0-5", false, 0, 0}, {"75-81", false, 0, 0},
        {"80-73", false, 0, 0},      {"a-b", false, 0, 0}, {"", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        card::SeqField f;
        EXPECT_EQ(card::parseSeqField(QLatin1String(c.text), &f), c.ok);
        if (c.ok) {
            EXPECT_EQ(f.first, c.first);
            EXPECT_EQ(f.last, c.last);
        }
    }
    quint64 n = 0;
    // With a default field, letters before the digits are passed over (PRM00120 reads 120) and so
    // are blanks around them, but letters after the digits or a card too short for the field give
    // no number.
    EXPECT_TRUE(card::sequenceNumber(QString(72, QLatin1Char(' ')) + QStringLiteral("PRM00120"), {}, &n));
    EXPECT_EQ(n, 120u);
    EXPECT_TRUE(card::sequenceNumber(QString(72, QLatin1Char(' ')) + QStringLiteral("  0120  "), {}, &n));
    EXPECT_EQ(n, 120u);
    EXPECT_FALSE(card::sequenceNumber(QString(72, QLatin1Char(' ')) + QStringLiteral("0120 END"), {}, &n));
    EXPECT_FALSE(card::sequenceNumber(QStringLiteral("SHORT"), {}, &n));
}

TEST(DeckSequence, DamageFoundAndNamed) {
    const QStringList deck = numberedDeck();
    ASSERT_GT(deck.size(), 100);
    struct Case {
        const char* name;
        QStringList cards;
        qint64 outOfOrder, repeated, gaps, unnumbered;
        QList<qint64> named; // cards (from 1) the problems name
    };
    // Swapping indices 9 and 89 puts number 900 at card 10 and number 100 at card 90, so exactly
    // two cards are out of order and both are named.
    QStringList swapped = deck;
    swapped.swapItemsAt(9, 89);
    QStringList missing = deck;
    // Removing index 40 leaves a hole that is named at the first card after it, card 41, which
    // carries the old 42nd card's number.
    missing.removeAt(40);
    QStringList repeated = deck;
    // The copy of card 51 lands at index 51, so card 52 is the one named as the repeat.
    repeated.insert(51, deck[50]);
    QStringList unnumbered = deck;
    // Cutting a card to 72 columns strips its number, making it the one unnumbered card.
    unnumbered[20] = unnumbered[20].left(72);
    const Case cases[] = {
        {"in order", deck, 0, 0, 0, 0, {}},
        {"two swapped", swapped, 2, 0, 0, 0, {10, 90}},
        {"one missing", missing, 0, 0, 1, 0, {41}},
        {"one repeated", repeated, 0, 1, 0, 0, {52}},
        {"one unnumbered", unnumbered, 0, 0, 0, 1, {21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A default SeqField asks the check to find the field itself; the step of 10 is then found
        // from the numbers.
        const card::SequenceReport r = card::checkSequence(c.cards, card::SeqField());
        ASSERT_TRUE(r.found);
        EXPECT_EQ(r.step, 10u);
        EXPECT_EQ(r.outOfOrder, c.outOfOrder);
        EXPECT_EQ(r.repeated, c.repeated);
        EXPECT_EQ(r.gaps, c.gaps);
        EXPECT_EQ(r.unnumbered, c.unnumbered);
        QList<qint64> named;
        for (const card::SeqProblem& p : r.problems)
            named << p.card;
        EXPECT_EQ(named, c.named);
        // inOrder agrees with there being no named problem, and the last line of the description
        // gives the verdict.
        EXPECT_EQ(r.inOrder(), c.named.isEmpty());
        const QStringList lines = card::describeSequence(r);
        EXPECT_TRUE(lines.last().startsWith(c.named.isEmpty() ? QStringLiteral("in order: ")
                                                              : QStringLiteral("not in order: ")))
            << qPrintable(lines.join(QLatin1Char('\n')));
    }
    // A deck without numbers has no sequence field.
    QStringList plain;
    for (const QString& c : deck)
        plain << c.left(72);
    // With every number cut off, no field is found, and holdsSequence agrees.
    EXPECT_FALSE(card::checkSequence(plain, card::SeqField()).found);
    EXPECT_FALSE(card::holdsSequence(plain, card::SeqField()));
}

TEST(DeckSequence, ShuffledDeckSortsBack) {
    const QStringList deck = numberedDeck();
    QStringList shuffled = deck;
    // The global generator gives a different shuffle on each run, so the order must restore the
    // deck from any permutation.
    std::shuffle(shuffled.begin(), shuffled.end(), *QRandomGenerator::global());
    const QList<qsizetype> order = card::sequenceOrder(shuffled, card::SeqField());
    QStringList sorted;
    for (qsizetype i : order)
        sorted << shuffled[i];
    EXPECT_EQ(sorted, deck);
    // An unnumbered card keeps to the card read before it; cards before the first number stay in front.
    const QStringList mixed = {QStringLiteral("HEAD"), deck[2], QStringLiteral("AFTER 30"), deck[0], deck[1]};
    const QList<qsizetype> o = card::sequenceOrder(mixed, card::SeqField());
    EXPECT_EQ(o, (QList<qsizetype>{0, 3, 4, 1, 2}));
}

// Two decks mixed (the field's letters differ): sorted deck by deck in the order each deck's first card
// came, never interleaved by number; each deck checked on its own, and the mix named.
TEST(DeckSequence, DecksMixedAreToldApartByTheirLetters) {
    // The laplace cards are cut to 42 to match the 42 primes cards, so the interleave pairs every
    // card.
    const QStringList lap = lettered("laplace.job", QStringLiteral("LAP")).mid(0, 42);
    const QStringList pri = lettered("primes.job", QStringLiteral("PRI"));
    ASSERT_EQ(pri.size(), 42);
    QStringList mixed;
    for (int i = 0; i < 42; ++i)
        mixed << pri[i] << lap[i];
    // The shuffle starts at the third card, so the first two cards keep their places and mixed[0]
    // is still pri[0].
    std::shuffle(mixed.begin() + 2, mixed.end(), *QRandomGenerator::global());
    const QList<card::DeckOfCards> decks = card::decksOf(mixed, card::SeqField());
    ASSERT_EQ(decks.size(), 2);
    const QString firstLetters = card::deckLetters(mixed[0], card::SeqField());
    EXPECT_EQ(decks[0].letters, firstLetters);
    QStringList sorted;
    for (qsizetype i : card::sequenceOrder(mixed, card::SeqField()))
        sorted << mixed[i];
    // Each deck comes out whole, in the order its first card was read, never interleaved by
    // number.
    EXPECT_EQ(sorted, firstLetters == QLatin1String("PRI") ? pri + lap : lap + pri);

    const card::SequenceReport r = card::checkSequence(mixed, card::SeqField());
    ASSERT_TRUE(r.found);
    ASSERT_EQ(r.decks.size(), 2);
    EXPECT_GT(r.mixed, 0);
    EXPECT_FALSE(r.inOrder());
    // Numbers 10 to 420 occur in both decks; they are compared only within their own deck.
    EXPECT_EQ(r.repeated, 0) << "the same numbers in two decks are no repeats";
    const QString text = card::describeSequence(r).join(QLatin1Char('\n'));
    EXPECT_TRUE(text.contains(QStringLiteral("deck LAP: 42 card(s), 42 numbered, from 10 to 420, step 10")))
        << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("mixed"))) << qPrintable(text);

    // Sorted, each deck is in order; a repeat in one deck is counted in that deck.
    EXPECT_TRUE(card::checkSequence(sorted, card::SeqField()).inOrder());
    QStringList repeat = sorted;
    // A second copy of card 5 (number 50 of the first deck) goes in at index 5, so card 6 repeats
    // card 5 and is reported under that deck's letters.
    repeat.insert(5, sorted[4]);
    const card::SequenceReport rr = card::checkSequence(repeat, card::SeqField());
    EXPECT_EQ(rr.repeated, 1);
    EXPECT_EQ(rr.mixed, 0);
    ASSERT_EQ(rr.problems.size(), 1);
    EXPECT_EQ(rr.problems[0].card, 6);
    EXPECT_TRUE(
        rr.problems[0].what.startsWith(QStringLiteral("deck %1: number 50 repeats card 5").arg(firstLetters)))
        << qPrintable(rr.problems[0].what);
}

// --- zazozid-cli verify and sort --------------------------------------------------------------------------

namespace {

// The command runs the built zazozid-cli from the path given at build time.
const testsupport::TextCli cli{QStringLiteral(ZAZOZID_CLI)};

} // namespace

TEST(ZazozidCliSequence, VerifyAndSort) {
    QTemporaryDir dir;
    const QStringList deck = numberedDeck();
    QStringList shuffled = deck;
    std::shuffle(shuffled.begin(), shuffled.end(), *QRandomGenerator::global());
    QStringList swapped = deck;
    swapped.swapItemsAt(9, 89);
    const QString inOrder = writeFile(dir, "deck.txt", asTextDeck(deck));
    const QString mixed = writeFile(dir, "shuffled.txt", asTextDeck(shuffled));
    const QString two = writeFile(dir, "swapped.txt", asTextDeck(swapped));
    QStringList plainCards;
    for (const QString& c : deck)
        plainCards << c.left(72);
    const QString plain = writeFile(dir, "plain.txt", asTextDeck(plainCards));

    struct Case {
        const char* name;
        QStringList args;
        int status;
        const char* contains;
    };
    // Statuses seen here: 0 in order, 5 out of order, 2 when no field is found, 1 for a bad --seq;
    // "bad field" expects the empty text, which any output contains, so only its status is
    // checked.
    const Case cases[] = {
        {"in order", {"verify", inOrder}, 0, "in order: "},
        {"swapped", {"verify", two}, 5, "card 10: number 900 is out of order"},
        {"shuffled", {"verify", mixed}, 5, "not in order: "},
        {"no field", {"verify", plain}, 2, "no sequence field"},
        {"other field", {"verify", "--seq", "1-5", inOrder}, 2, "no sequence field"},
        {"bad field", {"verify", "--seq", "0-90", inOrder}, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = cli(c.args);
        EXPECT_EQ(r.status, c.status) << r.out.toStdString() << r.err.toStdString();
        EXPECT_TRUE(QString::fromUtf8(r.out).contains(QLatin1String(c.contains))) << r.out.toStdString();
    }

    // Sorted back, byte for byte, in any output form.
    for (const char* form : {"brt", "cbn", "ascii"}) {
        SCOPED_TRACE(form);
        const QString want = dir.filePath(QStringLiteral("want.") + QLatin1String(form));
        const QString got = dir.filePath(QStringLiteral("got.") + QLatin1String(form));
        ASSERT_EQ(cli({"decode", inOrder, "--to", form, "-o", want}).status, 0);
        // Sorts the freshly shuffled deck written above, so each form starts from the same random
        // order.
        const auto r = cli({"sort", mixed, "--to", form, "-o", got});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(readAll(got), readAll(want));
    }
    // Two decks: the summary names them, and the record describes the sorted deck.
    QStringList decks;
    const QStringList lap = lettered("laplace.job", QStringLiteral("LAP")).mid(0, 42);
    const QStringList pri = lettered("primes.job", QStringLiteral("PRI"));
    for (int i = 0; i < 42; ++i)
        decks << pri[i] << lap[i];
    const QString twoDecks = writeFile(dir, "two.txt", asTextDeck(decks));
    const QString sortedFile = dir.filePath("two.asc");
    // With no --to, the .asc output is compared with the plain text deck of the decks sorted back
    // apart.
    const auto s = cli({"sort", twoDecks, "-o", sortedFile});
    ASSERT_EQ(s.status, 0) << s.err.toStdString();
    EXPECT_TRUE(
        s.err.contains(QStringLiteral("2 decks, kept apart in the order each one's first card came: PRI "
                                      "(42 card(s)), LAP (42 card(s))")))
        << s.err.toStdString();
    EXPECT_EQ(readAll(sortedFile), asTextDeck(pri + lap));
    // The record is written beside the output with .json appended; its count is 84, the 42 cards
    // of each deck.
    const QByteArray record = readAll(sortedFile + ".json");
    EXPECT_TRUE(record.contains("\"derived_from\"")) << record.constData();
    EXPECT_TRUE(record.contains("\"count\": 84")) << record.constData();
    // The unsorted interleaved file is reported as two decks mixed, with status 5.
    const auto v = cli({"verify", twoDecks});
    EXPECT_EQ(v.status, 5);
    EXPECT_TRUE(v.out.contains("not in order: decks PRI, LAP mixed")) << v.out.toStdString();
    // --no-provenance must leave no record beside the output.
    ASSERT_EQ(cli({"sort", twoDecks, "-o", sortedFile, "--no-provenance"}).status, 0);
    EXPECT_FALSE(QFile::exists(sortedFile + ".json"));

    // A deck with no numbers cannot be sorted: status 2, and no output file is created.
    EXPECT_EQ(cli({"sort", plain, "-o", dir.filePath("x.brt")}).status, 2);
    EXPECT_FALSE(QFile::exists(dir.filePath("x.brt")));
    // Naming the input as the output is refused with status 1.
    EXPECT_EQ(cli({"sort", inOrder, "-o", inOrder}).status, 1) << "never over its own input";
}
