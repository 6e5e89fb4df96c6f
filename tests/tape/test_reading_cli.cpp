// tarvel-cli read, run as the user runs it, on the simulated reader.
#include "capture_file.h"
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

using testsupport::CliRun;

const testsupport::Cli cli{QStringLiteral(TARVEL_CLI)};

class CliRead : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString tapeFile(const QByteArray& frames, const char* name = "tape.raw") {
        return testsupport::writeFile(dir, QString::fromLatin1(name), frames);
    }

    CliRun run(const QStringList& args) { return cli(QStringList{QStringLiteral("read")} + args); }

    QTemporaryDir dir;
};

QByteArray text(int n) {
    QByteArray t;
    for (int i = 0; i < n; ++i)
        t.append(char('a' + i % 26));
    return t;
}

TEST_F(CliRead, BinaryReadingEndsOnTheBlankLeaderAndWritesTheCapture) {
    const QByteArray tape = text(40) + QByteArray(10, '\0') + text(20);
    const CliRun r = run({QStringLiteral("--simulate"), tapeFile(tape), QStringLiteral("--blank-leader"),
                          QStringLiteral("5")});
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_EQ(r.out, tape::writeRawCapture(tape.left(48)));
    // No progress line when standard error is no terminal, but why the reading ended all the same.
    EXPECT_EQ(r.err, QByteArray("tarvel-cli: 48 frames read; the reading ended on blank leader\n"));
}

TEST_F(CliRead, CharacterReadingStopsOnTheChosenClassesFromACaptureFile) {
    const QByteArray tape = "first line\rsecond\nthird";
    const QString srt = dir.filePath(QStringLiteral("tape.srt"));
    QFile f(srt);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(tape::writeRawCapture(tape));
    f.close();
    CliRun r = run({QStringLiteral("--simulate"), srt, QStringLiteral("--char"), QStringLiteral("--to"),
                    QStringLiteral("utf8")});
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_TRUE(r.out.endsWith("second\n")) << r.out.constData();

    r = run({QStringLiteral("--simulate"), srt, QStringLiteral("--char"), QStringLiteral("--stop"),
             QStringLiteral("CR,LF"), QStringLiteral("--to"), QStringLiteral("bin")});
    EXPECT_EQ(r.status, 0) << r.err.constData();
    EXPECT_TRUE(r.out.startsWith("first line\r")) << r.out.constData();
    EXPECT_FALSE(r.out.contains("second"));
}

TEST_F(CliRead, TapeRunOutEndsOnIdleStopWithEveryFrame) {
    const QByteArray tape = text(1000);
    const QString out = dir.filePath(QStringLiteral("out.srt"));
    const CliRun r = run({QStringLiteral("--simulate"), tapeFile(tape), QStringLiteral("--idle-stop"),
                          QStringLiteral("0.2"), QStringLiteral("-o"), out});
    EXPECT_EQ(r.status, 0) << r.err.constData();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(tape::readRawCapture(f.readAll()), tape);
    // An idle end is the tape's end, not a stop the operator asked for.
    EXPECT_TRUE(r.err.contains("the reading ended on the tape's end (no frame came for 0.2 s)"))
        << r.err.constData();
    EXPECT_FALSE(r.err.contains("stop request"));
}

// Ctrl-C, and SIGTERM (kill, a service manager) and SIGHUP (the terminal closed) alike, asks for a stop:
// the frames read so far and their record are written.
TEST_F(CliRead, InterruptIsAStopRequestAndTheFramesReadAreWritten) {
    const QByteArray tape = text(100000);
    const QString file = tapeFile(tape);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        const QString out = dir.filePath(QStringLiteral("stopped-%1.srt").arg(sig));
        // Standard error is a terminal, as the user's is: its progress line tells when frames are coming.
        testsupport::Terminal terminal;
        ASSERT_TRUE(terminal.isOpen());
        QProcess p;
        p.setStandardErrorFile(terminal.path());
        p.start(QStringLiteral(TARVEL_CLI),
                {QStringLiteral("read"), QStringLiteral("--simulate"), file, QStringLiteral("--sim-rate"),
                 QStringLiteral("2000"), QStringLiteral("--idle-stop"), QStringLiteral("0"),
                 QStringLiteral("-o"), out});
        ASSERT_TRUE(p.waitForStarted());
        ASSERT_TRUE(testsupport::waitUntilCatching(p.processId(), sig));
        // Interrupted while reading: at this pace the tape lasts 50 s.
        ASSERT_TRUE(terminal.waitFor([](const QByteArray& seen) {
            return testsupport::lastProgressCount(seen) > 0;
        })) << terminal.text().constData();
        ASSERT_EQ(p.state(), QProcess::Running);
        ::kill(pid_t(p.processId()), sig);
        ASSERT_TRUE(p.waitForFinished(20000));
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0) << terminal.text().constData();
        QFile f(out);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray got = tape::readRawCapture(f.readAll());
        EXPECT_GT(got.size(), 0);
        EXPECT_LT(got.size(), tape.size());
        EXPECT_EQ(got, tape.left(got.size()));
        EXPECT_TRUE(QFile::exists(out + QStringLiteral(".json"))) << "the record is written too";
    }
}

// A tape whose frames all differ from their neighbours, ended by a blank leader: a frame lost, repeated or
// invented shows as a difference from the tape's own prefix.
QByteArray countedTape(int n) {
    QByteArray t;
    for (int i = 0; i < n; ++i)
        t.append(char(1 + (i * 7) % 127));
    return t + QByteArray(8, '\0');
}

TEST_F(CliRead, PlacedFaultsEndTheReadingAfterTheFramesThatArrived) {
    const QByteArray tape = countedTape(300);
    const QString file = tapeFile(tape);
    const struct {
        const char* faults;
        int exitCode;
        int captured;
    } rows[] = {
        {"timeout@3", 0, 308}, // retried after a reopen
        {"stale@2,write-error@5", 0, 308},
        {"unplug@10", 3, 144},          // nine replies of 16 frames
        {"short@3:13", 3, 42},          // two whole replies and 10 frames of the third
        {"timeout@4,timeout@5", 3, 48}, // the retry fails too
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.faults);
        const CliRun r =
            run({QStringLiteral("--simulate"), file, QStringLiteral("--blank-leader"), QStringLiteral("5"),
                 QStringLiteral("--sim-faults"), QString::fromLatin1(row.faults)});
        EXPECT_EQ(r.status, row.exitCode) << r.err.constData();
        EXPECT_EQ(tape::readRawCapture(r.out), tape.left(row.captured));
        if (row.exitCode == 3) {
            EXPECT_TRUE(r.err.contains("the frames read were written")) << r.err.constData();
        }
    }
}

// Whatever the reader's faults, the capture holds only frames of the tape, each once and in order: all of
// them when the reading ends normally, the tape's beginning when a device error ends it (exit 3).
TEST_F(CliRead, RandomFaultsNeverInventShiftOrLoseAFrame) {
    const QByteArray tape = countedTape(1200);
    const QString file = tapeFile(tape);
    int whole = 0;
    int cut = 0;
    for (int seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        QStringList args{QStringLiteral("--simulate"),     file,
                         QStringLiteral("--blank-leader"), QStringLiteral("5"),
                         QStringLiteral("--sim-faults"),   QStringLiteral("random:%1:0.08").arg(seed)};
        if (seed % 8 == 0)
            args << QStringLiteral("--char") << QStringLiteral("--stop") << QStringLiteral("none");
        const CliRun r = run(args);
        const QByteArray got = tape::readRawCapture(r.out);
        EXPECT_EQ(got, tape.left(got.size()));
        if (r.status == 0) {
            ++whole;
            EXPECT_GE(got.size(), 1205) << "a normal end comes only with the leader";
        } else {
            ++cut;
            EXPECT_EQ(r.status, 3) << r.err.constData();
        }
    }
    EXPECT_GT(whole, 0);
    EXPECT_GT(cut, 0);
}

TEST_F(CliRead, WrongUsageAndRefusedInputsLeaveNoOutputFile) {
    const QString tape = tapeFile(text(20));
    const QString out = dir.filePath(QStringLiteral("never.srt"));
    const struct {
        QStringList args;
        int exitCode;
    } rows[] = {
        {{QStringLiteral("--direction"), QStringLiteral("2")}, 1},
        {{QStringLiteral("--test"), QStringLiteral("--char")}, 1},
        {{QStringLiteral("--stop"), QStringLiteral("CR,XX")}, 1},
        {{QStringLiteral("--idle-stop"), QStringLiteral("soon")}, 1},
        {{QStringLiteral("--blank-leader"), QStringLiteral("-3")}, 1},
        {{QStringLiteral("--to"), QStringLiteral("pdf")}, 1},
        {{QStringLiteral("extra.srt")}, 1},
        {{QStringLiteral("--sim-faults"), QStringLiteral("timeout@0")}, 1},
        {{QStringLiteral("--table"), dir.filePath(QStringLiteral("missing.code"))}, 2},
    };
    for (const auto& row : rows) {
        const CliRun r =
            run(QStringList{QStringLiteral("--simulate"), tape, QStringLiteral("-o"), out} + row.args);
        EXPECT_EQ(r.status, row.exitCode) << row.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.startsWith("tarvel-cli: ")) << r.err.constData();
        EXPECT_FALSE(QFile::exists(out));
    }
    EXPECT_EQ(run({QStringLiteral("--sim-rate"), QStringLiteral("300"), QStringLiteral("-o"), out}).status,
              1);
    const CliRun noBoard =
        run({QStringLiteral("--sim-faults"), QStringLiteral("timeout@1"), QStringLiteral("-o"), out});
    EXPECT_EQ(noBoard.status, 1);
    EXPECT_TRUE(noBoard.err.contains("--simulate")) << noBoard.err.constData();
    const CliRun missing = run(
        {QStringLiteral("--simulate"), dir.filePath(QStringLiteral("none.raw")), QStringLiteral("-o"), out});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.err.contains("none.raw")) << missing.err.constData();
    EXPECT_FALSE(QFile::exists(out));
}

} // namespace
