// tarvel-cli decode and table, run as a separate program on small fixtures and on a real tape read.
#include "tarvel_cli.h"
#include "test_files.h"

#include <QDir>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testsupport::CliRun;
using testsupport::readAll;
using testsupport::writeFile;

const testsupport::Cli cli = tapetest::tarvelCli();

QString resource(const char* name) {
    return QStringLiteral(TV_SOURCE_RESOURCES "/tarvel/") + QLatin1String(name);
}

} // namespace

TEST(TarvelCliDecode, OutputForms) {
    QTemporaryDir dir;
    const QString srt = writeFile(dir, QStringLiteral("abc.srt"), "41,42,43\n");
    struct Case {
        const char* name;
        QStringList args;
        QByteArray out;
    };
    const Case cases[] = {
        {"Utf8", {}, "ABC"},
        {"Text",
         {"--to", "text"},
         QByteArray("\xFF\xFE"
                    "A\0B\0C\0",
                    8)},
        {"Bin", {"--to", "bin"}, QByteArray("ABC\0\0", 5)},
        {"Srt", {"--to", "srt"}, "41,42,43\n"},
        {"SrtOptions", {"--to", "srt", "--comma", "--seven-bit"}, "41,42,43,\n"},
        {"Hex",
         {"--to", "hex"},
         "\n 41 42 43 " + QByteArray(15, ' ') + " " + QByteArray(24, ' ') + " ABC" + QByteArray(13, ' ')},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const CliRun r = cli(QStringList{QStringLiteral("decode")} + k.args + QStringList{srt});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.out, k.out);
    }
    const CliRun rtf = cli({QStringLiteral("decode"), QStringLiteral("--to"), QStringLiteral("rtf"), srt});
    EXPECT_EQ(rtf.status, 0);
    EXPECT_TRUE(rtf.out.startsWith("{\\rtf1"));
    EXPECT_TRUE(rtf.out.contains("ABC"));
}

TEST(TarvelCliDecode, InputsAppendInOrderAndStdinIsCaptureText) {
    QTemporaryDir dir;
    const QString a = writeFile(dir, QStringLiteral("a.srt"), "48,69\n");
    const QString raw = writeFile(dir, QStringLiteral("b.img"), "!\r\n");
    CliRun r = cli({QStringLiteral("decode"), a, raw});
    EXPECT_EQ(r.out, QByteArray("Hi!\r\n"));
    r = cli({QStringLiteral("decode"), QStringLiteral("--from"), QStringLiteral("raw"), a});
    EXPECT_EQ(r.out, QByteArray("48,69\n")) << "--from raw: one frame per byte";
    r = cli({QStringLiteral("decode"), QStringLiteral("-")}, "4f,4b\n");
    EXPECT_EQ(r.out, QByteArray("OK"));
    r = cli({QStringLiteral("decode")}, "4f,4b");
    EXPECT_EQ(r.out, QByteArray("OK"));
    // A five-channel tape under a shifting table.
    r = cli({QStringLiteral("decode"), QStringLiteral("--table"), resource("ITA2.code"),
             resource("samples/ita2-message.srt")});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.startsWith("ZCZC 042 TAPE ROOM")) << r.out.left(40).toStdString();
}

TEST(TarvelCliDecode, ErrorsAndExitStatus) {
    QTemporaryDir dir;
    const QString srt = writeFile(dir, QStringLiteral("a.srt"), "41\n");
    const QString bad = writeFile(dir, QStringLiteral("bad.code"), "{ name = x; }");
    // no listed extension: the forms below are the ones asked for
    const QString out = dir.filePath(QStringLiteral("out.dat"));
    struct Case {
        const char* name;
        QStringList args;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"UnknownForm", {"decode", "--to", "pdf", srt}, 1, "unknown output form"},
        {"UnknownOption", {"decode", "--frobnicate", srt}, 1, "frobnicate"},
        {"BadFrom", {"decode", "--from", "xml", srt}, 1, "--from"},
        {"UnknownCommand", {"punch"}, 1, "unknown command"},
        {"MissingCapture", {"decode", "-o", out, dir.filePath("none.srt")}, 2, "none.srt: "},
        {"RefusedTable",
         {"decode", "--table", bad, "-o", out, srt},
         2,
         "bad.code: code table refused: 1 keys"},
        {"EmptyCaptureForAFile",
         {"decode", "--to", "bin", "-o", out, writeFile(dir, "e.srt", "")},
         2,
         "capture is empty"},
        {"UnwritableOutput", {"decode", "-o", dir.filePath("no/such/dir/x.txt"), srt}, 4, "x.txt"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const CliRun r = cli(k.args);
        EXPECT_EQ(r.status, k.status);
        EXPECT_TRUE(r.err.startsWith("tarvel-cli: ")) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(k.message)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_FALSE(QFile::exists(out)) << "nothing written when the command fails";
    }
    // A failed write leaves the earlier file: the output is a folder here.
    QDir(dir.path()).mkdir(QStringLiteral("taken"));
    writeFile(dir, QStringLiteral("taken/keep"), "keep");
    const CliRun r =
        cli({QStringLiteral("decode"), QStringLiteral("-o"), dir.filePath(QStringLiteral("taken")), srt});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("taken/keep"))), QByteArray("keep"));
    // -o replaces an existing file whole.
    writeFile(dir, QStringLiteral("prev.txt"), "a much longer earlier content");
    EXPECT_EQ(
        cli({QStringLiteral("decode"), QStringLiteral("-o"), dir.filePath(QStringLiteral("prev.txt")), srt})
            .status,
        0);
    // (.txt names UTF-8 text, what the rest of the system expects of it)
    EXPECT_EQ(readAll(dir.filePath(QStringLiteral("prev.txt"))), QByteArray("A"));
    // Help and version.
    const CliRun help = cli({QStringLiteral("decode"), QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    for (const char* opt : {"--table", "--to", "--from", "--output", "--seven-bit", "--comma", "default"})
        EXPECT_TRUE(help.out.contains(opt)) << opt;
    EXPECT_EQ(cli({QStringLiteral("--version")}).status, 0);
}

// Captures are decoded and written a piece at a time, yet a bad input anywhere (after a capture larger than
// one piece, or far into a capture text) still leaves no output at all, and is named where it is bad.
TEST(TarvelCliDecode, ABadInputAfterLargeOnesLeavesNoPartialOutput) {
    QTemporaryDir dir;
    const QString big = writeFile(dir, QStringLiteral("big.raw"), QByteArray(3 << 20, 'A'));
    QByteArray text;
    for (int i = 0; i < 400000; ++i)
        text += "41,42,43,44\r\n"; // 5,200,000 bytes
    const QString badLate = writeFile(dir, QStringLiteral("late.srt"), text + "4x\n");
    const QString good = writeFile(dir, QStringLiteral("good.srt"), text);
    const QString out = writeFile(dir, QStringLiteral("out.txt"), "earlier");
    for (const char* form : {"utf8", "hex", "srt", "raw"}) {
        SCOPED_TRACE(form);
        const CliRun r =
            cli({QStringLiteral("decode"), QStringLiteral("--to"), QLatin1String(form), big, good, badLate});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.size() << " bytes written";
        EXPECT_EQ(r.err,
                  QStringLiteral("tarvel-cli: %1: not capture text: byte 0x78 at line 400001, column 2 "
                                 "(byte 5200002 of the file)\n")
                      .arg(badLate)
                      .toUtf8());
        const CliRun f = cli({QStringLiteral("decode"), QStringLiteral("--to"), QLatin1String(form),
                              QStringLiteral("--force"), QStringLiteral("-o"), out, big, badLate});
        EXPECT_EQ(f.status, 2);
        EXPECT_EQ(readAll(out), QByteArray("earlier"));
    }
    // The good inputs alone give the frames of both, in order.
    const CliRun r =
        cli({QStringLiteral("decode"), QStringLiteral("--to"), QStringLiteral("raw"), big, good});
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.out.size(), (3 << 20) + 1600000);
    EXPECT_EQ(r.out.right(4), QByteArray("ABCD"));
}

// Every raw capture the command writes, with either option and with CR LF line ends, decodes back to the
// frames it holds; a file named as capture text that is none is refused, not decoded as zeros.
TEST(TarvelCliDecode, WrittenCapturesRoundTripAndNonCaptureTextIsRefused) {
    QTemporaryDir dir;
    QByteArray frames;
    for (int i = 0; i < 40; ++i)
        frames.append(char(0x41 + i % 26));
    const QString img = writeFile(dir, QStringLiteral("letters.img"), frames);
    const QString table = resource("ASCII8.code");
    for (const QStringList& options :
         {QStringList{}, QStringList{QStringLiteral("--comma")},
          QStringList{QStringLiteral("--comma"), QStringLiteral("--seven-bit")}}) {
        SCOPED_TRACE(options.join(QLatin1Char(' ')).toStdString());
        const QString srt = dir.filePath(QStringLiteral("w.srt"));
        CliRun r = cli(QStringList{QStringLiteral("decode"), QStringLiteral("--to"), QStringLiteral("srt"),
                                   QStringLiteral("-o"), srt, img} +
                       options);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        QByteArray crlf = readAll(srt);
        crlf.replace("\n", "\r\n");
        for (const QString& path : {srt, writeFile(dir, QStringLiteral("crlf.srt"), crlf)}) {
            r = cli({QStringLiteral("decode"), QStringLiteral("--table"), table, QStringLiteral("--to"),
                     QStringLiteral("bin"), path});
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.out, frames + QByteArray(2, '\0'));
        }
    }
    const QString junk = writeFile(dir, QStringLiteral("image.srt"), QByteArray("\x80\x81\x00PDP", 6));
    const CliRun r = cli({QStringLiteral("decode"), junk});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("image.srt: not capture text: byte 0x80 at line 1, column 1"))
        << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
}

TEST(TarvelCliTable, ShowsTheViewOrWhyRefused) {
    CliRun r = cli({QStringLiteral("table"), resource("ITA2.code")});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.startsWith("\nITA2\n"));
    EXPECT_TRUE(r.out.contains("EA SIU"));
    // Lines a terminal can show (no carriage returns printing over each other), each entry with its code,
    // control codes by name, and a final line end.
    EXPECT_FALSE(r.out.contains('\r'));
    EXPECT_TRUE(r.out.endsWith('\n'));
    EXPECT_TRUE(r.out.contains("\n   11     0B  BEL\n")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("\n   43     0B  J (shifted)\n"));
    EXPECT_EQ(cli({QStringLiteral("table"), QStringLiteral("ITA2")}).out, r.out) << "a shipped table by name";
    QTemporaryDir dir;
    r = cli({QStringLiteral("table"),
             writeFile(dir, QStringLiteral("t.code"), "/*character*/\n{ name = x; mask = 1; }")});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("t.code: code table refused: 2 keys")) << r.err.toStdString();
    EXPECT_EQ(cli({QStringLiteral("table")}).status, 1);
}

// A real read of a PDP-8 paper tape (see tests/tape/data/README.md).
TEST(TarvelCliDecode, RealTapeRoundTrips) {
    QFile f(QStringLiteral(TAPE_TEST_DATA "/tape_pdp8_mem_check_high_read1.txt"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray frames;
    QByteArray body;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith('#')) continue;
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty()) continue;
        body += trimmed + '\n';
        for (const QByteArray& pair : trimmed.split(' '))
            frames.append(char(pair.toInt(nullptr, 16)));
    }
    ASSERT_GT(frames.size(), 1000);
    QTemporaryDir dir;
    const QString srt = writeFile(dir, QStringLiteral("tape.srt"), body);
    const QString table = resource("ASCII8.code");
    // The blank-separated pairs read by the capture rule, written as binary: the frames and two zero bytes.
    CliRun r = cli({QStringLiteral("decode"), QStringLiteral("--table"), table, QStringLiteral("--to"),
                    QStringLiteral("bin"), srt});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, frames + QByteArray(2, '\0'));
    // The file as it came, its "#Start" note line and all, read as capture text.
    r = cli({QStringLiteral("decode"), QStringLiteral("--table"), table, QStringLiteral("--from"),
             QStringLiteral("srt"), QStringLiteral("--to"), QStringLiteral("bin"), f.fileName()});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, frames + QByteArray(2, '\0'));
    // The raw image through srt and back.
    const QString img = writeFile(dir, QStringLiteral("tape.img"), frames);
    r = cli({QStringLiteral("decode"), QStringLiteral("--table"), table, QStringLiteral("--to"),
             QStringLiteral("srt"), QStringLiteral("-o"), dir.filePath(QStringLiteral("again.srt")), img});
    EXPECT_EQ(r.status, 0);
    const QByteArray again = readAll(dir.filePath(QStringLiteral("again.srt")));
    EXPECT_EQ(again.size(), 3 * frames.size());
    EXPECT_EQ(again.left(48), QByteArray("00,00,00,00,00,00,00,00,00,00,00,00,00,00,00,00\n"));
    r = cli({QStringLiteral("decode"), QStringLiteral("--table"), table, QStringLiteral("--to"),
             QStringLiteral("bin"), dir.filePath(QStringLiteral("again.srt"))});
    EXPECT_EQ(r.out, frames + QByteArray(2, '\0'));
    // Hexadecimal display: one line of 68 units (plus UTF-8 of the column) per 16 frames.
    r = cli({QStringLiteral("decode"), QStringLiteral("--table"), table, QStringLiteral("--to"),
             QStringLiteral("hex"), img});
    EXPECT_EQ(r.out.count('\n'), (frames.size() + 15) / 16);
}

// A shipped table can be named as the menus show it; a name found nowhere is reported as given.
TEST(TarvelCliDecode, TableByNameOrFile) {
    QTemporaryDir dir;
    const QString srt = writeFile(dir, QStringLiteral("a.srt"), "41,42\n");
    const QByteArray byFile =
        cli({QStringLiteral("decode"), QStringLiteral("--table"), resource("ITA2.code"), srt}).out;
    for (const char* name : {"ITA2", "ITA2.code"}) {
        const CliRun r = cli({QStringLiteral("decode"), QStringLiteral("--table"), QLatin1String(name), srt});
        EXPECT_EQ(r.status, 0) << name << r.err.toStdString();
        EXPECT_EQ(r.out, byFile) << name;
    }
    const CliRun missing =
        cli({QStringLiteral("decode"), QStringLiteral("--table"), QStringLiteral("NOPE"), srt});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.err.startsWith("tarvel-cli: NOPE: ")) << missing.err.toStdString();
}

// The output form follows the -o file's extension in any case; a --to that contradicts it needs --force.
TEST(TarvelCliDecode, OutputFormFromTheFileName) {
    QTemporaryDir dir;
    const QString srt = writeFile(dir, QStringLiteral("abc.srt"), "41,42,43\n");
    struct Case {
        const char* name;
        QStringList extra;
        const char* file;
        int status;
        QByteArray begins; // of the file written, or of standard error
    };
    const Case cases[] = {
        {"RtfByName", {}, "a.RTF", 0, "{\\rtf1"},
        {"Utf8ByName", {}, "a.txt", 0, "ABC"},
        // .txt takes either text form without --force: the UTF-16 file of the save command when asked for.
        {"Utf16TextUnderTxt", {"--to", "text"}, "u.txt", 0, "\xFF\xFE"},
        {"Utf8UnderTxt", {"--to", "utf8"}, "v.txt", 0, "ABC"},
        {"OtherFormUnderTxt", {"--to", "hex"}, "w.txt", 1, "tarvel-cli: --to hex contradicts the extension"},
        {"SrtByName", {}, "a.Srt", 0, "41,42,43"},
        {"BinaryByBrt", {}, "a.brt", 0, "ABC"},
        {"UnlistedKeepsDefault", {}, "a.out", 0, "ABC"},
        {"Contradiction", {"--to", "hex"}, "a.srt", 1, "tarvel-cli: --to hex contradicts the extension"},
        {"Forced", {"--to", "utf8", "--force"}, "a.rtf", 0, "ABC"},
        {"Agreeing", {"--to", "rtf"}, "b.rtf", 0, "{\\rtf1"},
    };
    for (const Case& c : cases) {
        const QString out = dir.filePath(QLatin1String(c.file));
        const CliRun r = cli(QStringList{QStringLiteral("decode")} + c.extra +
                             QStringList{QStringLiteral("-o"), out, srt});
        EXPECT_EQ(r.status, c.status) << c.name << ": " << r.err.toStdString();
        if (c.status == 0) {
            EXPECT_TRUE(readAll(out).startsWith(c.begins))
                << c.name << ": " << readAll(out).left(20).toStdString();
        } else {
            EXPECT_TRUE(r.err.startsWith(c.begins)) << c.name << ": " << r.err.toStdString();
            EXPECT_FALSE(QFile::exists(out)) << c.name;
        }
    }
}

// A picture of the tape: holes where the frames have bits, on eight or five channels.
TEST(TarvelCliRender, HolesOfEachFrame) {
    QTemporaryDir dir;
    const QString srt = writeFile(dir, QStringLiteral("ab.srt"), "41,42\n");
    const QString png = dir.filePath(QStringLiteral("tape.png"));
    const CliRun r = cli({QStringLiteral("render"), srt, QStringLiteral("-o"), png});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QImage image(png);
    ASSERT_FALSE(image.isNull());
    const double k = 1.5;
    EXPECT_EQ(image.height(), qRound((20 + 24 + 2 * 10) * k));
    // bit 0 is nearest the right edge of an eight-channel tape; the feed hole sits after bit 2
    auto dark = [&](int frame, int bit) {
        const int pos = bit < 3 ? bit : bit + 1;
        const double x = 10 + 44 + 85 - pos * 10, y = 10 + 12 + (frame + 0.5) * 10;
        return QColor(image.pixel(qRound(x * k), qRound(y * k))).lightness() < 80;
    };
    for (int bit = 0; bit < 8; ++bit) {
        EXPECT_EQ(dark(0, bit), bool(0x41 & (1 << bit))) << "frame 0 bit " << bit;
        EXPECT_EQ(dark(1, bit), bool(0x42 & (1 << bit))) << "frame 1 bit " << bit;
    }
    const QString svg = dir.filePath(QStringLiteral("tape.svg"));
    ASSERT_EQ(cli({QStringLiteral("render"), QStringLiteral("--table"), QStringLiteral("ITA2"),
                   resource("samples/ita2-message.srt"), QStringLiteral("--count"), QStringLiteral("30"),
                   QStringLiteral("-o"), svg})
                  .status,
              0);
    const QByteArray text = readAll(svg);
    EXPECT_TRUE(text.contains(">Z<")) << "ZCZC, the message's first letters, beside their frames";
    EXPECT_TRUE(text.contains(">LTRS<") || text.contains(">FIGS<"));
    EXPECT_EQ(
        cli({QStringLiteral("render"), srt, QStringLiteral("-o"), dir.filePath(QStringLiteral("t.jpg"))})
            .status,
        1);
    EXPECT_EQ(cli({QStringLiteral("render"), srt, QStringLiteral("--first"), QStringLiteral("2"),
                   QStringLiteral("-o"), png})
                  .status,
              2);
}
