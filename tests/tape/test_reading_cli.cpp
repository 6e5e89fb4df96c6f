// tarvel-cli read, run as the user runs it, on the simulated reader.
#include "capture_file.h"
#include "signal_wait.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

namespace {

struct CliRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

class CliRead : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString tapeFile(const QByteArray& frames, const char* name = "tape.raw") {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(frames);
        return path;
    }

    CliRun run(const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral(TARVEL_CLI), QStringList{QStringLiteral("read")} + args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }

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
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_EQ(r.out, tape::writeRawCapture(tape.left(48)));
    EXPECT_TRUE(r.err.isEmpty()) << r.err.constData(); // no progress line when standard error is no terminal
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
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.endsWith("second\n")) << r.out.constData();

    r = run({QStringLiteral("--simulate"), srt, QStringLiteral("--char"), QStringLiteral("--stop"),
             QStringLiteral("CR,LF"), QStringLiteral("--to"), QStringLiteral("bin")});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    EXPECT_TRUE(r.out.startsWith("first line\r")) << r.out.constData();
    EXPECT_FALSE(r.out.contains("second"));
}

TEST_F(CliRead, TapeRunOutEndsOnIdleStopWithEveryFrame) {
    const QByteArray tape = text(1000);
    const QString out = dir.filePath(QStringLiteral("out.srt"));
    const CliRun r = run({QStringLiteral("--simulate"), tapeFile(tape), QStringLiteral("--idle-stop"),
                          QStringLiteral("0.2"), QStringLiteral("-o"), out});
    EXPECT_EQ(r.exitCode, 0) << r.err.constData();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(tape::readRawCapture(f.readAll()), tape);
}

TEST_F(CliRead, InterruptIsAStopRequestAndTheFramesReadAreWritten) {
    const QByteArray tape = text(100000);
    QProcess p;
    p.start(QStringLiteral(TARVEL_CLI), {QStringLiteral("read"), QStringLiteral("--simulate"), tapeFile(tape),
                                         QStringLiteral("--sim-rate"), QStringLiteral("2000"),
                                         QStringLiteral("--idle-stop"), QStringLiteral("0")});
    ASSERT_TRUE(p.waitForStarted());
    ASSERT_TRUE(testsupport::waitUntilCatching(p.processId(), SIGINT));
    // Interrupted while reading: at this pace the tape lasts 50 s.
    p.waitForFinished(300);
    ASSERT_EQ(p.state(), QProcess::Running);
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    const QByteArray got = tape::readRawCapture(p.readAllStandardOutput());
    EXPECT_GT(got.size(), 0);
    EXPECT_LT(got.size(), tape.size());
    EXPECT_EQ(got, tape.left(got.size()));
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
        {{QStringLiteral("--table"), dir.filePath(QStringLiteral("missing.code"))}, 2},
    };
    for (const auto& row : rows) {
        const CliRun r =
            run(QStringList{QStringLiteral("--simulate"), tape, QStringLiteral("-o"), out} + row.args);
        EXPECT_EQ(r.exitCode, row.exitCode) << row.args.join(QLatin1Char(' ')).toStdString();
        EXPECT_TRUE(r.err.startsWith("tarvel-cli: ")) << r.err.constData();
        EXPECT_FALSE(QFile::exists(out));
    }
    EXPECT_EQ(run({QStringLiteral("--sim-rate"), QStringLiteral("300"), QStringLiteral("-o"), out}).exitCode,
              1);
    const CliRun missing = run(
        {QStringLiteral("--simulate"), dir.filePath(QStringLiteral("none.raw")), QStringLiteral("-o"), out});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_TRUE(missing.err.contains("none.raw")) << missing.err.constData();
    EXPECT_FALSE(QFile::exists(out));
}

} // namespace
