// The tape formats that prove a read: tapes made here by small encoders written from the formats'
// descriptions (not from the checkers), the real PDP-8 reads, a table of damage and the recognition of each
// format among the others. Also what guess says when the capture cannot decide.
#include "capture_file.h"
#include "code_table.h"
#include "guess.h"
#include "tape_format.h"

#include "format_tapes.h"

#include <QFile>
#include <QMap>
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
bool dataFrameAt(const QByteArray& t, qsizetype i) {
    return (quint8(t[i]) & 0xC0) == 0;
}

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
    // The comment and the field setting stand between the leader and the origin: outside the data, shown
    // as notes.
    const QString all = tape::describeFormat(bin).join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("segment 1"))) << qPrintable(all);
    EXPECT_TRUE(all.contains(QStringLiteral("40 data word(s)"))) << qPrintable(all);
    EXPECT_TRUE(all.contains(QStringLiteral("(0200)"))) << qPrintable(all);
    EXPECT_TRUE(all.contains(QStringLiteral("note: comment \"MAIN\" (frames 36 to 41), outside the data, "
                                            "before segment 1")))
        << qPrintable(all);
    EXPECT_TRUE(all.contains(QStringLiteral("note: field setting 1, outside the data, before segment 2")))
        << qPrintable(all);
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

// --- text is no binary format --------------------------------------------------------------------------

namespace {

// Text punched through a code table, as a keyboard perforator would: each character by the lowest frame
// that gives it in the current shift, a shift code before a character of the other case. Characters the
// table lacks are punched upper-case, or left out.
QByteArray punchThrough(const tape::CodeTable& t, const QString& text) {
    QByteArray out;
    const int mask = t.mask8();
    bool letters = false, known = false;
    auto find = [&](quint16 c, bool inLetters) -> int {
        const qint64 base = t.shiftHow != 0 && inLetters ? t.shiftHow : 0;
        for (int f = 0; f < 256; ++f)
            if ((f & ~mask) == 0 && t.tableCd[size_t(base + f)] == c) return f;
        return -1;
    };
    for (QChar ch : text) {
        for (const quint16 c : {ch.unicode(), ch.toUpper().unicode()}) {
            if (t.shiftHow == 0) {
                if (const int f = find(c, false); f > 0) {
                    out += char(f);
                    break;
                }
                continue;
            }
            int f = known ? find(c, letters) : -1;
            if (f <= 0) {
                const bool other = known ? !letters : true;
                f = find(c, other);
                if (f <= 0 && !known)
                    f = find(c, !other) > 0 ? find(c, (letters = !other)) : -1;
                else if (f > 0)
                    letters = other;
                if (f <= 0) continue;
                out += char(letters ? t.LETr : t.FIGu);
                known = true;
            }
            out += char(f);
            break;
        }
    }
    return out;
}

QStringList shippedTapeTables() {
    QStringList t;
    for (const char* n : {"ASCII7b.code", "ASCII8.code", "ITA2.code", "USTTY.code"})
        t << QStringLiteral(TV_SOURCE_RESOURCES "/tarvel/") + QLatin1String(n);
    return t;
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// Text is not a failed binary tape: the project's samples, the FORTRAN jobs as a tape of text, and text
// punched through every shipped table hold no loader format; verify's answer is "no tape format
// recognised". (The real reads of loader tapes still are recognised: RealReads.)
TEST(TapeFormat, TextIsNoBinaryFormat) {
    struct Case {
        QString name;
        QByteArray frames;
    };
    QList<Case> cases;
    for (const char* sample : {"ita2-message.srt", "ascii-letter.srt"}) {
        QByteArray frames;
        QString why;
        ASSERT_TRUE(tape::parseCaptureText(
            fileBytes(QStringLiteral(TV_SOURCE_RESOURCES "/tarvel/samples/") + QLatin1String(sample)),
            &frames, &why))
            << sample << ": " << qPrintable(why);
        cases.append({QLatin1String(sample), frames});
    }
    for (const char* deck : {"hello.brt", "primes.brt"})
        cases.append({QLatin1String(deck), fileBytes(QStringLiteral(TV_SOURCE_RESOURCES "/zazozid/samples/") +
                                                     QLatin1String(deck))});
    QStringList texts{QString::fromLatin1(kText)};
    for (const char* job : {"laplace.job", "primes.job", "csort.job"}) {
        const QByteArray bytes = fileBytes(QStringLiteral(CARD_TEST_DATA "/") + QLatin1String(job));
        cases.append({QLatin1String(job), bytes});
        texts << QString::fromLatin1(bytes);
    }
    for (const QString& file : shippedTapeTables()) {
        tape::CodeTable table;
        ASSERT_TRUE(tape::loadCodeTable(fileBytes(file), table)) << qPrintable(file);
        for (int k = 0; k < texts.size(); ++k) {
            const QByteArray punched = punchThrough(table, texts[k]);
            ASSERT_GT(punched.size(), texts[k].size() / 2) << qPrintable(file);
            cases.append({QStringLiteral("text %1 through %2").arg(k).arg(file.section(QLatin1Char('/'), -1)),
                          QByteArray(20, 0) + punched + QByteArray(20, 0)});
        }
    }
    // A loader tape's capture text read as raw bytes (a dump of a real read begins "#Start"): its letters
    // read as origins and its digits and blanks as data words, but no leader comes before them.
    {
        QByteArray dump = "#Start\n";
        const QByteArray bin = binTape();
        for (qsizetype k = 0; k < bin.size(); ++k)
            dump +=
                QByteArray::number(quint8(bin[k]), 16).rightJustified(2, '0') + (k % 16 == 15 ? "\n" : " ");
        cases.append({QStringLiteral("a BIN tape's capture text"), dump});
    }
    for (const Case& c : std::as_const(cases)) {
        SCOPED_TRACE(qPrintable(c.name));
        ASSERT_FALSE(c.frames.isEmpty());
        const FormatReport r = tape::checkFormat(c.frames, QStringLiteral("auto"));
        EXPECT_TRUE(r.key.isEmpty()) << qPrintable(tape::describeFormat(r).join(QLatin1Char('\n')));
        EXPECT_EQ(tape::verdictLine(r), QStringLiteral("no tape format recognised"));
    }
}

// What the BIN loader passes over outside the data (a comment between two rubouts, a field setting) may
// stand in the leader, between two stretches of leader or in the trailer: the tape verifies and the report
// shows each one.
TEST(TapeFormat, BinCommentsAndFieldSettingsOutsideTheData) {
    const QByteArray leader(16, char(0x80)), blank(20, 0);
    const QByteArray data = binData(0200, someWords(30, 7));
    const QByteArray comment = binComment("SPACEWAR 3.1 24 SEP 62");
    const QByteArray field(1, binField(2));
    struct Case {
        const char* name;
        QByteArray tape;
        const char* note;
    };
    const Case cases[] = {
        {"comment in the leader, before a second leader",
         blank + leader + comment + leader + data + leader + blank, "comment \"SPACEWAR 3.1 24 SEP 62\""},
        {"comment in the trailer", blank + leader + data + leader + comment + leader + blank,
         "outside the data, after segment 1"},
        {"comment ending the trailer", blank + leader + data + leader + comment + blank, "comment"},
        {"field setting in the leader", blank + leader + field + leader + data + leader + blank,
         "field setting 2, outside the data, before segment 1"},
        {"field setting in the trailer", blank + leader + data + leader + field + leader + blank,
         "field setting 2, outside the data, after segment 1"},
        {"comment holding leader frames",
         blank + leader +
             binComment("A\x80\x80"
                        "B") +
             leader + data + leader,
         "comment \"A..B\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FormatReport r = tape::checkFormat(c.tape, QStringLiteral("auto"));
        const QString report = tape::describeFormat(r).join(QLatin1Char('\n'));
        EXPECT_EQ(r.key, QStringLiteral("pdp8-bin")) << qPrintable(report);
        EXPECT_TRUE(r.ok) << qPrintable(report);
        EXPECT_EQ(r.blocks.size(), 1) << qPrintable(report);
        EXPECT_EQ(r.noteCount, 1) << qPrintable(report);
        EXPECT_TRUE(report.contains(QLatin1String(c.note))) << qPrintable(report);
    }
}

// A rubout lost or added: the frame is named, the tape is still taken for BIN without --format, and it
// fails.
TEST(TapeFormat, BinRuboutsLostOrStray) {
    const QByteArray leader(16, char(0x80)), blank(20, 0);
    const QByteArray data = binData(0200, someWords(30, 7));
    const QByteArray good = blank + leader + binComment("MAIN") + data + leader + blank;
    const qsizetype open = 36, close = 41, body = 42;
    ASSERT_EQ(quint8(good[open]), 0xFF);
    ASSERT_EQ(quint8(good[close]), 0xFF);
    struct Case {
        const char* name;
        QByteArray tape;
        qsizetype frame; // the first problem
    };
    auto without = [&](qsizetype i) { return QByteArray(good).remove(i, 1); };
    auto with = [&](qsizetype i, char f) { return QByteArray(good).insert(i, f); };
    auto changed = [&](qsizetype i, char f) {
        QByteArray t = good;
        t[i] = f;
        return t;
    };
    const Case cases[] = {
        {"closing rubout lost", without(close), open},
        {"opening rubout lost", without(open), close - 1},
        {"stray rubout in the body", with(body + 21, char(0xFF)), body + 21},
        {"stray rubout before the checksum", with(body + 62, char(0xFF)), body + 62},
        {"a data frame read as a rubout", changed(body + 20, char(0xFF)), body + 20},
        {"comment in the leader, closing rubout lost",
         blank + leader + char(0xFF) + "NOTE" + leader + data + leader + blank, 36},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FormatReport r = tape::checkFormat(c.tape, QStringLiteral("auto"));
        const QString report = tape::describeFormat(r).join(QLatin1Char('\n'));
        EXPECT_EQ(r.key, QStringLiteral("pdp8-bin")) << qPrintable(report);
        EXPECT_FALSE(r.ok);
        EXPECT_TRUE(std::any_of(r.problems.cbegin(), r.problems.cend(), [&](const tape::FormatProblem& p) {
            return p.frame == c.frame && p.what.contains(QStringLiteral("rubout"));
        })) << qPrintable(report);
    }
}

namespace {

// The absolute loader as its description gives it, in the simplest terms: passes over frames until a 01,
// wants a 00 after it (else it looks for a 01 again), reads the count and the address, loads the data
// into memory, checks the sum and stops at a block of count 6. What it loaded, or empty when it stopped on
// a checksum or reached the tape's end without an end block.
QMap<int, quint8> absLoad(const QByteArray& t, int* start) {
    QMap<int, quint8> memory;
    qsizetype i = 0;
    auto next = [&](quint8* v) {
        if (i >= t.size()) return false;
        *v = quint8(t[i++]);
        return true;
    };
    for (;;) {
        quint8 f = 0;
        do {
            if (!next(&f)) return {};
        } while (f != 1);
        quint8 z = 0, c0 = 0, c1 = 0, a0 = 0, a1 = 0;
        if (!next(&z)) return {};
        if (z != 0) {
            --i; // that frame may be the 01 of the block
            continue;
        }
        if (!next(&c0) || !next(&c1) || !next(&a0) || !next(&a1)) return {};
        const int count = c0 | (c1 << 8), address = a0 | (a1 << 8);
        if (count < 6) continue; // not a block the loader would take
        unsigned sum = 1 + c0 + c1 + a0 + a1;
        QMap<int, quint8> block;
        for (int k = 0; k < count - 6; ++k) {
            quint8 d = 0;
            if (!next(&d)) return {};
            sum += d;
            block[address + k] = d;
        }
        quint8 check = 0;
        if (!next(&check)) return {};
        if (((sum + check) & 0xFF) != 0) return {};
        if (count == 6) {
            *start = address;
            memory[-1] = 1; // loaded to the end
            return memory;
        }
        for (auto it = block.cbegin(); it != block.cend(); ++it)
            memory[it.key()] = it.value();
    }
}

// Blocks of data bytes that are never zero, with checksums that are never zero: a frame dropped from the
// data always changes what the loader sums (a zero lost would not; the headers' zeros remain).
QByteArray absTapeWithoutZeros(int blocks, int size) {
    QList<QByteArray> data;
    quint32 seed = 500;
    while (data.size() < blocks) {
        QByteArray b = someBytes(size, seed++);
        for (char& c : b)
            if (c == 0) c = 0x5A;
        const QByteArray block = absBlock(quint16(01000 + data.size() * size), b);
        if (block.back() != 0 && !block.contains(QByteArray(1, 0) + char(1) + char(0))) data << b;
    }
    return encodeAbs(data, 01001);
}

} // namespace

// Every single frame dropped or added anywhere in a block of a PDP-11 tape, and every bit flipped: the tape
// is recognised as PDP-11 without --format, fails, and its first problem names the block the damage is in,
// numbered as the intact tape numbers it. Checked against the simple loader above: a tape verify passes
// loads what the intact tape loads.
TEST(TapeFormat, Pdp11DamageAnywhereInABlockIsNamed) {
    const QByteArray good = absTapeWithoutZeros(6, 12);
    const FormatReport intact = tape::checkFormat(good, QStringLiteral("auto"));
    ASSERT_TRUE(intact.ok);
    ASSERT_EQ(intact.blocks.size(), 7);
    int goodStart = -1;
    const QMap<int, quint8> goodMemory = absLoad(good, &goodStart);
    ASSERT_FALSE(goodMemory.isEmpty());
    struct Damage {
        QString what;
        QByteArray tape;
        int block; // from 1
        bool zeroLost = false;
    };
    QList<Damage> damages;
    for (int b = 0; b < intact.blocks.size(); ++b) {
        const tape::FormatBlock& blk = intact.blocks[b];
        for (qsizetype i = blk.start; i < blk.end; ++i) {
            damages.append({QStringLiteral("frame %1 dropped").arg(i), QByteArray(good).remove(i, 1), b + 1,
                            good[i] == 0});
            for (int bit = 0; bit < 8; ++bit) {
                QByteArray t = good;
                t[i] = char(quint8(t[i]) ^ (1 << bit));
                damages.append({QStringLiteral("frame %1 bit %2").arg(i).arg(bit), t, b + 1});
            }
            if (i == blk.start) continue; // before the block's first frame is the gap
            for (const quint8 f :
                 {quint8(0x00), quint8(0x01), quint8(0x80), quint8(0xFF), quint8(good[i - 1])})
                damages.append({QStringLiteral("%1 added before frame %2").arg(f).arg(i),
                                QByteArray(good).insert(i, char(f)), b + 1});
        }
    }
    int harmless = 0;
    for (const Damage& d : std::as_const(damages)) {
        const FormatReport r = tape::checkFormat(d.tape, QStringLiteral("auto"));
        const QString report = tape::describeFormat(r).join(QLatin1Char('\n'));
        int start = -1;
        const QMap<int, quint8> loaded = absLoad(d.tape, &start);
        ASSERT_EQ(r.key, QStringLiteral("pdp11-abs")) << qPrintable(d.what) << "\n" << qPrintable(report);
        if (r.ok) {
            // A frame of value 0 lost is beyond a sum of bytes: the block reads the gap's first blank as its
            // checksum, which the report points out. Otherwise only a damage the loader does not see (a 01
            // added before a block's own) may verify.
            if (d.zeroLost) {
                ASSERT_TRUE(report.contains(QStringLiteral("checksum byte is blank"))) << qPrintable(report);
                continue;
            }
            ASSERT_TRUE(loaded == goodMemory && start == goodStart) << qPrintable(d.what) << "\n"
                                                                    << qPrintable(report);
            ++harmless;
            continue;
        }
        ASSERT_TRUE(r.problems.first().what.startsWith(QStringLiteral("block %1 ").arg(d.block)) ||
                    r.problems.first().what.contains(QStringLiteral("after block %1,").arg(d.block)))
            << qPrintable(d.what) << "\n"
            << qPrintable(report);
    }
    EXPECT_LE(harmless, 2 * intact.blocks.size()); // a 01, or a copy of the 01, added after a block's 01
}

// The loader passes over frames in the blank gap between blocks, before the first and after the end block:
// one or two frames there are a note and the tape verifies; frames touching a block, or more of them, are
// a problem that names where they are.
TEST(TapeFormat, Pdp11FramesInTheGaps) {
    const QByteArray good = absTape();
    const FormatReport intact = tape::checkFormat(good, QStringLiteral("auto"));
    ASSERT_TRUE(intact.ok);
    const qsizetype gap3 = intact.blocks[2].end + 2; // inside the gap after block 3
    ASSERT_EQ(good.mid(gap3 - 2, 4), QByteArray(4, 0));
    struct Case {
        const char* name;
        QByteArray tape;
        bool ok;
        const char* says;
    };
    char absent3 = 1; // a value none of block 3's data and checksum bytes has
    while (good.mid(intact.blocks[2].start + 6, intact.blocks[2].end - intact.blocks[2].start - 6)
               .contains(absent3))
        ++absent3;
    auto at = [&](qsizetype i, const QByteArray& f) {
        QByteArray t = good;
        t.replace(i, f.size(), f);
        return t;
    };
    const Case cases[] = {
        {"02 in a gap", at(gap3, "\x02"), true, "note: 1 stray frame(s) (02) in the blank gap after block 3"},
        {"08 in a gap", at(gap3, "\x08"), true, "after block 3"},
        {"40 in a gap", at(gap3, "\x40"), true, "after block 3"},
        {"80 in a gap", at(gap3, "\x80"), true, "after block 3"},
        {"two frames in a gap", at(gap3 - 1, QByteArray("\x02\x00\x80", 3)), true,
         "2 stray frame(s) (02, 80)"},
        {"a frame in the leader", at(5, "\x40"), true, "before block 1"},
        {"a frame after the end block", at(good.size() - 5, "\x40"), true, "after the end block (block 9)"},
        {"a frame touching block 3 of a value it holds",
         at(intact.blocks[2].end, QByteArray(1, good[intact.blocks[2].start + 9])), false,
         "right after block 3"},
        {"a frame touching block 3 of a value it does not hold",
         at(intact.blocks[2].end, QByteArray(1, absent3)), true, "in the blank gap after block 3"},
        {"a block's worth of frames in a gap", QByteArray(good).insert(gap3, "\x11\x22\x33\x44\x55\x66\x77"),
         false, "block 4 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FormatReport r = tape::checkFormat(c.tape, QStringLiteral("auto"));
        const QString report = tape::describeFormat(r).join(QLatin1Char('\n'));
        EXPECT_EQ(r.key, QStringLiteral("pdp11-abs")) << qPrintable(report);
        EXPECT_EQ(r.ok, c.ok) << qPrintable(report);
        EXPECT_TRUE(report.contains(QLatin1String(c.says))) << qPrintable(report);
    }
}

// A tape without its end block says so in its verdict, alone or after the failing checksum.
TEST(TapeFormat, Pdp11WithoutAnEndBlock) {
    const QByteArray good = absTape();
    const FormatReport intact = tape::checkFormat(good, QStringLiteral("auto"));
    const QByteArray cut = good.left(intact.blocks.last().start);
    const FormatReport r = tape::checkFormat(cut, QStringLiteral("auto"));
    EXPECT_EQ(r.key, QStringLiteral("pdp11-abs"));
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(tape::verdictLine(r), QStringLiteral("PDP-11 absolute-loader tape: no end block (a block of "
                                                   "byte count 6): the tape ends after block 8"));
    QByteArray damaged = cut;
    damaged[intact.blocks[1].start + 8] = char(quint8(damaged[intact.blocks[1].start + 8]) ^ 1);
    const QString verdict = tape::verdictLine(tape::checkFormat(damaged, QStringLiteral("auto")));
    EXPECT_TRUE(verdict.startsWith(QStringLiteral("PDP-11 absolute-loader tape: checksum fails: see frame ")))
        << qPrintable(verdict);
    EXPECT_TRUE(verdict.endsWith(QStringLiteral("; no end block (a block of byte count 6): the tape ends "
                                                "after block 8")))
        << qPrintable(verdict);
}

// Frames dropped, added or changed in a BIN segment (a data frame made an origin, a rubout, a leader frame,
// a bad field-setting value): recognised as BIN without --format, the tape fails and names the segment.
// A field setting added between words is obeyed by the loader and outside the checksum: the tape verifies,
// and the segment's line shows it.
TEST(TapeFormat, BinDamageOfEveryKind) {
    BinSegment second;
    second.origin = 04000;
    second.words = someWords(25, 2);
    const QByteArray good = encodeBin({BinSegment{0200, someWords(40, 1), -1, {}}, second});
    const FormatReport intact = tape::checkFormat(good, QStringLiteral("auto"));
    ASSERT_TRUE(intact.ok);
    qsizetype verifiedAnyway = 0;
    for (int s = 0; s < intact.blocks.size(); ++s) {
        const tape::FormatBlock& seg = intact.blocks[s];
        const QString name = QStringLiteral("segment %1").arg(s + 1);
        for (qsizetype i = seg.start; i < seg.end; ++i) {
            QList<QPair<QString, QByteArray>> damaged;
            damaged.append({QStringLiteral("frame %1 dropped").arg(i), QByteArray(good).remove(i, 1)});
            if (i > seg.start)
                for (const quint8 f : {quint8(0x00), quint8(0x12), quint8(0x80), quint8(0xFF), quint8(0xC1),
                                       quint8(good[i - 1])})
                    damaged.append({QStringLiteral("%1 added before frame %2").arg(f).arg(i),
                                    QByteArray(good).insert(i, char(f))});
            if (dataFrameAt(good, i)) {
                QByteArray origin = good;
                origin[i] = char(quint8(origin[i]) | 0x40);
                damaged.append({QStringLiteral("frame %1 made an origin").arg(i), origin});
            }
            for (const auto& [what, tape] : std::as_const(damaged)) {
                const FormatReport r = tape::checkFormat(tape, QStringLiteral("auto"));
                const QString report = tape::describeFormat(r).join(QLatin1Char('\n'));
                if (r.ok) {
                    ++verifiedAnyway;
                    continue;
                }
                ASSERT_EQ(r.key, QStringLiteral("pdp8-bin")) << qPrintable(what) << "\n"
                                                             << qPrintable(report);
                ASSERT_TRUE(r.problems.first().what.startsWith(name)) << qPrintable(what) << "\n"
                                                                      << qPrintable(report);
            }
        }
    }
    // A sum of frames misses what it cannot see: a copy of the frame before the checksum's other half, say.
    // Those are few; the rest all fail.
    EXPECT_LT(verifiedAnyway, 4);

    QByteArray withField = good;
    withField.insert(intact.blocks[0].start + 10, binField(3));
    const FormatReport f = tape::checkFormat(withField, QStringLiteral("auto"));
    EXPECT_TRUE(f.ok);
    EXPECT_TRUE(f.contents.join(QLatin1Char('\n')).contains(QStringLiteral("field setting(s) 3")));
}

// Frames drawn from the values the checkers treat apart (blank, leader, rubout, field settings, 01 headers,
// origins, data): every report keeps its blocks inside the capture and in order, points its problems and
// notes at frames of it (or just past its end, for what the tape lacks), and says verified only when it
// holds no problem. Recognition names only a format whose check holds the frames.
TEST(TapeFormat, ReportsHoldTogetherForAnyFrames) {
    const quint8 values[] = {0x00, 0x00, 0x01, 0x06, 0x80, 0x80, 0xFF, 0xC0, 0xC8, 0xC1,
                             0x41, 0x02, 0x3F, 0x40, 0x08, 0x12, 0xA5, 0x7F, 0x00, 0x01};
    QRandomGenerator rng(34);
    for (int trial = 0; trial < 3000; ++trial) {
        QByteArray t;
        const int n = rng.bounded(300);
        for (int i = 0; i < n; ++i)
            t += char(rng.bounded(4) == 0 ? rng.bounded(256) : values[rng.bounded(int(sizeof values))]);
        for (const QString& key : tape::formatKeys()) {
            const FormatReport r = tape::checkFormat(t, key);
            ASSERT_TRUE(!r.ok || (r.holds && r.problemCount == 0)) << trial;
            qint64 last = 0;
            for (const tape::FormatBlock& b : r.blocks) {
                ASSERT_TRUE(b.start >= last && b.start <= b.end && b.end <= t.size())
                    << trial << " " << qPrintable(key) << " " << qPrintable(b.name);
                last = b.start;
            }
            for (const tape::FormatProblem& p : r.problems + r.notes)
                ASSERT_TRUE(p.frame >= 0 && p.frame <= t.size()) << trial << " " << qPrintable(p.what);
            ASSERT_EQ(r.notes.size(), qMin<qint64>(r.noteCount, tape::kMaxStoredProblems));
            ASSERT_TRUE(tape::describeFormat(r, 5).last().startsWith(r.ok ? QStringLiteral("verified: ")
                                                                          : QStringLiteral("failed: ")));
        }
        const QString found = tape::recognizeFormat(t);
        if (!found.isEmpty()) {
            ASSERT_TRUE(tape::checkFormat(t, found).holds) << trial;
        }
    }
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
        // Channel 8 is accounted for: the 7-bit table ranks first, and the rows stand in score order.
        ASSERT_FALSE(g.ranked.isEmpty());
        EXPECT_TRUE(g.ranked.first().file.endsWith(QStringLiteral("ASCII7b.code"))) << qPrintable(report);
        EXPECT_FALSE(g.looksBinary) << qPrintable(report);
        for (int k = 1; k < g.ranked.size(); ++k)
            EXPECT_GE(g.ranked[k - 1].score, g.ranked[k].score) << qPrintable(report);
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
