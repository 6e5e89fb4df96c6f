// The tape formats that prove a read: tapes made here by small encoders written from the formats'
// descriptions (not from the checkers), the real PDP-8 reads, a table of damage and the recognition of each
// format among the others. Also what guess says when the capture cannot decide.
#include "guess.h"
#include "tape_format.h"

#include "format_tapes.h"

#include <QFile>
#include <QRandomGenerator>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

using tape::FormatReport;
using namespace formattapes;

// --- encoders --------------------------------------------------------------------------------------------

// PDP-8 RIM: every word preceded by its address (channel 7 on the address's first frame).
QByteArray encodeRim(quint16 first, const QList<quint16>& words) {
    QByteArray t = QByteArray(20, 0) + QByteArray(16, char(0x80));
    for (int i = 0; i < words.size(); ++i) {
        const quint16 a = quint16(first + i);
        t += char(0x40 | ((a >> 6) & 077));
        t += char(a & 077);
        t += char((words[i] >> 6) & 077);
        t += char(words[i] & 077);
    }
    return t + QByteArray(16, char(0x80)) + QByteArray(20, 0);
}

QByteArray withParity(const QByteArray& text, bool even) {
    QByteArray t(10, 0);
    for (char c : text) {
        quint8 f = quint8(c) & 0x7F;
        const bool odd = __builtin_popcount(f) % 2 == 1;
        if (odd == even) f |= 0x80;
        t += char(f);
    }
    return t + QByteArray(10, 0);
}

const QByteArray kText = "NOW IS THE TIME FOR ALL GOOD MEN TO COME TO THE AID OF THE PARTY.\r\n"
                         "THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789 TIMES.\r\n";

QList<quint16> someWords(int n, quint32 seed) {
    QRandomGenerator rng(seed);
    QList<quint16> w;
    for (int i = 0; i < n; ++i)
        w << quint16(rng.bounded(4096));
    return w;
}

QByteArray someBytes(int n, quint32 seed) {
    QRandomGenerator rng(seed);
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b += char(rng.bounded(256));
    return b;
}

QByteArray binTape() {
    BinSegment a;
    a.words = someWords(40, 1);
    a.comment = "MAIN";
    BinSegment b;
    b.origin = 04000;
    b.field = 1;
    b.words = someWords(25, 2);
    return encodeBin({a, b});
}

QByteArray rimTape() {
    return encodeRim(07700, someWords(30, 3));
}

QByteArray absTape() {
    QList<QByteArray> blocks;
    for (int i = 0; i < 8; ++i)
        blocks << someBytes(24, 10 + i);
    return encodeAbs(blocks, 01000);
}

QByteArray randomTape(int n) {
    return someBytes(n, 99);
}

// The frames of a real read of tests/tape/data: notes, then blank-separated hexadecimal pairs.
QByteArray realTape(const char* name) {
    QFile f(QStringLiteral(TAPE_TEST_DATA "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly)) return QByteArray();
    QByteArray frames;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith('#')) continue;
        for (const QByteArray& pair : line.simplified().split(' '))
            if (!pair.isEmpty()) frames.append(char(pair.toInt(nullptr, 16)));
    }
    return frames;
}

// The body of a loader tape: from its first frame that is neither blank nor 0x80 to its last.
QPair<qsizetype, qsizetype> body(const QByteArray& t) {
    qsizetype from = 0, to = t.size();
    while (from < to && (quint8(t[from]) == 0 || quint8(t[from]) == 0x80))
        ++from;
    while (to > from && (quint8(t[to - 1]) == 0 || quint8(t[to - 1]) == 0x80))
        --to;
    return {from, to};
}

} // namespace

TEST(TapeFormat, EachFormatIsRecognisedAndNoOther) {
    struct Case {
        const char* name;
        QByteArray tape;
        const char* format; // "" for none
    };
    const Case cases[] = {
        {"bin", binTape(), "pdp8-bin"},
        {"rim", rimTape(), "pdp8-rim"},
        {"abs", absTape(), "pdp11-abs"},
        {"even", withParity(kText, true), "parity-even"},
        {"odd", withParity(kText, false), "parity-odd"},
        {"plain text", QByteArray(10, 0) + kText + QByteArray(10, 0), ""},
        {"channel 8 always",
         [] {
             QByteArray t = kText;
             for (char& c : t)
                 c = char(quint8(c) | 0x80);
             return t;
         }(),
         ""},
        {"random", randomTape(100000), ""},
        {"empty", QByteArray(), ""},
        {"blank", QByteArray(500, 0), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tape::recognizeFormat(c.tape), QLatin1String(c.format));
        for (const QString& key : tape::formatKeys()) {
            const FormatReport r = tape::checkFormat(c.tape, key);
            EXPECT_EQ(r.ok, key == QLatin1String(c.format)) << qPrintable(key);
        }
        const FormatReport autoReport = tape::checkFormat(c.tape, QStringLiteral("auto"));
        EXPECT_EQ(autoReport.ok, *c.format != 0);
        EXPECT_EQ(autoReport.problemCount, 0);
    }
}

TEST(TapeFormat, WhatTheTapesHold) {
    const FormatReport bin = tape::checkFormat(binTape(), QStringLiteral("pdp8-bin"));
    ASSERT_EQ(bin.blocks.size(), 2);
    const QString all = bin.contents.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("segment 1"))) << qPrintable(all);
    EXPECT_TRUE(all.contains(QStringLiteral("40 data word(s)"))) << qPrintable(all);
    EXPECT_TRUE(all.contains(QStringLiteral("(0200)"))) << qPrintable(all);
    EXPECT_TRUE(all.contains(QStringLiteral("1 comment(s)"))) << qPrintable(all);
    EXPECT_TRUE(all.contains(QStringLiteral("field setting(s) 1"))) << qPrintable(all);
    EXPECT_TRUE(all.contains(QStringLiteral("(4000)"))) << qPrintable(all);
    EXPECT_EQ(tape::verdictLine(bin), QStringLiteral("PDP-8 binary tape: checksum verifies"));

    const FormatReport rim = tape::checkFormat(rimTape(), QStringLiteral("auto"));
    EXPECT_TRUE(rim.contents.join(QLatin1Char('\n'))
                    .contains(QStringLiteral("30 address and data word(s), addresses 7700 to 7735")))
        << qPrintable(rim.contents.join(QLatin1Char('\n')));
    const FormatReport abs = tape::checkFormat(absTape(), QStringLiteral("auto"));
    ASSERT_EQ(abs.blocks.size(), 9);
    EXPECT_TRUE(
        abs.contents.join(QLatin1Char('\n')).contains(QStringLiteral("8 data block(s), 192 byte(s)")));
    EXPECT_TRUE(abs.contents.join(QLatin1Char('\n')).contains(QStringLiteral("start address 001000")));
    const QStringList report = tape::describeFormat(abs);
    EXPECT_TRUE(report.last().startsWith(QStringLiteral("verified: "))) << qPrintable(report.last());
    // A start address that is odd means none.
    EXPECT_TRUE(tape::checkFormat(encodeAbs({"ab"}, 1), QStringLiteral("pdp11-abs"))
                    .contents.join(QLatin1Char('\n'))
                    .contains(QStringLiteral("none (odd)")));
}

TEST(TapeFormat, RealReads) {
    struct Case {
        const char* file;
        const char* format;
    };
    const Case cases[] = {
        {"tape_pdp8_spacewar_read1.txt", "pdp8-bin"},
        {"tape_pdp8_mem_check_high_read1.txt", "pdp8-rim"},
        {"tape_pdp8_mem_check_high_read2.txt", "pdp8-rim"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QByteArray t = realTape(c.file);
        ASSERT_FALSE(t.isEmpty());
        const FormatReport r = tape::checkFormat(t, QStringLiteral("auto"));
        EXPECT_EQ(r.key, QLatin1String(c.format));
        EXPECT_TRUE(r.ok) << qPrintable(tape::describeFormat(r).join(QLatin1Char('\n')));
    }
}

// Every single changed frame of a checksummed tape's body fails the check, and the problem names the
// segment or block it is in. (Comments and field settings are outside a BIN checksum by the format's
// definition: the tape here has none.)
TEST(TapeFormat, EveryDamagedFrameOfAChecksummedTapeFails) {
    struct Case {
        const char* format;
        QByteArray tape;
        const char* names;
    };
    BinSegment second;
    second.origin = 04000;
    second.words = someWords(25, 2);
    const Case cases[] = {
        {"pdp8-bin", encodeBin({BinSegment{0200, someWords(40, 1), -1, {}}, second}), "segment"},
        {"pdp11-abs", absTape(), "block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        const FormatReport intact = tape::checkFormat(c.tape, QLatin1String(c.format));
        ASSERT_TRUE(intact.ok);
        QList<qsizetype> frames; // every frame of every segment or block: the data the checksums cover
        for (const tape::FormatBlock& b : intact.blocks)
            for (qsizetype i = b.start; i < b.end; ++i)
                frames << i;
        ASSERT_GT(frames.size(), 100);
        for (const qsizetype i : std::as_const(frames))
            for (int bit = 0; bit < 8; ++bit) {
                QByteArray t = c.tape;
                t[i] = char(quint8(t[i]) ^ (1 << bit));
                const FormatReport r = tape::checkFormat(t, QLatin1String(c.format));
                ASSERT_FALSE(r.ok) << "frame " << i << " bit " << bit;
                ASSERT_FALSE(r.problems.isEmpty());
                ASSERT_TRUE(r.problems.first().what.contains(QLatin1String(c.names)))
                    << "frame " << i << " bit " << bit << ": " << qPrintable(r.problems.first().what);
            }
    }
}

TEST(TapeFormat, DamagedTapesAreStillTheirFormat) {
    // One changed data frame: recognised as its format, failing, with the verdict pointing at a frame.
    QByteArray bin = binTape();
    bin[body(bin).first + 10] = char(quint8(bin[body(bin).first + 10]) ^ 0x04);
    const FormatReport b = tape::checkFormat(bin, QStringLiteral("auto"));
    EXPECT_EQ(b.key, QStringLiteral("pdp8-bin"));
    EXPECT_FALSE(b.ok);
    EXPECT_TRUE(
        tape::verdictLine(b).startsWith(QStringLiteral("PDP-8 binary tape: checksum fails: see frame ")))
        << qPrintable(tape::verdictLine(b));
    EXPECT_FALSE(b.blocks[0].ok);
    EXPECT_TRUE(b.blocks[1].ok) << "the other segment still verifies";

    QByteArray abs = absTape();
    const FormatReport whole = tape::checkFormat(abs, QStringLiteral("pdp11-abs"));
    const tape::FormatBlock third = whole.blocks[2];
    abs[third.start + 9] = char(quint8(abs[third.start + 9]) ^ 0x10);
    const FormatReport a = tape::checkFormat(abs, QStringLiteral("auto"));
    EXPECT_EQ(a.key, QStringLiteral("pdp11-abs"));
    ASSERT_EQ(a.blocks.size(), whole.blocks.size());
    for (int i = 0; i < a.blocks.size(); ++i) {
        EXPECT_EQ(a.blocks[i].ok, i != 2) << i;
        EXPECT_EQ(a.blocks[i].start, whole.blocks[i].start);
        EXPECT_EQ(a.blocks[i].end, whole.blocks[i].end);
    }
    EXPECT_EQ(a.problems.first().frame, third.start);
    EXPECT_TRUE(a.problems.first().what.startsWith(QStringLiteral("block 3 ")))
        << qPrintable(a.problems.first().what);
}

TEST(TapeFormat, RimStructureFaults) {
    const QByteArray good = rimTape();
    const qsizetype from = body(good).first;
    struct Case {
        const char* name;
        QByteArray tape;
        qsizetype frame;
    };
    QByteArray dropped = good;
    dropped.remove(from + 9, 1); // a frame of the third group lost
    QByteArray noAddress = good;
    noAddress[from + 12] = char(quint8(noAddress[from + 12]) & 0x3F); // the fourth address loses channel 7
    QByteArray wrongData = good;
    wrongData[from + 6] = char(quint8(wrongData[from + 6]) | 0x40); // a data frame with channel 7
    const Case cases[] = {
        {"frame dropped", dropped, from + 8},
        {"address without channel 7", noAddress, from + 12},
        {"data frame with channel 7", wrongData, from + 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FormatReport r = tape::checkFormat(c.tape, QStringLiteral("auto"));
        EXPECT_EQ(r.key, QStringLiteral("pdp8-rim"));
        EXPECT_FALSE(r.ok);
        ASSERT_FALSE(r.problems.isEmpty());
        EXPECT_EQ(r.problems.first().frame, c.frame) << qPrintable(r.problems.first().what);
        EXPECT_TRUE(r.problems.first().what.startsWith(QStringLiteral("segment 1: ")));
    }
}

TEST(TapeFormat, ParityErrorsAreNamedByFrame) {
    for (const bool even : {true, false}) {
        SCOPED_TRACE(even ? "even" : "odd");
        QByteArray t = withParity(kText, even);
        const QList<qsizetype> damaged = {15, 40, 41, 100};
        for (qsizetype i : damaged)
            t[i] = char(quint8(t[i]) ^ 0x02);
        const FormatReport r = tape::checkFormat(t, QStringLiteral("auto"));
        EXPECT_EQ(r.key, even ? QStringLiteral("parity-even") : QStringLiteral("parity-odd"));
        ASSERT_EQ(r.problems.size(), damaged.size());
        for (int k = 0; k < damaged.size(); ++k)
            EXPECT_EQ(r.problems[k].frame, damaged[k]);
        EXPECT_EQ(tape::verdictLine(r).section(QStringLiteral("see frame "), 1), QStringLiteral("15"));
    }
}

TEST(TapeFormat, ProblemsAreCountedBeyondThoseKept) {
    // Random frames checked as parity: about half are wrong, far more than are kept.
    const FormatReport r = tape::checkFormat(randomTape(20000), QStringLiteral("parity-even"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.problems.size(), tape::kMaxStoredProblems);
    EXPECT_GT(r.problemCount, 5000);
    const QStringList lines = tape::describeFormat(r, 50);
    EXPECT_EQ(lines.size(), 1 + r.contents.size() + 50 + 2);
    EXPECT_TRUE(lines[lines.size() - 2].startsWith(QStringLiteral("... and ")))
        << qPrintable(lines[lines.size() - 2]);
    EXPECT_TRUE(lines.last().startsWith(QStringLiteral("failed: ")));
}

TEST(TapeFormat, RecordOfTheVerdict) {
    const QJsonObject ok = tape::verifiedRecord(tape::checkFormat(binTape(), QStringLiteral("auto")));
    EXPECT_EQ(ok.value(QStringLiteral("format")).toString(), QStringLiteral("pdp8-bin"));
    EXPECT_TRUE(ok.value(QStringLiteral("ok")).toBool());
    EXPECT_EQ(ok.value(QStringLiteral("problems")).toInteger(), 0);
    EXPECT_TRUE(tape::verifiedRecord(tape::checkFormat(randomTape(1000), QStringLiteral("auto"))).isEmpty());
}

// --- guess: doubt shown ----------------------------------------------------------------------------------

namespace {

QStringList shippedTables() {
    QStringList t;
    for (const char* n : {"ASCII7b.code", "ASCII8.code", "ITA2.code", "USTTY.code"})
        t << QStringLiteral(TV_SOURCE_RESOURCES "/tarvel/") + QLatin1String(n);
    return t;
}

// Five-unit text in the letters case only: ITA2 and the US teletype code read it alike.
QByteArray fiveUnitLetters() {
    // ITA2 letters: E=01 A=03 S=05 I=06 U=07 D=09 R=0A J=0B N=0C F=0D C=0E K=0F T=10 Z=11 L=12 W=13 H=14
    // Y=15 P=16 Q=17 O=18 B=19 G=1A M=1C X=1D V=1E, space 04, CR 08, LF 02, LTRS 1F.
    const QByteArray words[] = {"\x10\x14\x01", "\x17\x07\x06\x0E\x0F", "\x19\x0A\x18\x13\x0C",
                                "\x0D\x18\x1D", "\x0B\x07\x1C\x16\x05", "\x18\x1E\x01\x0A",
                                "\x10\x14\x01", "\x12\x03\x11\x15",     "\x09\x18\x1A"};
    QByteArray t = QByteArray(10, 0) + QByteArray(10, char(0x1F));
    for (int line = 0; line < 6; ++line) {
        for (const QByteArray& w : words)
            t += w + '\x04';
        t += "\x08\x02";
    }
    return t + QByteArray(10, 0);
}

} // namespace

TEST(TapeGuessDoubt, TablesThatDecodeAlikeAreATie) {
    const tape::TapeGuess g = tape::guessTable(fiveUnitLetters(), shippedTables());
    ASSERT_FALSE(g.looksBinary) << qPrintable(tape::describeGuess(g).join(QLatin1Char('\n')));
    EXPECT_EQ(g.tiedWithBest.size(), 1);
    EXPECT_TRUE(g.sameDecoding);
    EXPECT_TRUE(g.figuresOnly) << qPrintable(g.tellApart.join(QStringLiteral("; ")));
    const QString report = tape::describeGuess(g).join(QLatin1Char('\n'));
    EXPECT_TRUE(report.contains(QStringLiteral("cannot tell them apart"))) << qPrintable(report);
    EXPECT_TRUE(report.contains(QStringLiteral("ITA2"))) << qPrintable(report);
    EXPECT_TRUE(report.contains(QStringLiteral("US teletype"))) << qPrintable(report);
    EXPECT_TRUE(report.contains(QStringLiteral("figures-shift characters"))) << qPrintable(report);
    EXPECT_FALSE(report.contains(QStringLiteral("most plausible table")));
}

TEST(TapeGuessDoubt, ChannelEightAndParity) {
    struct Case {
        const char* name;
        QByteArray tape;
        const char* parityLine;
    };
    QByteArray marked = QByteArray(10, 0);
    for (char c : kText)
        marked += char(quint8(c) | 0x80);
    const Case cases[] = {
        {"channel 8 always punched", marked, "parity on channel 8: none (channel 8 always punched)"},
        {"odd parity", withParity(kText, false), "parity on channel 8: odd"},
        {"even parity", withParity(kText, true), "parity on channel 8: even"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tape::TapeGuess g = tape::guessTable(c.tape, shippedTables());
        const QString report = tape::describeGuess(g).join(QLatin1Char('\n'));
        EXPECT_TRUE(report.contains(QLatin1String(c.parityLine))) << qPrintable(report);
        // Channel 8 is accounted for: the 7-bit table ranks first.
        ASSERT_FALSE(g.ranked.isEmpty());
        EXPECT_TRUE(g.ranked.first().file.endsWith(QStringLiteral("ASCII7b.code"))) << qPrintable(report);
        EXPECT_FALSE(g.looksBinary) << qPrintable(report);
    }
}

TEST(TapeGuessDoubt, RandomFramesLookBinary) {
    for (const int size : {2000, 1 << 20}) {
        SCOPED_TRACE(size);
        const tape::TapeGuess g = tape::guessTable(randomTape(size), shippedTables());
        const QString report = tape::describeGuess(g).join(QLatin1Char('\n'));
        EXPECT_TRUE(g.looksBinary) << qPrintable(report);
        EXPECT_FALSE(report.contains(QStringLiteral("most plausible table"))) << qPrintable(report);
        EXPECT_TRUE(g.tiedWithBest.isEmpty());
    }
}

TEST(TapeGuessDoubt, TheFormatVerdictIsPartOfTheGuess) {
    const tape::TapeGuess g = tape::guessTable(realTape("tape_pdp8_spacewar_read1.txt"), shippedTables());
    EXPECT_EQ(g.format, QStringLiteral("pdp8-bin"));
    EXPECT_TRUE(
        tape::describeGuess(g).contains(QStringLiteral("format: PDP-8 binary tape: checksum verifies")))
        << qPrintable(tape::describeGuess(g).join(QLatin1Char('\n')));
}
