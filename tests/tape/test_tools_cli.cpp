// tarvel-cli's preservation tools, run as the user runs them: the raw tape image, compare, merge, the
// record beside a capture and table guessing, on made-up tapes and on real reads of PDP-8 tapes.
#include "sha256.h"
#include "tarvel_cli.h"
#include "test_files.h"

#include "format_tapes.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <cstring>

#include <gtest/gtest.h>

namespace {

using testsupport::CliRun;
using testsupport::readAll;
using testsupport::writeFile;

const testsupport::Cli cli = tapetest::tarvelCli().withTimeout(120000);

// The frames of a real read (tests/tape/data/README.md): comment lines, then blank-separated hex pairs.
QByteArray realTape(const char* name) {
    QByteArray frames;
    for (const QByteArray& line :
         readAll(QStringLiteral(TAPE_TEST_DATA "/") + QLatin1String(name)).split('\n')) {
        if (line.startsWith('#')) continue;
        for (const QByteArray& pair : line.simplified().split(' '))
            if (!pair.isEmpty()) frames.append(char(pair.toInt(nullptr, 16)));
    }
    return frames;
}

// Frames as a dump of the same form: a #Start line, then hexadecimal pairs.
QByteArray dump(const QByteArray& frames) {
    return "#Start\n" + frames.toHex(' ') + "\n";
}

QByteArray textTape(const QByteArray& text) {
    return QByteArray(30, 0) + text + QByteArray(30, 0);
}

const QByteArray kText =
    "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG.\r\nPACK MY BOX WITH FIVE DOZEN LIQUOR JUGS.\r\n"
    "10 PRINT \"HELLO, WORLD\"\r\n20 GOTO 10\r\nLES SANGLOTS LONGS DES VIOLONS DE L'AUTOMNE\r\n";

} // namespace

TEST(TarvelCliRaw, FramesExactlyAsCaptured) {
    QTemporaryDir dir;
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    all += QByteArray(7, 0); // trailing blank frames are frames too
    const QString img = writeFile(dir, QStringLiteral("all.bin"), all);
    struct Case {
        const char* name;
        QStringList args;
        QByteArray out;
    };
    const Case cases[] = {
        {"RawToRaw", {"decode", "--from", "raw", "--to", "raw", img}, all},
        {"NotTheTablesBinary", {"decode", "--to", "bin", img}, QByteArray()},
        {"SrtToRaw",
         {"decode", "--to", "raw", writeFile(dir, "a.srt", "ff,80,00,41\n")},
         QByteArray("\xff\x80\x00\x41", 4)},
        {"EmptyImage",
         {"decode", "--from", "raw", "--to", "raw", writeFile(dir, "empty.raw", QByteArray())},
         QByteArray()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const CliRun r = cli(k.args);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        if (QByteArrayView(k.name) == "NotTheTablesBinary") {
            EXPECT_NE(r.out, all); // masked and followed by two zero bytes: a different file
        } else {
            EXPECT_EQ(r.out, k.out);
        }
    }
    // A simulated reading written as a raw image holds the tape's frames, channel 8 included.
    const QString out = dir.filePath(QStringLiteral("read.ptp"));
    const QByteArray tape = QByteArray(10, 0) + QByteArray("\x80\x81\xc1\xff\x41", 5) + QByteArray(10, 0);
    const CliRun r = cli({"read", "--simulate", writeFile(dir, "tape.raw", tape), "--test", "--idle-stop",
                          "0.5", "--to", "raw", "-o", out});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(readAll(out), tape);
}

TEST(TarvelCliCompare, AlignedDifferencesAndExitStatus) {
    QTemporaryDir dir;
    QByteArray body;
    for (int i = 0; i < 3000; ++i)
        body.append(char(1 + (i * 7919) % 251));
    QByteArray dropped = body;
    dropped.remove(1000, 1);
    const QString a = writeFile(dir, "a.raw", QByteArray(50, 0) + body + QByteArray(20, 0));
    const QString b = writeFile(dir, "b.raw", QByteArray(5, 0) + dropped);
    const QString same = writeFile(dir, "same.raw", body + QByteArray(99, 0));
    CliRun r = cli({"compare", a, same});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(
        r.out,
        "leaders: A 50 blank frames before the tape and 20 after, B 0 and 99\nidentical: 3000 frames\n");
    r = cli({"compare", a, b});
    EXPECT_EQ(r.status, 5);
    // Only the dropped frame, not a shifted tail of 2000 changes.
    EXPECT_EQ(r.out, QStringLiteral(
                         "A %1 B %2: only in A: %3\nleaders: A 50 blank frames before the tape and 20 after, "
                         "B 5 and 0\ndifferent: 1 places; 0 frames of A changed, 1 only in A, 0 only in B\n")
                         .arg(1050)
                         .arg(1005)
                         .arg(quint8(body[1000]), 2, 16, QLatin1Char('0'))
                         .toUtf8());
    // Usage and input errors.
    EXPECT_EQ(cli({"compare", a}).status, 1);
    EXPECT_EQ(cli({"compare", a, dir.filePath("missing.raw")}).status, 2);
    // The two real reads of one tape differ in their leaders only, read as the capture text they are.
    const QString t1 = QStringLiteral(TAPE_TEST_DATA "/tape_pdp8_mem_check_high_read1.txt");
    const QString t2 = QStringLiteral(TAPE_TEST_DATA "/tape_pdp8_mem_check_high_read2.txt");
    r = cli({"compare", "--from", "srt", t1, t2});
    EXPECT_EQ(r.status, 0) << r.out.toStdString();
    EXPECT_EQ(
        r.out,
        "leaders: A 75 blank frames before the tape and 532 after, B 261 and 531\nidentical: 595 frames\n");
}

TEST(TarvelCliMerge, MajorityImageAndReport) {
    QTemporaryDir dir;
    const QByteArray tape = realTape("tape_pdp8_mem_check_high_read1.txt");
    ASSERT_GT(tape.size(), 1000);
    // Three reads, each damaged somewhere else, none right; the middle of the tape is frames 300 onwards.
    QByteArray r1 = tape, r2 = tape, r3 = tape;
    r1.remove(400, 1);
    r2[500] = char(quint8(r2[500]) ^ 0x01);
    r3.insert(600, QByteArray("\x3f", 1));
    const QString f1 = writeFile(dir, "r1.raw", r1), f2 = writeFile(dir, "r2.raw", r2),
                  f3 = writeFile(dir, "r3.raw", r3);
    const QString out = dir.filePath(QStringLiteral("best.raw"));
    CliRun r = cli({"merge", f1, f2, f3, "-o", out});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(readAll(out), tape);
    EXPECT_TRUE(r.err.contains("disagreed in 3 places; a strict majority decided each"))
        << r.err.toStdString();
    // Written as capture text on request.
    r = cli({"merge", "--to", "srt", f1, f2, f3});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.startsWith("00,00,00"));
    // Three different answers for one frame: no majority, the first read's frame kept, every value and its
    // reads named, exit 5; --report writes the places to a file too.
    QByteArray s2 = tape, s3 = tape;
    s2[450] = char(quint8(s2[450]) ^ 0x02);
    s3[450] = char(quint8(s3[450]) ^ 0x04);
    const QString report = dir.filePath(QStringLiteral("places.txt"));
    r = cli({"merge", writeFile(dir, "t1.raw", tape), writeFile(dir, "s2.raw", s2),
             writeFile(dir, "s3.raw", s3), "-o", out, "--report", report});
    EXPECT_EQ(r.status, 5);
    const QString place =
        QStringLiteral("450: %1 in read 1; %2 in read 2; %3 in read 3")
            .arg(QString::fromLatin1(tape.mid(450, 1).toHex()), QString::fromLatin1(s2.mid(450, 1).toHex()),
                 QString::fromLatin1(s3.mid(450, 1).toHex()));
    EXPECT_TRUE(r.err.contains("no strict majority at 1 places")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(("  " + place + "\n").toUtf8())) << r.err.toStdString();
    EXPECT_EQ(readAll(report), (place + "\n").toUtf8());
    EXPECT_EQ(readAll(out), tape);
    EXPECT_EQ(cli({"merge", f1, f2}).status, 1); // two reads cannot outvote each other
    // The output may not replace a read it is made from; the read stays as it was.
    r = cli({"merge", f1, f2, f3, "-o", f1});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(readAll(f1), r1);
    // Reads of different tapes are refused, nothing written.
    QByteArray other;
    for (qint64 i = 0; i < 200000; ++i)
        other.append(char(1 + (i * 7919 + i / 3) % 253));
    const QString unrelated = dir.filePath(QStringLiteral("unrelated.raw"));
    QByteArray noise(200000, 0);
    for (qint64 i = 0; i < noise.size(); ++i)
        noise[i] = char(1 + (i * 104729 + i * i) % 251);
    r = cli({"merge", writeFile(dir, "o1.raw", other), writeFile(dir, "o2.raw", noise),
             writeFile(dir, "o3.raw", other), "-o", unrelated});
    EXPECT_EQ(r.status, 5) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("too different")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(unrelated));
}

TEST(TarvelCliMerge, TwoReadsOfAChecksummedTapeAreDecidedByTheirBlocks) {
    QTemporaryDir dir;
    QList<QByteArray> data;
    for (int b = 0; b < 6; ++b)
        data << QByteArray(20, char(0x11 * (b + 1)));
    const QByteArray truth = formattapes::encodeAbs(data, 01000);
    // The blocks start after 20 blank frames and are 27 frames and a gap of 4 long: damage block 2 in one
    // read, block 5 in the other.
    QByteArray r1 = truth, r2 = truth;
    r1[20 + 31 + 10] = char(0x7e);
    r2.remove(20 + 4 * 31 + 12, 1);
    const QString out = dir.filePath(QStringLiteral("best.raw"));
    CliRun r = cli({"merge", writeFile(dir, "a.raw", r1), writeFile(dir, "b.raw", r2), "-o", out});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(readAll(out), truth);
    EXPECT_TRUE(r.err.contains("2 blocks were taken as the reads whose block checksum verifies have them"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("  block 2 (frames 51-77 of the image): as read 2 has it\n"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("  block 5 (frames 144-170 of the image): as read 1 has it\n"))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("a strict majority decided every other place")) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("the merged image: PDP-11 absolute-loader tape")) << r.err.toStdString();

    // The same block damaged in both reads: nothing can decide it, and the merge says so.
    QByteArray r3 = truth;
    r3[20 + 31 + 11] = char(0x7f);
    r = cli({"merge", writeFile(dir, "c.raw", r1), writeFile(dir, "d.raw", r3), "-o", out});
    EXPECT_EQ(r.status, 5) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("no strict majority at 2 places")) << r.err.toStdString();

    // Two reads alike in a fault outvote the third, whose block verifies: named, not overruled.
    r = cli({"merge", writeFile(dir, "e.raw", r1), writeFile(dir, "f.raw", r1),
             writeFile(dir, "g.raw", truth), "-o", out});
    EXPECT_EQ(r.status, 5) << r.err.toStdString();
    EXPECT_TRUE(
        r.err.contains("block 2 (frames 51-77 of the image): the majority's version fails its checksum "
                       "while read 3 has one that verifies; the image keeps the majority's"))
        << r.err.toStdString();
    EXPECT_EQ(readAll(out), r1);

    // Two reads of a tape without checksums are refused before anything is merged.
    const QByteArray text = textTape(kText);
    r = cli({"merge", writeFile(dir, "t1.raw", text), writeFile(dir, "t2.raw", text), "-o", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("two suffice only for a tape whose format checksums its blocks (pdp8-bin, "
                               "pdp11-abs)"))
        << r.err.toStdString();
}

TEST(TarvelCliMerge, RealReadsAsCaptureText) {
    // The two real reads and a damaged copy of one, read as capture text: the tape back, leaders voted.
    QTemporaryDir dir;
    const QString t1 = QStringLiteral(TAPE_TEST_DATA "/tape_pdp8_mem_check_high_read1.txt");
    const QString t2 = QStringLiteral(TAPE_TEST_DATA "/tape_pdp8_mem_check_high_read2.txt");
    QByteArray damaged = realTape("tape_pdp8_mem_check_high_read1.txt");
    damaged[300] = char(quint8(damaged[300]) ^ 0x10);
    damaged.remove(700, 1);
    const QString out = dir.filePath(QStringLiteral("best.raw"));
    CliRun r = cli({"merge", "--from", "srt", t1, t2, writeFile(dir, "d.txt", dump(damaged)), "-o", out});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QByteArray best = readAll(out);
    r = cli({"compare", "--from", "srt", t1, writeFile(dir, "best.txt", dump(best))});
    EXPECT_EQ(r.status, 0) << r.out.toStdString();
}

TEST(TarvelCliProvenance, RecordBesideTheCaptureOfAReading) {
    QTemporaryDir dir;
    const QString sim = writeFile(dir, "tape.raw", textTape(kText));
    const QString out = dir.filePath(QStringLiteral("capture.srt"));
    CliRun r = cli({"read", "--simulate", sim, "--blank-leader", "10", "-o", out});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QByteArray capture = readAll(out);
    const QJsonObject o = QJsonDocument::fromJson(readAll(out + QStringLiteral(".json"))).object();
    ASSERT_FALSE(o.isEmpty());
    EXPECT_EQ(o["program"].toString(), QStringLiteral("tarvel-cli"));
    EXPECT_EQ(o["medium"].toString(), QStringLiteral("tape"));
    EXPECT_TRUE(QDateTime::fromString(o["created"].toString(), Qt::ISODate).isValid());
    EXPECT_TRUE(o["created"].toString().endsWith(QLatin1Char('Z')));
    const QJsonObject reader = o["reader"].toObject();
    EXPECT_TRUE(reader["simulated"].toBool());
    EXPECT_EQ(reader["file"].toString(), QFileInfo(sim).absoluteFilePath());
    EXPECT_EQ(reader["vendor"].toString().size(), 4);
    EXPECT_EQ(reader["product"].toString().size(), 4);
    const QJsonObject table = o["table"].toObject();
    EXPECT_TRUE(table["file"].toString().endsWith(QStringLiteral("ASCII7b.code")));
    EXPECT_EQ(table["sha256"].toString(), tvcore::sha256Hex(readAll(table["file"].toString())));
    EXPECT_EQ(o["settings"].toObject()["blank leader"].toInt(), 10);
    EXPECT_EQ(o["settings"].toObject()["mode"].toString(), QStringLiteral("binary"));
    EXPECT_EQ(o["end"].toString(), QStringLiteral("leader"));
    EXPECT_TRUE(o["alarms"].toArray().isEmpty());
    EXPECT_EQ(o["count"].toInteger(), capture.count(',') + capture.count('\n')); // frames in the srt
    EXPECT_EQ(o["sha256"].toString(), tvcore::sha256Hex(capture));

    // Other ends of a reading.
    r = cli({"read", "--simulate", sim, "--idle-stop", "0.5", "-o", out});
    EXPECT_EQ(QJsonDocument::fromJson(readAll(out + ".json")).object()["end"].toString(),
              QStringLiteral("idle"));
    // Turned off, and never for standard output.
    const QString quiet = dir.filePath(QStringLiteral("quiet.srt"));
    r = cli({"read", "--simulate", sim, "--blank-leader", "10", "--no-provenance", "-o", quiet});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(QFile::exists(quiet));
    EXPECT_FALSE(QFile::exists(quiet + ".json"));
    r = cli({"read", "--simulate", sim, "--blank-leader", "10"});
    EXPECT_EQ(QDir(dir.path()).entryList({"*.json"}, QDir::Files).size(), 1);
}

TEST(TarvelCliGuess, TextTablesRankedAndBinaryTapesSaidToBeBinary) {
    QTemporaryDir dir;
    // Plain text: a seven-bit ASCII table wins, with its decoding shown.
    CliRun r = cli({"guess", writeFile(dir, "text.raw", textTape(kText))});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QList<QByteArray> lines = r.out.split('\n');
    EXPECT_TRUE(lines[0].contains("ASCII")) << r.out.toStdString();
    EXPECT_TRUE(lines[0].contains("THE QUICK BROWN FOX")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("leaders: 30 blank frames at the start, 30 blank at the end"))
        << r.out.toStdString();
    // Seven-bit text never punches channel 8: the 7- and 8-bit ASCII tables read it alike, a tie the
    // capture cannot decide, and the verdict says so.
    EXPECT_TRUE(r.out.contains("tie: ASCII 7 bits, ASCII 8 bits (ISO 8859-1) decode it to the same text"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("frames with channel 8 punched")) << r.out.toStdString();
    EXPECT_FALSE(r.out.contains("looks binary"));
    // Even parity punched on channel 8.
    QByteArray parity;
    for (const char c : kText)
        parity.append(char(quint8(c) | (__builtin_popcount(quint8(c)) % 2 ? 0x80 : 0)));
    r = cli({"guess", writeFile(dir, "even.raw", parity)});
    EXPECT_TRUE(r.out.contains("parity on channel 8: even")) << r.out.toStdString();
    // The real PDP-8 tapes are binary loader images: no text table may be named with confidence.
    for (const char* name : {"tape_pdp8_mem_check_high_read1.txt", "tape_pdp8_spacewar_read1.txt"}) {
        SCOPED_TRACE(name);
        r = cli({"guess", writeFile(dir, QString::fromLatin1(name) + ".raw", realTape(name))});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out.contains("looks binary")) << r.out.toStdString();
        EXPECT_FALSE(r.out.contains("most plausible table")) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(" of 80 frames at the start")) << r.out.toStdString();
    }
    EXPECT_EQ(cli({"guess"}).status, 1);
}

// Printable characters at random in lines are text, however unlike a language: a table of codes or a
// list of passwords is no memory image. A capture far larger than the sample is ranked on it, and says
// so, with its own count of frames and leaders.
TEST(TarvelCliGuess, PrintedLinesAreTextAndALargeCaptureIsRankedOnASample) {
    QTemporaryDir dir;
    QByteArray lines;
    quint32 state = 12345;
    for (int i = 1; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        lines += i % 64 == 0 ? '\n' : char(33 + (state >> 16) % 94);
    }
    CliRun r = cli({"guess", writeFile(dir, "printed.raw", lines)});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("looks binary")) << r.out.toStdString();
    EXPECT_TRUE(r.out.split('\n')[0].contains("ASCII")) << r.out.toStdString();

    const QByteArray large = QByteArray(300, 0) + QByteArray(kText).repeated(12000) + QByteArray(40, 0);
    r = cli({"guess", writeFile(dir, "large.raw", large)});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(
        r.out.contains(QStringLiteral("leaders: 300 blank frames at the start, 40 blank at the end; %1 "
                                      "frames between")
                           .arg(large.size() - 340)
                           .toUtf8()))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("of the %1 frames").arg(large.size()).toUtf8()))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.split('\n')[0].contains("THE QUICK BROWN FOX")) << r.out.toStdString();
}

namespace {

QJsonObject recordOf(const QString& capture) {
    return QJsonDocument::fromJson(readAll(capture + QStringLiteral(".json"))).object();
}

QString sha256Hex(const QByteArray& bytes) {
    return tvcore::sha256Hex(bytes);
}

} // namespace

// Whatever wrote the file last, the record beside it describes that file, or there is none.
TEST(TarvelCliProvenance, RecordNeverDescribesAnotherFile) {
    QTemporaryDir dir;
    const QString sim = writeFile(dir, "tape.raw", textTape(kText));
    const QString other = writeFile(dir, "other.raw", textTape("SHORT TAPE\r\n"));
    const QString out = dir.filePath(QStringLiteral("capture.srt"));
    const struct {
        const char* name;
        QStringList args;
        bool record;
        const char* source; // the file a derived record names, or null for a reading's
    } rows[] = {
        {"ReadWrites", {"read", "--simulate", sim, "--blank-leader", "10", "-o", out}, true, nullptr},
        {"ReadWithoutRecordRemovesTheOld",
         {"read", "--simulate", sim, "--blank-leader", "10", "--no-provenance", "-o", out},
         false,
         nullptr},
        {"ReadAgain", {"read", "--simulate", sim, "--blank-leader", "10", "-o", out}, true, nullptr},
        {"DecodeWritesWhereItCameFrom", {"decode", other, "--to", "srt", "-o", out}, true, "other.raw"},
        {"DecodeWithoutRecordRemovesTheOld",
         {"decode", other, "--to", "srt", "--no-provenance", "-o", out},
         false,
         nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const CliRun r = cli(row.args);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        ASSERT_EQ(QFile::exists(out + ".json"), row.record);
        if (!row.record) continue;
        const QByteArray capture = readAll(out);
        const QJsonObject o = recordOf(out);
        EXPECT_EQ(o["sha256"].toString(), sha256Hex(capture));
        EXPECT_EQ(o["count"].toInteger(), capture.count(',') + capture.count('\n'));
        if (row.source) {
            EXPECT_FALSE(o.contains("reader")) << "made from files, not read";
            const QJsonArray from = o["derived_from"].toArray();
            ASSERT_EQ(from.size(), 1);
            EXPECT_TRUE(from[0].toObject()["file"].toString().endsWith(QLatin1String(row.source)));
            EXPECT_EQ(from[0].toObject()["sha256"].toString(), sha256Hex(readAll(other)));
        } else {
            EXPECT_FALSE(o.contains("derived_from"));
            EXPECT_EQ(o["readings"].toArray().size(), 1);
        }
    }
    // A FILE.json this software did not write is left alone.
    writeFile(dir, "capture.srt.json", "{\"mine\": true}\n");
    EXPECT_EQ(cli({"decode", other, "--to", "srt", "--no-provenance", "-o", out}).status, 0);
    EXPECT_EQ(readAll(out + ".json"), QByteArray("{\"mine\": true}\n"));
}

// Each capture a decode was made from is named with the digest of the bytes that were read from it;
// standard input, which cannot be read again, without one.
TEST(TarvelCliProvenance, DecodeNamesEachInputWithItsDigest) {
    QTemporaryDir dir;
    const QString raw = writeFile(dir, "first.raw", textTape("FIRST\r\n"));
    const QString srt = dir.filePath(QStringLiteral("second.srt"));
    const QString second = writeFile(dir, "second.raw", textTape(kText));
    ASSERT_EQ(cli({"decode", second, "--to", "srt", "--no-provenance", "-o", srt}).status, 0);
    const QString out = dir.filePath(QStringLiteral("all.hex"));
    const CliRun r = cli({"decode", raw, srt, "-", "-o", out}, readAll(srt));
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QJsonObject o = recordOf(out);
    EXPECT_EQ(o["sha256"].toString(), sha256Hex(readAll(out)));
    const QJsonArray from = o["derived_from"].toArray();
    ASSERT_EQ(from.size(), 3);
    EXPECT_EQ(from[0].toObject()["sha256"].toString(), sha256Hex(readAll(raw)));
    EXPECT_EQ(from[1].toObject()["sha256"].toString(), sha256Hex(readAll(srt)));
    EXPECT_EQ(from[2].toObject()["file"].toString(), QStringLiteral("-"));
    EXPECT_TRUE(from[2].toObject()["sha256"].isNull());
}

// Binary readings record no stop codes; a character reading does.
TEST(TarvelCliProvenance, OnlyTheSettingsThatApplied) {
    QTemporaryDir dir;
    const QString sim = writeFile(dir, "tape.raw", textTape(kText));
    const QString out = dir.filePath(QStringLiteral("capture.srt"));
    ASSERT_EQ(cli({"read", "--simulate", sim, "--blank-leader", "10", "-o", out}).status, 0);
    EXPECT_FALSE(recordOf(out)["settings"].toObject().contains("stop codes"));
    ASSERT_EQ(cli({"read", "--simulate", sim, "--test", "--idle-stop", "0.3", "-o", out}).status, 0);
    const QJsonObject test = recordOf(out)["settings"].toObject();
    EXPECT_FALSE(test.contains("stop codes"));
    EXPECT_FALSE(test.contains("blank leader"));
    ASSERT_EQ(cli({"read", "--simulate", sim, "--char", "--stop", "none", "--blank-leader", "10", "-o", out})
                  .status,
              0);
    EXPECT_EQ(recordOf(out)["settings"].toObject()["stop codes"].toString(), QStringLiteral("none"));
}

// Every failed exchange is in the record and said to the operator: where a reading stopped, or that the
// failure was retried without loss.
TEST(TarvelCliProvenance, FaultsAreRecordedAndExplained) {
    QTemporaryDir dir;
    const QByteArray tape = textTape(kText);
    const QString sim = writeFile(dir, "tape.raw", tape);
    const struct {
        const char* name;
        const char* faults;
        int status;
        const char* what;
        bool recovered;
        const char* said;
    } rows[] = {
        {"ShortReplyEndsTheReading", "short@5:3", 3, "short reply", false,
         "the reading stopped at frame 65, and frames after it may be missing"},
        {"TimeoutRetried", "timeout@3", 0, "timeout", true,
         "1 exchange(s) failed and were retried; nothing lost"},
        {"WriteErrorRetried", "write-error@4", 0, "write error", true, "retried; nothing lost"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString out = dir.filePath(QStringLiteral("%1.raw").arg(QLatin1String(row.name)));
        const CliRun r = cli({"read", "--simulate", sim, "--sim-faults", row.faults, "--idle-stop", "0.3",
                              "--to", "raw", "-o", out});
        EXPECT_EQ(r.status, row.status) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(row.said)) << r.err.toStdString();
        const QByteArray captured = readAll(out);
        const QJsonObject o = recordOf(out);
        const QJsonArray faults = o["faults"].toArray();
        ASSERT_EQ(faults.size(), 1);
        EXPECT_EQ(faults[0].toObject()["what"].toString(), QLatin1String(row.what));
        EXPECT_EQ(faults[0].toObject()["recovered"].toBool(), row.recovered);
        const QJsonArray readings = o["readings"].toArray();
        ASSERT_EQ(readings.size(), 1);
        EXPECT_EQ(readings[0].toObject()["start"].toInt(), 1);
        EXPECT_EQ(readings[0].toObject()["count"].toInteger(), captured.size());
        EXPECT_EQ(readings[0].toObject()["end"].toString(), o["end"].toString());
        if (row.recovered) {
            EXPECT_EQ(captured, tape);
        } else {
            // The fault is where the capture stops: frames from there on may be missing.
            EXPECT_EQ(faults[0].toObject()["at"].toInteger(), captured.size() + 1);
            EXPECT_EQ(o["end"].toString(), QStringLiteral("device error"));
            EXPECT_TRUE(r.err.contains("read the tape again from before that point")) << r.err.toStdString();
        }
    }
}

// Capture text: blanks around a comma are layout; a line with anything but pairs of hexadecimal digits,
// separators and notes is refused with where it is, never turned into frames.
TEST(TarvelCliDecode, CaptureTextLayoutAndRefusals) {
    QTemporaryDir dir;
    const struct {
        const char* name;
        QByteArray text;
        QByteArray frames;   // when taken
        const char* refused; // else: what the message must say
    } rows[] = {
        {"BlankBeforeComma", "41 ,42\n", "\x41\x42", nullptr},
        {"BlankAfterComma", "41, 42\n", "\x41\x42", nullptr},
        {"BlanksAroundComma", "41 \t, 42\n", "\x41\x42", nullptr},
        {"BlankSeparated", "41 42\n", "\x41\x42", nullptr},
        {"TwoCommasAZeroFrame", "41,,42\n", QByteArray("\x41\x00\x42", 3), nullptr},
        {"NotesAndCrLf", "#Start\r\n41,42,\r\n43\r\n", "\x41\x42\x43", nullptr},
        {"HexViewLine", "\n 41 42 43" + QByteArray(40, ' ') + "ABC", {}, "line 2, column 50"},
        {"OneDigit", "41,4,42\n", {}, "line 1, column 4"},
        {"ThreeDigits", "41,\n423\n", {}, "line 2, column 1"},
        {"Text", "41,42\nhello\n", {}, "line 2, column 1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const QString in = writeFile(dir, QStringLiteral("%1.srt").arg(QLatin1String(row.name)), row.text);
        for (const char* whole : {"file", "standard input"}) {
            SCOPED_TRACE(whole);
            const bool piecewise = std::strcmp(whole, "file") == 0;
            const CliRun r = piecewise ? cli({"decode", "--to", "raw", in})
                                       : cli({"decode", "--to", "raw", "-"}, row.text);
            if (row.refused) {
                EXPECT_EQ(r.status, 2);
                EXPECT_TRUE(r.err.contains(row.refused)) << r.err.toStdString();
                EXPECT_TRUE(r.out.isEmpty());
            } else {
                EXPECT_EQ(r.status, 0) << r.err.toStdString();
                EXPECT_EQ(r.out, row.frames);
            }
        }
    }
}
