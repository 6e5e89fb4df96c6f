// Inputs that are not what the companions expect: each is refused with its reason and the right exit
// status, quickly, without reading without end and without writing an output.
#include "cli_run.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::CliRun;
using testsupport::writeFile;

CliRun run(const char* program, const QStringList& args, const QString& stdinFile = QString()) {
    return testsupport::Cli(QString::fromLatin1(program)).withInputFile(stdinFile)(args);
}

TEST(HostileInputs, AreRefusedWithTheirReason) {
    QTemporaryDir dir;
    const QString srt = writeFile(dir, QStringLiteral("a.srt"), "41,42\n");
    const QString brt = QStringLiteral(TV_SOURCE_RESOURCES "/zazozid/samples/hello.brt");
    const QString empty = writeFile(dir, QStringLiteral("empty.srt"), QByteArray());
    const QString folder = dir.filePath(QStringLiteral("folder.srt"));
    QDir(dir.path()).mkdir(QStringLiteral("folder.srt"));
    // A file of 1 GB that takes no room: its size alone must refuse it.
    const QString sparse = dir.filePath(QStringLiteral("sparse.code"));
    {
        QFile f(sparse);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(qint64(1) << 30));
    }
    const QString nested = writeFile(dir, QStringLiteral("nested.code"), QByteArray(100000, '{'));
    QByteArray garbage;
    for (int i = 0; i < 4096; ++i)
        garbage.append(char((i * 7919) & 0xFF));
    const QString junkTable = writeFile(dir, QStringLiteral("junk.code"), garbage);
    const QString junkCapture = writeFile(dir, QStringLiteral("junk.srt"), garbage);
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    const QString zero = QStringLiteral("/dev/zero");

    struct Row {
        const char* name;
        const char* program;
        QStringList args;
        int status;
        const char* says;
    };
    const Row rows[] = {
        {"TapeZeroAsCapture",
         TARVEL_CLI,
         {"decode", "--from", "raw", "-o", out, zero},
         2,
         "not a regular file"},
        {"TapeZeroAsTable", TARVEL_CLI, {"decode", "--table", zero, "-o", out, srt}, 2, "not a regular file"},
        {"TapeZeroSimulated", TARVEL_CLI, {"read", "--simulate", zero, "-o", out}, 2, "not a regular file"},
        {"TapeSparseTable", TARVEL_CLI, {"decode", "--table", sparse, "-o", out, srt}, 2, "more than"},
        {"TapeSparseSimulated", TARVEL_CLI, {"read", "--simulate", sparse, "-o", out}, 2, "more than"},
        {"TapeEmptySimulated", TARVEL_CLI, {"read", "--simulate", empty, "-o", out}, 2, "holds no frame"},
        {"TapeFolderCapture", TARVEL_CLI, {"decode", "-o", out, folder}, 2, "folder"},
        {"TapeNestedTable", TARVEL_CLI, {"decode", "--table", nested, "-o", out, srt}, 2, "nested.code"},
        {"TapeGarbageTable", TARVEL_CLI, {"decode", "--table", junkTable, "-o", out, srt}, 2, "junk.code"},
        {"TapeGarbageCapture", TARVEL_CLI, {"decode", "-o", out, junkCapture}, 2, "junk.srt"},
        {"TapeOutputIsInput", TARVEL_CLI, {"decode", "-o", srt, srt}, 1, "replace the input"},
        {"TapeMissingFolder", TARVEL_CLI, {"decode", "-o", dir.filePath("no/such/x.txt"), srt}, 4, "x.txt"},
        {"CardZeroAsDeck", ZAZOZID_CLI, {"decode", "-o", out, zero}, 2, "not a regular file"},
        {"CardZeroAsTable",
         ZAZOZID_CLI,
         {"decode", "--table", zero, "-o", out, brt},
         2,
         "not a regular file"},
        {"CardZeroSimulated", ZAZOZID_CLI, {"read", "--simulate", zero, "-o", out}, 2, "not a regular file"},
        {"CardSparseTable", ZAZOZID_CLI, {"decode", "--table", sparse, "-o", out, brt}, 2, "more than"},
        {"CardSparseSimulated", ZAZOZID_CLI, {"read", "--simulate", sparse, "-o", out}, 2, "more than"},
        {"CardFolderDeck", ZAZOZID_CLI, {"decode", "-o", out, folder}, 2, "folder"},
        {"CardGarbageTable", ZAZOZID_CLI, {"decode", "--table", junkTable, "-o", out, brt}, 2, "junk.code"},
        {"CardOutputIsInput", ZAZOZID_CLI, {"read", "--simulate", brt, "-o", brt}, 1, "replace the input"},
    };
    for (const Row& row : rows) {
        const CliRun r = run(row.program, row.args);
        EXPECT_EQ(r.status, row.status) << row.name << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(row.says)) << row.name << ": " << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out)) << row.name << ": nothing written when the command fails";
    }
    // A device on standard input is refused too, rather than read until memory runs out.
    for (const char* program : {TARVEL_CLI, ZAZOZID_CLI}) {
        const CliRun r = run(program, {QStringLiteral("decode"), QStringLiteral("-o"), out}, zero);
        EXPECT_EQ(r.status, 2) << program << ": " << r.err.toStdString();
        EXPECT_TRUE(r.err.contains("standard input")) << r.err.toStdString();
    }
    EXPECT_EQ(QFile(srt).size(), 6) << "the input named as output is untouched";
}

} // namespace
