// tarvel-cli verify and the one input rule, run as the user runs them: the real PDP-8 reads (BIN and RIM),
// a copy with one damaged frame, text without a format; dumps read as raw bytes are named as such.
#include "tarvel_cli.h"
#include "test_files.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::CliRun;
using testsupport::readAll;
using testsupport::writeFile;

// One runner shared by every test here; each call runs tarvel-cli with the given arguments and
// returns its exit status, stdout and stderr, with the timeout set at 120000.
const testsupport::Cli cli = tapetest::tarvelCli().withTimeout(120000);

// Builds a path under the TAPE_TEST_DATA directory, e.g. data("x.txt") gives TAPE_TEST_DATA
// "/x.txt"; the name is taken as Latin-1.
QString data(const char* name) {
    return QStringLiteral(TAPE_TEST_DATA "/") + QLatin1String(name);
}

// Trimming first drops the trailing newline, so last() gives the final text line rather than an
// empty piece; on empty output, split still yields one empty element, so last() is never called on
// an empty list.
QByteArray lastLine(const QByteArray& out) {
    return out.trimmed().split('\n').last();
}

// The real Spacewar read with one frame of its body changed, as capture text.
QByteArray damagedSpacewar() {
    // Each call reads the file afresh, so the damaged copy never touches the stored capture.
    QByteArray text = readAll(data("tape_pdp8_spacewar_read1.txt"));
    // Frame 1000 is deep in the body: line 1 is the note, then 16 frames a line of "hh " each.
    QList<QByteArray> lines = text.split('\n');
    QList<QByteArray> frames = lines[1 + 1000 / 16].split(' ');
    // XOR with 0x01 flips only the low bit, so exactly one frame changes; e.g. 3f becomes 3e.
    const int v = frames[1000 % 16].toInt(nullptr, 16) ^ 0x01;
    // Values under 0x10 print as one digit, so they are padded back to two: 0x0e prints as "e" and
    // is stored as "0e", keeping the line's layout.
    frames[1000 % 16] = QByteArray::number(v, 16).rightJustified(2, '0');
    lines[1 + 1000 / 16] = frames.join(' ');
    // Joining with the same separators puts the text back in its shape, with only the one pair
    // changed.
    return lines.join('\n');
}

} // namespace

// Each case pairs the exit status with the start of the last stdout line: 0 with a verified
// verdict, 5 with a failed checksum, 2 when no format is recognised.
TEST(TarvelCliVerify, RealReadsAndDamage) {
    QTemporaryDir dir;
    // The damaged copy lives in the temporary directory and is removed with it when the test ends.
    const QString damaged = writeFile(dir, "damaged.txt", damagedSpacewar());
    struct Case {
        const char* name;
        QStringList args;
        int status;
        const char* last;
    };
    // The fourth case forces --format pdp8-bin on a RIM read, so a RIM tape must fail the binary
    // checksum rather than pass by default.
    const Case cases[] = {
        {"spacewar",
         {"verify", "--from", "srt", data("tape_pdp8_spacewar_read1.txt")},
         0,
         "verified: PDP-8 binary tape: checksum verifies"},
        {"mem check 1",
         {"verify", "--from", "srt", data("tape_pdp8_mem_check_high_read1.txt")},
         0,
         "verified: PDP-8 RIM tape: structure verifies"},
        {"mem check 2 as rim",
         {"verify", "--from", "srt", "--format", "pdp8-rim", data("tape_pdp8_mem_check_high_read2.txt")},
         0,
         "verified: PDP-8 RIM tape: structure verifies"},
        {"rim is not bin",
         {"verify", "--from", "srt", "--format", "pdp8-bin", data("tape_pdp8_mem_check_high_read1.txt")},
         5,
         "failed: PDP-8 binary tape: checksum fails"},
        {"one damaged frame",
         {"verify", "--from", "srt", damaged},
         5,
         "failed: PDP-8 binary tape: checksum fails: see frame 3,971"},
        {"text",
         {"verify", writeFile(dir, "t.raw", "HELLO, WORLD\r\n")},
         2,
         "failed: no tape format recognised"},
        {"five-unit text sample",
         {"verify", QStringLiteral(TV_SOURCE_RESOURCES "/tarvel/samples/ita2-message.srt")},
         2,
         "failed: no tape format recognised"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, c.status) << r.out.toStdString() << r.err.toStdString();
        // Only a prefix is compared, so text after the verdict, such as a frame pointer, does not
        // break the other cases.
        EXPECT_TRUE(lastLine(r.out).startsWith(c.last)) << r.out.toStdString();
    }
}

// Bad arguments must exit 1 and input that cannot be read must exit 2. In every case stdout stays
// empty and stderr starts with "tarvel-cli: ".
TEST(TarvelCliVerify, UsageErrors) {
    QTemporaryDir dir;
    // A one-byte file exists but is not capture text, so only "--from srt" turns it into a failure
    // to read.
    const QString t = writeFile(dir, "t.raw", "x");
    struct Case {
        const char* name;
        QStringList args;
        int status;
    };
    const Case cases[] = {
        {"no capture", {"verify"}, 1},
        {"two captures", {"verify", t, t}, 1},
        {"unknown format", {"verify", "--format", "pdp10", t}, 1},
        {"unknown input form", {"verify", "--from", "hex", t}, 1},
        {"missing file", {"verify", dir.filePath("none.raw")}, 2},
        {"not capture text", {"verify", "--from", "srt", t}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = cli(c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.startsWith("tarvel-cli: ")) << r.err.toStdString();
    }
    // Help exits 0 and must list the formats and explain how a .txt dump is read.
    const CliRun help = cli({"verify", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains("pdp11-abs"));
    EXPECT_TRUE(help.out.contains("--from srt")) << "says how a .txt dump is read";
}

// A dump of capture text named .txt is read as raw bytes, as every file but .srt is; each command that
// reads captures says so and names --from srt, and reads it right when given it.
TEST(TarvelCliInputRule, CaptureTextReadAsRawBytesIsNamed) {
    QTemporaryDir dir;
    const QString dump = data("tape_pdp8_spacewar_read1.txt");
    const QString png = dir.filePath(QStringLiteral("t.png"));
    const QList<QStringList> commands = {
        {"decode", "--to", "hex", dump},
        {"guess", dump},
        {"verify", dump},
        {"render", dump, "--count", "10", "-o", png},
    };
    // Each command runs three times: as given it must hint at --from srt; with --from srt it must
    // succeed without the hint; with --from raw asked for, it must print no warning.
    for (const QStringList& args : commands) {
        SCOPED_TRACE(args.first().toStdString());
        const CliRun raw = cli(args);
        EXPECT_TRUE(raw.err.contains("--from srt")) << raw.err.toStdString();
        QStringList fixed = args;
        // Inserting at 1 and 2 puts the option straight after the command name, e.g. {"guess",
        // "--from", "srt", dump}.
        fixed.insert(1, QStringLiteral("--from"));
        fixed.insert(2, QStringLiteral("srt"));
        const CliRun text = cli(fixed);
        EXPECT_EQ(text.status, 0) << text.err.toStdString();
        EXPECT_FALSE(text.err.contains("--from srt")) << text.err.toStdString();
        // The lambda is called at once and builds a separate copy, so args stays unchanged for the
        // help check below.
        const CliRun quiet = cli([&] {
            QStringList a = args;
            a.insert(1, QStringLiteral("--from"));
            a.insert(2, QStringLiteral("raw"));
            return a;
        }());
        EXPECT_FALSE(quiet.err.contains("warning"))
            << "raw asked for: no warning " << quiet.err.toStdString();
        const QByteArray help = cli({args.first(), "--help"}).out;
        EXPECT_TRUE(help.contains(".txt")) << "the help says how a dump is read: " << help.toStdString();
    }
    // Binary files and ordinary text are not taken for capture text.
    for (const QByteArray& bytes :
         {QByteArray("HELLO WORLD\n"), QByteArray("\x01\x02\x03", 3), QByteArray("ab\n")}) {
        // Plain text, binary bytes and a short text line must not be taken for capture text, so
        // none of them may hint at --from srt.
        const CliRun r = cli({"decode", "--to", "hex", writeFile(dir, "x.raw", bytes)});
        EXPECT_FALSE(r.err.contains("--from srt")) << r.err.toStdString();
    }
}

// With --first 380 and --count 5, only the frames from 380 onward are drawn, and the SVG must
// carry that first frame's number.
TEST(TarvelCliInputRule, RenderChoosesFramesWithFirstAndCount) {
    QTemporaryDir dir;
    const QString svg = dir.filePath(QStringLiteral("t.svg"));
    CliRun r = cli({"render", "--from", "srt", data("tape_pdp8_spacewar_read1.txt"), "--first", "380",
                    "--count", "5", "-o", svg});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(readAll(svg).contains("380")) << "the first frame drawn is numbered";
    // --from is the input form, as everywhere: a frame number is refused.
    r = cli({"render", "--from", "2", data("tape_pdp8_spacewar_read1.txt"), "-o", svg});
    // A number given to --from is a bad input form, so it fails with the usage status 1.
    EXPECT_EQ(r.status, 1);
}

// A simulated read must report the verdict on stderr and in the JSON record written beside the
// capture, and guess must report the same verdict.
TEST(TarvelCliVerify, ReadingRecordAndGuessCarryTheVerdict) {
    QTemporaryDir dir;
    // The copy is named .srt so the simulator reads it as capture text, since files of any other
    // name are read as raw bytes.
    const QString sim = writeFile(dir, "spacewar.srt", readAll(data("tape_pdp8_spacewar_read1.txt")));
    const QString out = dir.filePath(QStringLiteral("capture.raw"));
    const CliRun r = cli({"read", "--simulate", sim, "--idle-stop", "0.3", "-o", out});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("PDP-8 binary tape: checksum verifies")) << r.err.toStdString();
    const QJsonObject verified =
        QJsonDocument::fromJson(readAll(out + QStringLiteral(".json"))).object()["verified"].toObject();
    EXPECT_EQ(verified["format"].toString(), QStringLiteral("pdp8-bin"));
    EXPECT_TRUE(verified["ok"].toBool());
    EXPECT_EQ(verified["verdict"].toString(), QStringLiteral("PDP-8 binary tape: checksum verifies"));
    const CliRun g = cli({"guess", "--from", "srt", data("tape_pdp8_spacewar_read1.txt")});
    EXPECT_TRUE(g.out.contains("format: PDP-8 binary tape: checksum verifies")) << g.out.toStdString();
}
