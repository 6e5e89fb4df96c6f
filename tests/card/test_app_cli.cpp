// zazozid-cli read, run as the operator would, on the simulated reader: what it writes, what it says on
// standard error and its exit status.
#include "cli_run.h"
#include "signal_wait.h"
#include "terminal.h"
#include "test_files.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

using testsupport::readAll;

const QString kCli = QStringLiteral(ZAZOZID_CLI);
const QString kSamples = QStringLiteral(TV_SOURCE_RESOURCES "/zazozid/samples");

using CliRun = testsupport::CliTextRun;
const testsupport::TextCli cli{kCli};

TEST(CliRead, WholeHopperIsWrittenAndTheEmptyHopperEndsNormally) {
    const QString deck = kSamples + "/primes.brt";
    const CliRun r = cli({"read", "--simulate", deck});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, readAll(deck));
    EXPECT_TRUE(r.err.contains("42 cards read")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("hopper is empty")) << r.err.toStdString();
}

TEST(CliRead, SingleCardAsTextThroughTheTable) {
    const CliRun r = cli({"read", "--simulate", kSamples + "/hello.brt", "--single", "--to", "utf8"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("ZAZOZID SAMPLE DECK")) << r.out.constData();
    EXPECT_EQ(r.out.count('\n'), 1);
}

TEST(CliRead, RefusalsAndAbsentReader) {
    QTemporaryDir dir;
    const QString out = dir.filePath("deck.brt");
    QFile junk(dir.filePath("junk.brt"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("12");
    junk.close();
    const struct {
        const char* name;
        QStringList args;
        int exit;
        const char* says;
    } rows[] = {
        {"no reader on the bus", {"read", "-o", out}, 3, "No card reader"},
        {"missing deck",
         {"read", "--simulate", dir.filePath("none.brt"), "-o", out},
         2,
         "none.brt: no such file"},
        {"deck without a whole card",
         {"read", "--simulate", junk.fileName(), "-o", out},
         2,
         "junk.brt: holds no"},
        {"unknown form",
         {"read", "--simulate", kSamples + "/hello.brt", "--to", "pdf", "-o", out},
         1,
         "--to"},
        {"pace without a simulated reader", {"read", "--sim-rate", "10", "-o", out}, 1, "--sim-rate"},
        {"faults without a simulated reader",
         {"read", "--sim-faults", "timeout@1", "-o", out},
         1,
         "--simulate"},
        {"malformed fault list",
         {"read", "--simulate", kSamples + "/hello.brt", "--sim-faults", "blip@1", "-o", out},
         1,
         "blip"},
        {"refused table",
         {"read", "--simulate", kSamples + "/hello.brt", "--table", junk.fileName(), "-o", out},
         2,
         "junk.brt"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CliRun r = cli(row.args);
        EXPECT_EQ(r.status, row.exit) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("zazozid-cli: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(row.says)) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

constexpr int kBrtCard = 320; // bytes of one card in a raw capture

TEST(CliRead, PlacedFaultsEndTheRunAfterTheCardsRead) {
    const QString deck = kSamples + "/primes.brt";
    const QByteArray all = readAll(deck);
    // Each card takes two exchanges: the alarm word, then the card.
    const struct {
        const char* faults;
        int exit;
        int cards;
        const char* met; // what the reader says of its faults
    } rows[] = {
        {"timeout@4", 0, 42, "faulted 1 of its"}, // a card read retried after a reopen
        {"short@3:0", 0, 42, "faulted 1 of its"}, // an empty alarm reply is asked again
        {"stale@7,write-error@20", 0, 42, "faulted 2 of its"},
        {"short@6:42", 3, 2, "faulted 1 of its"}, // the third card came cut: the run ends
        {"unplug@9", 3, 4, "faulted 1 of its"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.faults);
        const CliRun r = cli({"read", "--simulate", deck, "--sim-faults", row.faults});
        EXPECT_EQ(r.status, row.exit) << r.err.toStdString();
        EXPECT_EQ(r.out, all.left(row.cards * kBrtCard));
        EXPECT_TRUE(r.err.contains(QLatin1String(row.met))) << r.err.toStdString();
    }
}

// Whatever the reader's faults, the deck holds only cards of the hopper, each once and in order: all of
// them when the hopper runs empty, its first ones when a device error ends the run (exit 3).
TEST(CliRead, RandomFaultsNeverInventShiftOrLoseACard) {
    const QString deck = kSamples + "/primes.brt";
    const QByteArray all = readAll(deck);
    int whole = 0;
    int cut = 0;
    for (int seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        const CliRun r =
            cli({"read", "--simulate", deck, "--sim-faults", QStringLiteral("random:%1:0.08").arg(seed)});
        EXPECT_EQ(r.out.size() % kBrtCard, 0);
        EXPECT_TRUE(all.startsWith(r.out)) << r.err.toStdString();
        if (r.status == 0) {
            ++whole;
            EXPECT_EQ(r.out, all);
        } else {
            ++cut;
            EXPECT_EQ(r.status, 3) << r.err.toStdString();
        }
    }
    EXPECT_GT(whole, 0);
    EXPECT_GT(cut, 0);
}

TEST(CliRead, InterruptStopsAfterTheCardInProgressAndKeepsTheCardsRead) {
    // 42 cards at 600 a minute would take four seconds; the interrupt comes well before. Standard error is a
    // terminal, as the operator's is: its progress line tells when the first cards are in.
    testsupport::Terminal terminal;
    ASSERT_TRUE(terminal.isOpen());
    QProcess p;
    p.setStandardErrorFile(terminal.path());
    p.start(kCli, {"read", "--simulate", kSamples + "/primes.brt", "--sim-rate", "600"});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(testsupport::waitUntilCatching(p.processId(), SIGINT));
    ASSERT_TRUE(terminal.waitFor([](const QByteArray& seen) {
        return testsupport::lastProgressCount(seen) >= 2;
    })) << terminal.text().constData();
    ASSERT_EQ(p.state(), QProcess::Running);
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(10000));
    const QByteArray out = p.readAllStandardOutput();
    const QString err = QString::fromUtf8(terminal.text());
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("stopped at your request")) << err.toStdString();
    EXPECT_GT(out.size(), 0);
    EXPECT_LT(out.size(), 42 * 320);
    EXPECT_EQ(out.size() % 320, 0);
    EXPECT_TRUE(readAll(kSamples + "/primes.brt").startsWith(out));
}

// Interrupts that keep coming, as from an operator holding Ctrl-C, through the run's end and the writing of
// the deck: each one is a stop request, and none may end the program before the cards read are written.
TEST(CliRead, InterruptsAsTheRunEndsStillWriteTheCardsRead) {
    QTemporaryDir dir;
    const QString out = dir.filePath("deck.brt");
    QProcess p;
    p.start(kCli, {"read", "--simulate", kSamples + "/primes.brt", "--sim-rate", "6000", "-o", out});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(testsupport::waitUntilCatching(p.processId(), SIGINT));
    while (p.state() == QProcess::Running) {
        ::kill(pid_t(p.processId()), SIGINT);
        p.waitForFinished(1);
    }
    const QString err = QString::fromUtf8(p.readAllStandardError());
    ASSERT_EQ(p.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << err.toStdString();
    const QByteArray deck = readAll(out);
    EXPECT_GT(deck.size(), 0);
    EXPECT_EQ(deck.size() % 320, 0);
    EXPECT_TRUE(readAll(kSamples + "/primes.brt").startsWith(deck));
    EXPECT_TRUE(QFile::exists(out + ".json")) << "the record of the reading is written too";
}

} // namespace
