// Every command of both companions that writes a file, run where an earlier command left a file of that
// name with its record beside it: the record left afterwards describes the file that is there (its
// SHA-256), or there is none. With --no-provenance there is never one.
#include "cli_run.h"
#include "test_files.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::CliRun;
using testsupport::readAll;
using testsupport::writeFile;

CliRun run(const char* program, const QStringList& args) {
    return testsupport::Cli(QString::fromLatin1(program))(args);
}

// A PDP-11 absolute-loader tape's frames would do as well as any: a short body between blank leaders
// long enough for a reading that stops on blank tape.
QByteArray tapeFrames(char seed) {
    QByteArray t(30, 0);
    for (int i = 0; i < 200; ++i)
        t += char(1 + (i * 7 + seed) % 250);
    return t + QByteArray(30, 0);
}

// Cards numbered in columns 73-80, in the order given.
QByteArray textDeck(const QList<int>& numbers) {
    QByteArray d;
    for (int n : numbers)
        d += QByteArray("      PRINT 10, N").leftJustified(72, ' ') + QByteArray("DK") +
             QByteArray::number(n).rightJustified(6, '0') + '\n';
    return d;
}

} // namespace

TEST(CliRecords, NoCommandLeavesARecordOfAnotherFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString tape = writeFile(dir, QStringLiteral("a.raw"), tapeFrames(3));
    const QString otherTape = writeFile(dir, QStringLiteral("b.raw"), tapeFrames(9) + tapeFrames(11));
    const QString deckText = writeFile(dir, QStringLiteral("deck.txt"), textDeck({30, 10, 20, 40}));
    const QString otherText =
        writeFile(dir, QStringLiteral("other.txt"), textDeck({10, 20, 30, 40, 50, 60, 70}));
    const QString deck = dir.filePath(QStringLiteral("deck.brt"));
    ASSERT_EQ(run(ZAZOZID_CLI, {"decode", "--from", "text", deckText, "-o", deck, "--no-provenance"}).status,
              0);

    struct Row {
        const char* name;
        const char* program;
        QStringList args; // the output file is appended as -o FILE
        const char* file;
        bool takesNoProvenance;
    };
    const QList<Row> rows = {
        {"tarvel-cli decode", TARVEL_CLI, {"decode", "--from", "raw", "--to", "raw", tape}, "t.raw", true},
        {"tarvel-cli merge", TARVEL_CLI, {"merge", "--from", "raw", tape, tape, tape}, "t.raw", true},
        {"tarvel-cli read",
         TARVEL_CLI,
         {"read", "--simulate", tape, "--blank-leader", "10", "--to", "raw"},
         "t.raw",
         true},
        {"tarvel-cli render", TARVEL_CLI, {"render", "--from", "raw", tape}, "t.svg", false},
        {"zazozid-cli decode", ZAZOZID_CLI, {"decode", deck}, "d.brt", true},
        {"zazozid-cli merge", ZAZOZID_CLI, {"merge", deck, deck, deck}, "d.brt", true},
        {"zazozid-cli sort", ZAZOZID_CLI, {"sort", deck}, "d.brt", true},
        {"zazozid-cli read", ZAZOZID_CLI, {"read", "--simulate", deck}, "d.brt", true},
        {"zazozid-cli render", ZAZOZID_CLI, {"render", deck}, "d.svg", false},
    };
    for (const Row& row : rows)
        for (const bool recorded : {true, false}) {
            if (!recorded && !row.takesNoProvenance) continue;
            SCOPED_TRACE(std::string(row.name) + (recorded ? "" : " --no-provenance"));
            const QString out = dir.filePath(QLatin1String(row.file));
            QFile::remove(out);
            QFile::remove(out + QStringLiteral(".json"));
            // An earlier capture of another medium under the same name, with its record.
            const CliRun before =
                QString::fromLatin1(row.program) == QLatin1String(TARVEL_CLI)
                    ? run(TARVEL_CLI,
                          {"decode", "--from", "raw", "--to", "raw", "--force", otherTape, "-o", out})
                    : run(ZAZOZID_CLI,
                          {"decode", "--from", "text", "--to", "brt", "--force", otherText, "-o", out});
            ASSERT_EQ(before.status, 0) << before.err.constData();
            ASSERT_TRUE(QFile::exists(out + QStringLiteral(".json")));

            QStringList args = row.args;
            args << QStringLiteral("-o") << out;
            if (!recorded) args << QStringLiteral("--no-provenance");
            const CliRun r = run(row.program, args);
            ASSERT_EQ(r.status, 0) << r.err.constData();
            const QByteArray written = readAll(out);
            ASSERT_FALSE(written.isEmpty());
            const QString json = out + QStringLiteral(".json");
            if (!recorded) {
                EXPECT_FALSE(QFile::exists(json));
                continue;
            }
            if (!QFile::exists(json)) continue; // a picture has no record, and none is left for it
            const QJsonObject record = QJsonDocument::fromJson(readAll(json)).object();
            EXPECT_EQ(
                record.value(QStringLiteral("sha256")).toString(),
                QString::fromLatin1(QCryptographicHash::hash(written, QCryptographicHash::Sha256).toHex()));
            EXPECT_TRUE(record.contains(QStringLiteral("derived_from")) ||
                        record.contains(QStringLiteral("reader")))
                << readAll(json).constData();
        }
}
