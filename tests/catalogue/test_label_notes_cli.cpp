// --label and --note of read, decode, merge and scan, in both companions: the record holds them, a tape's
// capture text begins with them as note lines and still reads back to the same frames, and a value that
// would end its note line (and so start frames of its own) is refused before anything is written.
#include "capture_file.h"
#include "cli_run.h"
#include "leader_label.h"
#include "tape_scan_model.h"
#include "test_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::readAll;
using testsupport::writeFile;

testsupport::Cli companion(const char* program) {
    return testsupport::Cli(QString::fromUtf8(program))
        .withEnv(QStringLiteral("TV_RESOURCES_TARVEL"), QStringLiteral(TV_SOURCE_RESOURCES "/tarvel"))
        .withEnv(QStringLiteral("TV_RESOURCES_ZAZOZID"), QStringLiteral(TV_SOURCE_RESOURCES "/zazozid"))
        .withTimeout(120000);
}

const testsupport::Cli tarvel = companion(TARVEL_CLI);
const testsupport::Cli zazozid = companion(ZAZOZID_CLI);

const QString kLabel = QStringLiteral("SPACEWAR 2B");
const QStringList kNotes{QStringLiteral("read at the museum, reel 4"),
                         QStringLiteral("leader torn: ré-épissé")};

// The frames every tape command is given or reads: a few characters between leaders.
QByteArray tapeFrames() {
    return QByteArray(20, '\0') + QByteArray("HELLO, TAPE 1234") + QByteArray(20, '\0');
}

struct Inputs {
    QTemporaryDir dir;
    QString tapeRaw, tapePicture, deck, cardFront;
    Inputs() {
        tapeRaw = writeFile(dir, QStringLiteral("tape.raw"), tapeFrames());
        tapePicture = dir.filePath(QStringLiteral("tape.png"));
        cv::imwrite(tapePicture.toStdString(), tapemodel::drawTape(tapeFrames(), tapemodel::Scanner()));
        deck = QStringLiteral(TV_SOURCE_RESOURCES "/zazozid/samples/hello.brt");
        cardFront = QStringLiteral(CARD_SCANS "/example_00_0_front.png");
    }
};

struct Case {
    const char* name;
    bool tape; // tarvel-cli, else zazozid-cli
    QStringList args;
    const char* output; // the file -o names, in the test's folder
};

QList<Case> cases(const Inputs& in) {
    const QString simulate = QStringLiteral("--simulate");
    return {
        {"tape read", true, {QStringLiteral("read"), simulate, in.tapeRaw}, "read.srt"},
        {"tape decode",
         true,
         {QStringLiteral("decode"), QStringLiteral("--from"), QStringLiteral("raw"), in.tapeRaw},
         "decode.srt"},
        {"tape merge",
         true,
         {QStringLiteral("merge"), in.tapeRaw, in.tapeRaw, in.tapeRaw, QStringLiteral("--to"),
          QStringLiteral("srt")},
         "merge.srt"},
        {"tape scan",
         true,
         {QStringLiteral("scan"), in.tapePicture, QStringLiteral("--to"), QStringLiteral("srt")},
         "scan.srt"},
        {"card read", false, {QStringLiteral("read"), simulate, in.deck}, "read.brt"},
        {"card decode",
         false,
         {QStringLiteral("decode"), in.deck, QStringLiteral("--to"), QStringLiteral("brt")},
         "decode.brt"},
        {"card merge",
         false,
         {QStringLiteral("merge"), in.deck, in.deck, in.deck, QStringLiteral("--to"), QStringLiteral("brt")},
         "merge.brt"},
        {"card scan",
         false,
         {QStringLiteral("scan"), in.cardFront, QStringLiteral("--table"), QStringLiteral("EBCDIC")},
         "scan.brt"},
    };
}

QStringList labelAndNotes() {
    QStringList args{QStringLiteral("--label"), kLabel};
    for (const QString& n : kNotes)
        args << QStringLiteral("--note") << n;
    return args;
}

TEST(LabelAndNotes, KeptInTheRecordAndAtTheTopOfTapeCaptureText) {
    Inputs in;
    ASSERT_TRUE(in.dir.isValid());
    for (const Case& c : cases(in)) {
        SCOPED_TRACE(c.name);
        const QString out = in.dir.filePath(QString::fromLatin1(c.output));
        const auto run =
            (c.tape ? tarvel : zazozid)(c.args + labelAndNotes() + QStringList{QStringLiteral("-o"), out});
        ASSERT_EQ(run.status, 0) << run.err.constData();
        const QJsonObject record = QJsonDocument::fromJson(readAll(out + QStringLiteral(".json"))).object();
        ASSERT_FALSE(record.isEmpty());
        EXPECT_EQ(record.value(QStringLiteral("label")).toString(), kLabel);
        QStringList notes;
        for (const QJsonValue& v : record.value(QStringLiteral("notes")).toArray())
            notes << v.toString();
        EXPECT_EQ(notes, kNotes);

        // Without the options the record has neither key.
        const QString plain = in.dir.filePath(QStringLiteral("plain-") + QString::fromLatin1(c.output));
        const auto bare = (c.tape ? tarvel : zazozid)(c.args + QStringList{QStringLiteral("-o"), plain});
        ASSERT_EQ(bare.status, 0) << bare.err.constData();
        const QJsonObject plainRecord =
            QJsonDocument::fromJson(readAll(plain + QStringLiteral(".json"))).object();
        EXPECT_FALSE(plainRecord.contains(QStringLiteral("label")));
        EXPECT_FALSE(plainRecord.contains(QStringLiteral("notes")));

        const QByteArray written = readAll(out);
        if (!c.tape) {
            // A card capture is binary: it has no place for note lines and is the same with or without.
            EXPECT_EQ(written, readAll(plain));
            continue;
        }
        const QByteArray top = "# Label: " + kLabel.toUtf8() + "\n# Note: " + kNotes[0].toUtf8() +
                               "\n# Note: " + kNotes[1].toUtf8() + "\n";
        EXPECT_TRUE(written.startsWith(top)) << written.left(200).constData();
        EXPECT_EQ(written.mid(top.size()), readAll(plain));
        QByteArray frames, plainFrames;
        QString why;
        ASSERT_TRUE(tape::parseCaptureText(written, &frames, &why)) << why.toStdString();
        ASSERT_TRUE(tape::parseCaptureText(readAll(plain), &plainFrames, &why)) << why.toStdString();
        EXPECT_EQ(frames, plainFrames);
        // The companion reads it back to the same frames.
        const auto back =
            tarvel({QStringLiteral("decode"), out, QStringLiteral("--to"), QStringLiteral("raw")});
        ASSERT_EQ(back.status, 0) << back.err.constData();
        EXPECT_EQ(back.out, plainFrames);
    }
}

// A line end in a value would close the note line, and the frames after it would join the capture.
TEST(LabelAndNotes, ALineEndOrControlCharacterIsRefusedBeforeAnythingIsWritten) {
    Inputs in;
    ASSERT_TRUE(in.dir.isValid());
    const struct {
        const char* name;
        const char* option;
        QString value;
    } bad[] = {
        {"LF in label", "--label", QStringLiteral("X\n41 42")},
        {"CR in note", "--note", QStringLiteral("X\r41")},
        {"CR LF in note", "--note", QStringLiteral("ok\r\nFF")},
        {"tab in label", "--label", QStringLiteral("A\tB")},
        {"line separator in note", "--note", QStringLiteral("A") + QChar(0x2028) + QStringLiteral("FF")}};
    for (const Case& c : cases(in))
        for (const auto& b : bad) {
            SCOPED_TRACE(std::string(c.name) + ", " + b.name);
            const QString out = in.dir.filePath(QStringLiteral("bad-") + QString::fromLatin1(c.output));
            const auto run = (c.tape ? tarvel : zazozid)(
                c.args + QStringList{QLatin1String(b.option), b.value, QStringLiteral("-o"), out});
            EXPECT_EQ(run.status, 1);
            EXPECT_TRUE(run.err.contains("takes one line of text")) << run.err.constData();
            EXPECT_FALSE(QFile::exists(out));
        }
}

// decode --show-label prints the name punched in each capture's leader, or that there is none, and decodes
// nothing; an option of the decoding given with it is refused rather than ignored.
TEST(ShowLabel, PrintsTheNamePunchedInEachLeader) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray punched;
    ASSERT_TRUE(tape::punchLabel(QStringLiteral("SPACEWAR"), &punched));
    const QString labelled =
        writeFile(dir, QStringLiteral("labelled.raw"), QByteArray(10, '\0') + punched + tapeFrames());
    const QString plain = writeFile(dir, QStringLiteral("plain.raw"), tapeFrames());
    const QString text =
        writeFile(dir, QStringLiteral("labelled.srt"),
                  "# Label: OTHER\n" + tape::writeRawCapture(QByteArray(10, '\0') + punched));
    const auto run =
        tarvel({QStringLiteral("decode"), QStringLiteral("--show-label"), labelled, plain, text});
    ASSERT_EQ(run.status, 0) << run.err.constData();
    const QList<QByteArray> lines = run.out.trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3) << run.out.constData();
    EXPECT_TRUE(lines[0].startsWith(labelled.toUtf8() + ": label punched in the leader: SPACEWAR"))
        << lines[0].constData();
    EXPECT_EQ(lines[1], plain.toUtf8() + ": no label punched in the leader");
    // What is punched, not what a note says.
    EXPECT_TRUE(lines[2].startsWith(text.toUtf8() + ": label punched in the leader: SPACEWAR"))
        << lines[2].constData();

    const QString out = dir.filePath(QStringLiteral("out.txt"));
    const auto withOutput = tarvel(
        {QStringLiteral("decode"), QStringLiteral("--show-label"), labelled, QStringLiteral("-o"), out});
    EXPECT_EQ(withOutput.status, 1);
    EXPECT_TRUE(withOutput.err.contains("takes no --output")) << withOutput.err.constData();
    EXPECT_FALSE(QFile::exists(out));
    const auto missing = tarvel({QStringLiteral("decode"), QStringLiteral("--show-label"),
                                 dir.filePath(QStringLiteral("none.raw")), labelled});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.out.contains("SPACEWAR")) << missing.out.constData();
}

} // namespace
