// The renderings tarvel-cli decode writes piece by piece must be the console's renderings of the whole
// capture, byte for byte, wherever the pieces end: inside a shift, a backspace and its accent, an underline
// and its character, a CR LF pair, a hexadecimal line or a surrogate pair.
#include "collect_output.h"
#include "console_test_support.h"

#include "capture_stream.h"
#include "stream_forms.h"
#include "utf8_stream.h"

#include <QMap>
#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace tape;
using namespace tapetest;

namespace {

using testsupport::collectOutput;

// A table that exercises every rule of the decoder: shift, backspace accents, underline in a style,
// characters beyond Latin-1 and lone or paired surrogates among the characters.
QByteArray busyTable() {
    TableSpec s;
    s.mask = 0xFF;
    s.shon = 128;
    s.divr = QStringLiteral("baks = 8; soul = 95; colr = 2; FIGu = 14; LETr = 15; subs = \"?\";");
    s.extraTop = QStringLiteral("ordre = \"76543210\";\n");
    s.chars = {{"128", "55296"}, {"129", "56320"}, {"130", "233"},   {"131", "8364"}, {"132", "65533"},
               {"193", "55357"}, {"194", "56832"}, {"195", "55296"}, {"196", "160"}};
    return tableText(s);
}

struct Table {
    const char* name;
    QByteArray text;
};

QList<Table> tables() {
    auto shipped = [](const char* file) {
        QFile f(QStringLiteral(TV_SOURCE_RESOURCES "/tarvel/") + QLatin1String(file));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << file;
        return f.readAll();
    };
    return {{"ASCII7b", shipped("ASCII7b.code")},
            {"ITA2", shipped("ITA2.code")},
            {"ASCII8", shipped("ASCII8.code")},
            {"busy", busyTable()}};
}

// Captures that lean on the decoder's state: text with accents, underlines, CR LF and shifts, and random
// frames of every value.
QList<QByteArray> captures() {
    QRandomGenerator rng(1212);
    QByteArray text;
    const QByteArray pieces[] = {"\r\n",     "\b'e", "\b`a", "\b^o", "\b\"u",          "\bxy",
                                 "_a",       "__b",  "\x0e", "\x0f", "Hello, world. ", "\x80\x81",
                                 "\xc1\xc2", "\xc3", "\x07", "\t",   "\x00",           "E"};
    for (int i = 0; i < 4000; ++i)
        text += pieces[rng.bounded(int(std::size(pieces)))];
    QByteArray random(30011, '\0');
    for (char& c : random)
        c = char(rng.bounded(256));
    QByteArray ita;
    for (int i = 0; i < 5000; ++i)
        ita.append(char(i % 7 == 0 ? (rng.bounded(2) ? 27 : 31) : rng.bounded(32)));
    return {text, random, ita, QByteArray("\r"), QByteArray()};
}

struct Whole {
    QByteArray utf8, text, rtf, bin, srt[4], raw, hex;
};

// The renderings as the console makes them: captures re-read in append mode, files from the whole capture,
// hexadecimal lines from a second console in hexadecimal display.
Whole whole(const QByteArray& table, const QList<QByteArray>& caps) {
    Whole w;
    ConsoleCore core;
    EXPECT_TRUE(core.faitTableData(table, QStringLiteral("t.code")));
    for (const QByteArray& c : caps)
        if (!c.isEmpty()) core.relire(c, false);
    w.utf8 = plainText(core.nextCharForFile(core.brut())).toUtf8();
    if (!core.brut().isEmpty()) {
        w.text = core.faitText();
        w.rtf = core.faitRTF({QStringLiteral("Noto Sans Mono"), 13.0});
    }
    w.bin = core.faitBin();
    for (int o = 0; o < 4; ++o)
        w.srt[o] = core.faitHexa({bool(o & 1), bool(o & 2)});
    w.raw = core.faitRaw();
    RecordingSink sink;
    ConsoleCore shown(&sink);
    EXPECT_TRUE(shown.faitTableData(table, QStringLiteral("t.code")));
    shown.setHexa(true);
    for (const QByteArray& c : caps)
        if (!c.isEmpty()) shown.relire(c, false);
    w.hex = sink.text().toUtf8();
    return w;
}

QByteArray streamed(const QByteArray& table, const QList<QByteArray>& caps, StreamForm form, qsizetype piece,
                    CaptureWriteOptions srt = {}) {
    ConsoleCore core;
    EXPECT_TRUE(core.faitTableData(table, QStringLiteral("t.code")));
    return collectOutput([&](tvcore::ChunkedOutput& out) {
        auto s = makeFormStream(form, core, out, srt, {QStringLiteral("Noto Sans Mono"), 13.0});
        for (const QByteArray& c : caps) {
            const auto* f = reinterpret_cast<const quint8*>(c.constData());
            for (qsizetype at = 0; at < c.size(); at += piece)
                s->frames(f + at, qMin(piece, c.size() - at));
            s->endCapture();
        }
        s->finish();
    });
}

TEST(StreamForms, EqualTheWholeCaptureRenderingsWhereverThePiecesEnd) {
    const QList<QByteArray> all = captures();
    // One capture at a time, and all of them one after another (the hexadecimal lines start anew with each
    // file while the shift goes on).
    QList<QList<QByteArray>> inputs;
    for (const QByteArray& c : all)
        inputs.append({c});
    inputs.append(all);
    for (const Table& t : tables()) {
        for (int k = 0; k < inputs.size(); ++k) {
            const Whole w = whole(t.text, inputs[k]);
            for (const qsizetype piece :
                 {qsizetype(1), qsizetype(2), qsizetype(3), qsizetype(7), qsizetype(16), qsizetype(17),
                  qsizetype(4093), qsizetype(1) << 30}) {
                SCOPED_TRACE(testing::Message() << t.name << ", input " << k << ", pieces of " << piece);
                EXPECT_EQ(streamed(t.text, inputs[k], StreamForm::Utf8, piece), w.utf8);
                EXPECT_EQ(streamed(t.text, inputs[k], StreamForm::Hex, piece), w.hex);
                EXPECT_EQ(streamed(t.text, inputs[k], StreamForm::Raw, piece), w.raw);
                if (w.raw.isEmpty()) continue; // the save forms refuse an empty capture
                EXPECT_EQ(streamed(t.text, inputs[k], StreamForm::Text, piece), w.text);
                EXPECT_EQ(streamed(t.text, inputs[k], StreamForm::Rtf, piece), w.rtf);
                EXPECT_EQ(streamed(t.text, inputs[k], StreamForm::Bin, piece), w.bin);
                for (int o = 0; o < 4; ++o)
                    EXPECT_EQ(streamed(t.text, inputs[k], StreamForm::Srt, piece, {bool(o & 1), bool(o & 2)}),
                              w.srt[o])
                        << "srt options " << o;
            }
        }
    }
}

TEST(StreamForms, LeaveTheDisplayStateAsItWas) {
    // The command-line console decodes for the file only; a console that also shows must not see its state
    // moved by a file decoded in pieces, as with nextCharForFile.
    const QList<Table> ts = tables();
    ConsoleCore core;
    ASSERT_TRUE(core.faitTableData(ts[1].text, QStringLiteral("t.code")));
    core.relire(QByteArray("\x1f\x01\x02", 3), false); // letters shift, two letters
    const DecoderState before = core.state();
    collectOutput([&](tvcore::ChunkedOutput& out) {
        auto s = makeFormStream(StreamForm::Utf8, core, out);
        s->frames(reinterpret_cast<const quint8*>("\x1b\x01"), 2);
        s->finish();
    });
    EXPECT_EQ(core.state(), before);
}

TEST(Utf8Stream, GivesQtsBytesForAnyUnitsSplitAnywhere) {
    QRandomGenerator rng(77);
    const char16_t pool[] = {u'a',   u'\n',  0xE9,   0x20AC, 0xFFFD, 0xD800,
                             0xDBFF, 0xDC00, 0xDFFF, 0xD83D, 0xDE00};
    for (int round = 0; round < 4000; ++round) {
        // Short mixes of every kind of unit, and long stretches of ASCII (which are taken sixteen units
        // at a time) with a rare other unit anywhere among them.
        const bool longAscii = round % 2 == 1;
        QString s;
        const int n = longAscii ? rng.bounded(100) : rng.bounded(12);
        for (int i = 0; i < n; ++i) {
            const bool other = !longAscii || rng.bounded(24) == 0;
            s.append(QChar(other ? pool[rng.bounded(int(std::size(pool)))] : char16_t(rng.bounded(0x80))));
        }
        const auto* u = reinterpret_cast<const char16_t*>(s.utf16());
        const int cut = n == 0 ? 0 : rng.bounded(n + 1);
        QByteArray out(tvcore::Utf8Stream::room(n) + 1, '\0');
        tvcore::Utf8Stream utf8;
        char* p = utf8.put(u, cut, out.data());
        p = utf8.put(u + cut, n - cut, p);
        p = utf8.finish(p);
        out.truncate(p - out.data());
        ASSERT_EQ(out, s.toUtf8()) << "units " << s.toUcs4().size() << ", cut at " << cut;
    }
}

TEST(CaptureTextReader, ReadsAndRefusesAsTheWholeFileRule) {
    struct Row {
        const char* name;
        QByteArray text;
    };
    const Row rows[] = {
        {"plain", "41,42,43\n44\n"},
        {"crlf and comma lines", "41,42,\r\n43,\r\n\r\n44"},
        {"lone cr", "41\r42\r\r43"},
        {"double comma", "41,,42"},
        {"blanks and tabs", " 4 1\t,42 "},
        {"value open at the end", "1,2,3"},
        {"bad byte after crlf", "41,42\r\nzz"},
        {"bad byte after lone cr", "41\r\rx"},
        {"bad byte after cr lf cr", "41\r\n\rq"},
        {"no digit", ",,\n"},
        {"empty", ""},
        {"note lines", "#Start\n00 41\r\n#a, 00\r42\r#\r\n43  44 "},
        {"note only", "#Start\n"},
        {"hash inside a line", "41 #x\n"},
        {"bad first byte", "*Start\n00 00\n"},
        {"blanks around commas", "41 ,42 , 43\t,\n44"},
        {"hex view line", "\n 41 42  AB C\n"},
        {"three digits at the end", "41,423"},
        // A view line's halves are two blanks apart; its character column, even one whose characters
        // are all pairs of digits, stands further off and is refused, as is an address column.
        {"view halves", " 41 42 43 44 45 46 47 48  49 4A\n"},
        {"view of AB", "\n 41 42                                               AB              \n"},
        {"view of a text of digits",
         "\n 31 30 20 32 30 20 33 30  20 34 30 20 35 30        10 20 30 40 50  \n"},
        {"address column", "0010 41 42\n"},
        {"address then wide gap", "10   41 42\n"},
        {"gap across a line end", "41   \n   42\n"},
        {"gap after a comma", "41,    42\n"},
    };
    // What each row must give: refused, with the line named, or read.
    const QMap<QByteArray, qint64> refusedOnLine = {{"view of AB", 2},
                                                    {"view of a text of digits", 2},
                                                    {"address column", 1},
                                                    {"address then wide gap", 1}};
    for (const Row& r : rows) {
        QByteArray expected;
        QString why;
        const bool ok = parseCaptureText(r.text, &expected, &why);
        if (refusedOnLine.contains(r.name)) {
            EXPECT_FALSE(ok) << r.name;
            EXPECT_TRUE(why.contains(QStringLiteral("at line %1,").arg(refusedOnLine[r.name])))
                << r.name << ": " << qPrintable(why);
        }
        for (const char* layout : {"view halves", "gap across a line end", "gap after a comma"})
            if (QByteArray(r.name) == layout) {
                EXPECT_TRUE(ok) << r.name << ": " << qPrintable(why);
            }
        for (qsizetype piece = 1; piece <= qMax<qsizetype>(1, r.text.size()); ++piece) {
            SCOPED_TRACE(testing::Message() << r.name << ", pieces of " << piece);
            CaptureTextReader reader;
            QByteArray frames;
            bool good = true;
            for (qsizetype at = 0; good && at < r.text.size(); at += piece)
                good = reader.feed(r.text.constData() + at, qMin(piece, r.text.size() - at), &frames);
            if (good) good = reader.finish(&frames);
            ASSERT_EQ(good, ok);
            if (ok) {
                EXPECT_EQ(frames, expected);
                EXPECT_EQ(reader.frames(), expected.size());
            } else {
                EXPECT_EQ(reader.why(), why);
            }
        }
    }
}

} // namespace
