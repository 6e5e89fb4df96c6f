// The tape console's core: code tables, the decoder, the hexadecimal lines, the file renderings and the raw
// capture files.
#include "console_test_support.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace tape;
using namespace tapetest;

namespace {

// Each int is narrowed to char, so values 128 to 255 become high bytes and 0 stays a real frame,
// which a string literal would treat as its end.
QByteArray bytes(std::initializer_list<int> v) {
    QByteArray b;
    for (int x : v)
        b.append(char(x));
    return b;
}

// Test fixture: a temporary directory for table files, a RecordingSink that receives everything
// the core displays, and a bell counter. Members are built in declaration order, so sink must stay
// above core, which takes its address at construction.
struct Console {
    QTemporaryDir dir;
    RecordingSink sink;
    ConsoleCore core{&sink};
    int bells = 0;
    Console() {
        // Each bell callback from the core is counted, so a test can compare bells against the
        // number of bell frames it fed in.
        core.setBell([this] { ++bells; });
    }
    // Writes the table text under the given name in the fixture's directory and loads it through
    // faitTable. Later loads in one test use new names, and the result only reports whether the
    // load was accepted; why receives the reason when it was not.
    bool load(const TableSpec& s, const QString& file = QStringLiteral("t.code"), QString* why = nullptr) {
        return core.faitTable(writeTable(dir, file, tableText(s)), why);
    }
    // Flattens the sink's pieces into (text, style) pairs so a whole decoding compares against one
    // expected list of styled runs.
    QList<QPair<QString, int>> runs() const {
        QList<QPair<QString, int>> r;
        for (const auto& p : sink.pieces)
            r.append({p.text, p.style});
        return r;
    }
};

// Identity table with backspace 8, underline 26 in style 3, and a shifting 5-level layout when asked.
TableSpec decoderTable() {
    TableSpec s;
    s.divr = QStringLiteral("baks = 8; soul = 26; colr = 3; subs = \"?\";");
    // Values of two or more digits are read as codes rather than text (the CodeTable test shows
    // "13" giving 13 and "07" giving 7), so frames 1, 27 and 127 map to control codes that the
    // decoder drops from display.
    s.chars = {{"1", "01"}, {"27", "27"}, {"127", "127"}};
    return s;
}

TableSpec shiftTable() {
    TableSpec s;
    // Five-bit frames with the shifted half starting at 32: a frame n read after the letters shift
    // uses entry 32 + n.
    s.mask = 0x1F;
    s.shon = 32;
    s.identity = false;
    s.divr = QStringLiteral("FIGu = 27; LETr = 31; subs = \"~\";");
    // Ten filler keys keep the table above the key count that the Refusals test shows being
    // refused (fourteen).
    s.extraTop =
        QStringLiteral("k1 = a; k2 = b; k3 = c; k4 = d; k5 = e; k6 = f; k7 = g; k8 = h; k9 = i; k10 = j;\n");
    // Frames 1, 2 and 4 give "1", "2" and a blank, and 33, 34 and 36 (32 + 1, 2, 4) are their
    // shifted forms E, T and blank. The shift frames 27 and 31, and their shifted entries 59 and
    // 63, map to code 0 so they show nothing.
    s.chars = {{"1", "1"},  {"2", "2"},  {"4", " "},  {"8", "13"},  {"27", "00"}, {"31", "00"},
               {"33", "E"}, {"34", "T"}, {"36", " "}, {"59", "00"}, {"63", "00"}};
    return s;
}

} // namespace

// ---------------------------------------------------------------- code tables

TEST(CodeTable, CharacterLinesSubstituteAndPersistence) {
    Console c;
    TableSpec s;
    s.identity = false;
    // With shon at 256 the table has two halves of 256 entries, so entry 300 belongs to the
    // shifted half.
    s.shon = 256;
    s.divr = QStringLiteral("subs = \"#\";");
    s.extraTop = QStringLiteral("a1=x;a2=x;a3=x;a4=x;a5=x;a6=x;a7=x;a8=x;a9=x;a10=x;a11=x;\n");
    // A one-character value is taken as that character, so "7" becomes 0x37, while "13" becomes
    // code 13; key 300 fills a shifted-half entry.
    s.chars = {{"65", "A"}, {"10", "13"}, {"7", "7"}, {"300", "Z"}};
    ASSERT_TRUE(c.load(s));
    const CodeTable& t = c.core.table();
    EXPECT_EQ(t.tableCd[65], 0x41);
    EXPECT_EQ(t.tableCd[10], 13);
    EXPECT_EQ(t.tableCd[7], 0x37);
    // Unlisted entries, 0 and the first shifted entry 256 among them, hold the substitute
    // character.
    EXPECT_EQ(t.tableCd[0], '#');
    EXPECT_EQ(t.tableCd[256], '#');
    EXPECT_EQ(t.tableCd[257], '#') << "the substitute covers the shifted half too";
    EXPECT_EQ(t.tableCd[300], 'Z');

    // Frame 44 in the shifted state reads entry 300.
    c.core.nextChar(bytes({44}), false);
    EXPECT_EQ(c.sink.text(), QStringLiteral("#"));

    // A second table that does not define 300 gives it its own substitute; one that writes 7 as "07" gives
    // the bell code.
    s.chars = {{"7", "07"}};
    s.divr = QStringLiteral("subs = \"%\";");
    ASSERT_TRUE(c.load(s, QStringLiteral("u.code")));
    // Entry 300 is absent from the second table and takes the second table's substitute, not the
    // first table's Z, so nothing carries over between loads.
    EXPECT_EQ(c.core.table().tableCd[300], '%');
    EXPECT_EQ(c.core.table().tableCd[7], 7);
}

// One capture and one table give one decoding, whatever was loaded before.
TEST(CodeTable, EachLoadStartsFromACleanTable) {
    TableSpec first;
    first.identity = false;
    first.shon = 256;
    first.mask = 0xFF;
    // 14 and 15 are the shift frames, and the reversing bit order together with the full mask
    // makes the first table's binary rendering clearly different.
    first.divr = QStringLiteral("LETr = 14; FIGu = 15; subs = \"#\";");
    first.extraTop =
        QStringLiteral("ordre = 76543210;\na1=x;a2=x;a3=x;a4=x;a5=x;a6=x;a7=x;a8=x;a9=x;a10=x;\n");
    first.chars = {{"65", "A"}, {"300", "Z"}, {"321", "Q"}};
    TableSpec second = first;
    second.divr = QStringLiteral("LETr = 14; FIGu = 15; subs = \"?\";");
    second.extraTop = QStringLiteral("ordre = 0123;\na1=x;a2=x;a3=x;a4=x;a5=x;a6=x;a7=x;a8=x;a9=x;a10=x;\n");
    second.chars = {{"65", "A"}};
    const QByteArray capture = bytes({65, 14, 44, 65, 0xF3});

    Console used;
    ASSERT_TRUE(used.load(first, QStringLiteral("first.code")));
    ASSERT_TRUE(used.load(second, QStringLiteral("second.code")));
    used.core.nextChar(capture, false);
    // A console that never saw the first table is the reference both renderings must match.
    Console fresh;
    ASSERT_TRUE(fresh.load(second, QStringLiteral("second.code")));
    fresh.core.nextChar(capture, false);

    EXPECT_EQ(used.core.faitText(), fresh.core.faitText());
    EXPECT_EQ(used.core.faitBin(), fresh.core.faitBin());
    EXPECT_EQ(used.sink.text(), QStringLiteral("A???")) << "shifted 44 and 65 are not in the second table";
    // "0123" takes bits 0 to 3 only: positions 4 to 7 give 0, never bit 0 again or an earlier order.
    EXPECT_EQ(fresh.core.faitBin().at(4), char(0x03));
    EXPECT_EQ(fresh.core.table().lordre,
              (std::array<quint8, 8>{0, 1, 2, 3, kNoSourceBit, kNoSourceBit, kNoSourceBit, kNoSourceBit}));
}

TEST(CodeTable, StopSequencesAndStopList) {
    Console c;
    TableSpec s = decoderTable();
    s.extraTop = QStringLiteral("CR = (141, 10); LF = (0, 13); ETX = (3, 4, 5); EOT = (\"0x41\");\n");
    ASSERT_TRUE(c.load(s));
    tape::StopList dest;
    // Filling with 0xEE exposes any byte that carArret leaves unwritten before its end marker.
    std::fill(std::begin(dest), std::end(dest), 0xEE);
    c.core.carArret(0x3FF, dest);
    // CR two frames, LF empty (a leading 0 ends it), ETX first two kept, EOT "0x41" reads as 0: empty.
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(dest.data()), 5), bytes({141, 10, 3, 4, 0}));
    // Only bit 2 remains once bits 10 and above are ignored; it selects ETX, whose kept frames 3
    // and 4 are followed by the 0 end marker.
    c.core.carArret(0x400 | 0x4, dest); // bits 10 and above ignored
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(dest.data()), 3), bytes({3, 4, 0}));

    TableSpec full = decoderTable();
    // Every stop key gets two frames written as "1d" and "2d", where d is a digit, so no sequence
    // starts with a 0 that would end it early.
    for (const char* k : stopKeyNames())
        full.extraTop +=
            QStringLiteral("%1 = (1%2, 2%2);\n").arg(QLatin1String(k)).arg(int(full.extraTop.size() % 10));
    ASSERT_TRUE(c.load(full, QStringLiteral("full.code")));
    // With every bit set, the bytes before the first 0 must number exactly kStopCodeCount, so the
    // list is cut at that size.
    c.core.carArret(0xFFFFFFFF, dest);
    int n = 0;
    while (dest[n] != 0)
        ++n;
    EXPECT_EQ(n, tape::kStopCodeCount);
}

TEST(CodeTable, BitOrderBeyondTheStringGivesZeroBits) {
    Console c;
    TableSpec s = decoderTable();
    // The full mask lets all eight bits reach the bit order.
    s.mask = 0xFF;
    s.extraTop = QStringLiteral("ordre = 76543210;\n");
    ASSERT_TRUE(c.load(s));
    // Reversed bits: 0x01 becomes 0x80 and 0xF0 becomes 0x0F.
    c.core.nextChar(bytes({0x01, 0xF0}), false);
    EXPECT_EQ(c.core.faitBin().left(2), bytes({0x80, 0x0F}));
    s.extraTop = QStringLiteral("ordre = 0123;\n");
    // The binary rendering is recomputed from the stored capture with the newly loaded order: 0x01
    // keeps bit 0, and 0xF0 loses its upper four bits and gives 0x00.
    ASSERT_TRUE(c.load(s, QStringLiteral("b.code")));
    EXPECT_EQ(c.core.faitBin().left(2), bytes({0x01, 0x00}));
    EXPECT_TRUE(c.core.table().order);
}

TEST(CodeTable, Refusals) {
    struct Case {
        const char* name;
        QByteArray text;
        const char* reason;
    };
    TableSpec few;
    few.identity = false;
    // These 11 characters plus three top-level keys make 14 keys, which must be refused; adding
    // one more, as fifteen does, is accepted.
    few.chars = {{"65", "A"}, {"66", "B"}, {"67", "C"}, {"68", "D"}, {"69", "E"}, {"70", "F"},
                 {"71", "G"}, {"72", "H"}, {"73", "I"}, {"74", "J"}, {"75", "K"}}; // 3 + 11 = 14 keys
    TableSpec fifteen = few;
    fifteen.chars.append(qMakePair(QStringLiteral("76"), QStringLiteral("L")));
    // Each variant below breaks one thing in an otherwise valid table: the section marker, a
    // required key, the syntax, or the type of divr.
    QByteArray noMarker = tableText(decoderTable()).replace("/*character*/", "/*characters*/");
    QByteArray noDivr = tableText(decoderTable()).replace("divr =", "other =");
    QByteArray noName = tableText(decoderTable()).replace("name =", "nom =");
    QByteArray noMask = tableText(decoderTable()).replace("mask =", "masque =");
    // Dropping the semicolon must give a syntax error whose reason names a line.
    QByteArray badSyntax = tableText(decoderTable()).replace("  65 = \"A\";", "  65 = \"A\"");
    QByteArray divrString =
        tableText(decoderTable())
            .replace(QByteArray("divr = {") + decoderTable().divr.toUtf8() + "}", "divr = none");
    TableSpec bigShift = decoderTable();
    bigShift.shon = 257;
    TableSpec negShift = decoderTable();
    negShift.extraTop = QStringLiteral("shon = -4;\n");
    const Case cases[] = {
        {"FourteenKeys", tableText(few), "14 keys"},
        {"NoMarker", noMarker, "marker"},
        {"NoDivr", noDivr, "\"divr\" is missing"},
        {"NoName", noName, "\"name\" is missing"},
        {"NoMask", noMask, "\"mask\" is missing"},
        {"SyntaxError", badSyntax, "line "},
        {"DivrNotDictionary", divrString, "not a dictionary"},
        {"ShonAbove256", tableText(bigShift), "between 0 and 256"},
        {"NegativeShon", tableText(negShift), "between 0 and 256"},
        {"Empty", QByteArray(), ""},
        {"Binary", QByteArray("\xff\xfe\x00\xd8\x41", 5), ""},
    };
    // Each bad table is tried on a console already holding a good table named "before" and a
    // decoded "Hi"; a refusal must leave the name, display, both tables and default path exactly
    // as they were.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Console c;
        TableSpec good = decoderTable();
        good.name = QStringLiteral("before");
        ASSERT_TRUE(c.load(good, QStringLiteral("good.code")));
        c.core.nextChar(QByteArray("Hi"), false);
        const QString textBefore = c.sink.text();
        const CodeTable before = c.core.table();
        const QString path = writeTable(c.dir, QStringLiteral("bad.code"), k.text);
        QString why;
        EXPECT_FALSE(c.core.faitTable(path, &why));
        EXPECT_FALSE(why.isEmpty());
        EXPECT_TRUE(why.contains(QLatin1String(k.reason))) << why.toStdString();
        EXPECT_EQ(c.core.nameCode(), QStringLiteral("before"));
        EXPECT_EQ(c.sink.name, QStringLiteral("before"));
        EXPECT_EQ(c.sink.text(), textBefore);
        EXPECT_EQ(c.core.table().tableCd, before.tableCd);
        EXPECT_EQ(c.core.table().tmpArray, before.tmpArray);
        // The default table path still names the last accepted file, not the refused one.
        EXPECT_EQ(c.core.defoCode(), c.dir.filePath(QStringLiteral("good.code")));
    }
    Console c;
    EXPECT_TRUE(c.core.faitTable(writeTable(c.dir, QStringLiteral("15.code"), tableText(fifteen))));
    QString why;
    // A file that does not exist is refused with a reason that names it.
    EXPECT_FALSE(c.core.faitTable(c.dir.filePath(QStringLiteral("absent.code")), &why));
    EXPECT_TRUE(why.contains(QLatin1String("absent.code"))) << why.toStdString();
}

TEST(CodeTable, KeysOutsideTheTableAreSkippedAndNamed) {
    Console c;
    TableSpec s = decoderTable();
    // 512, -1 and 70000 fall outside the table; they are skipped rather than refusing the load.
    s.chars = {{"512", "X"}, {"-1", "Y"}, {"70000", "Z"}};
    ASSERT_TRUE(c.load(s));
    const QStringList skipped = c.core.lastSkippedLines();
    // All three keys are reported, in file order, each naming its key.
    ASSERT_EQ(skipped.size(), 3);
    EXPECT_TRUE(skipped[0].contains(QLatin1String("key 512"))) << skipped[0].toStdString();
    EXPECT_TRUE(skipped[1].contains(QLatin1String("key -1")));
    EXPECT_FALSE(c.core.table().tmpArray.contains(QStringLiteral("512")));
}

TEST(CodeTable, TableView) {
    Console c;
    TableSpec s;
    s.identity = false;
    s.name = QStringLiteral("Big");
    // 130 entries, 0x100 to 0x181, each mapped to the character with the same number, so every
    // shown character is printable.
    for (int i = 0; i < 130; ++i)
        s.chars.append(qMakePair(QString::number(0x100 + i), QString(QChar(char16_t(0x100 + i)))));
    s.chars.append(qMakePair(QStringLiteral("7"), QStringLiteral("07"))); // control codes are not shown
    ASSERT_TRUE(c.load(s));
    // The load itself writes to the sink, so it is cleared to leave only the table view.
    c.sink.clear();
    c.core.voirTable();
    const QString v = c.sink.text();
    ASSERT_TRUE(v.startsWith(QStringLiteral("\nBig\n")));
    // The header "\nBig\n" is five characters long, so the rows start at offset 5.
    const QStringList lines = v.mid(5).split(QLatin1Char('\r'));
    // 130 characters give rows of 64, 64 and 2, each ending in CR, followed by one more CR;
    // splitting on CR gives 5 parts, the last two empty.
    ASSERT_EQ(lines.size(), 5); // 64 CR 64 CR 2 CR CR
    EXPECT_EQ(lines[0].size(), 64);
    EXPECT_EQ(lines[1].size(), 64);
    EXPECT_EQ(lines[2].size(), 2);
    EXPECT_TRUE(lines[3].isEmpty() && lines[4].isEmpty());
    // Every piece of the table view is plain text, never a styled run.
    for (const auto& p : c.sink.pieces)
        EXPECT_TRUE(p.plain);
}

// ---------------------------------------------------------------- decoder

TEST(Decoder, Cases) {
    struct Case {
        const char* name;
        QByteArray frames;
        QList<QPair<QString, int>> runs;
        int bells = 0;
    };
    // Worked cases for the decoder table: an apostrophe or quote after a backspace becomes a
    // combining accent whose code depends on whether the letter was small or capital; a blank
    // frame cancels the backspace, and any other character after one is dropped. 26 marks the next
    // character for style 3, and a control code closes a styled run. 7 stays in the text and rings
    // once, codes 0x7F, 1 and 27 are not shown, and bit 7 is cleared, so 0x80|'c' shows 'c'. Forty
    // plain characters split into runs of 31 and 9.
    const Case cases[] = {
        {"AccentAfterSmall", QByteArray("e\b'"), {{QStringLiteral("e\u030D"), 0}}},
        {"AccentAfterCapital", QByteArray("E\b'"), {{QStringLiteral("E\u0301"), 0}}},
        {"QuoteAfterCapital", QByteArray("A\b\""), {{QStringLiteral("A\u0308"), 0}}},
        {"BlankCancelsBackspace", bytes({'e', 8, 0, '\''}), {{QStringLiteral("e'"), 0}}},
        {"BackspaceDropsNonAccent", QByteArray("e\bxy"), {{QStringLiteral("ey"), 0}}},
        {"UnderlineRun",
         bytes({26, 'A', 26, 'B', 'C'}),
         {{QStringLiteral("AB"), 3}, {QStringLiteral("C"), 0}}},
        {"UnderlineAfterText",
         bytes({'x', 26, 'A', 'y'}),
         {{QStringLiteral("x"), 0}, {QStringLiteral("A"), 3}, {QStringLiteral("y"), 0}}},
        {"ControlEndsStyledRun",
         bytes({26, 'A', 13, 'b'}),
         {{QStringLiteral("A"), 3}, {QStringLiteral("\rb"), 0}}},
        {"BellKeptAndRung", bytes({'a', 7, 'b'}), {{QStringLiteral("a\ab"), 0}}, 1},
        {"DroppedControls", bytes({'a', 0x7F, 1, 27, 'b', 0x80 | 'c'}), {{QStringLiteral("abc"), 0}}},
        {"Run31Then9", QByteArray(40, 'x'), {{QString(31, u'x'), 0}, {QString(9, u'x'), 0}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Console c;
        ASSERT_TRUE(c.load(decoderTable()));
        // The sink is cleared after loading so only this decoding is compared.
        c.sink.clear();
        c.core.nextChar(k.frames, false);
        EXPECT_EQ(c.runs(), k.runs);
        EXPECT_EQ(c.bells, k.bells);
        // The capture keeps every frame exactly as received, dropped controls and shift frames
        // included.
        EXPECT_EQ(c.core.brut(), k.frames);
    }
}

// The bell belongs to frames coming from the reader: showing, re-reading or saving the capture again is
// silent.
TEST(Decoder, OnlyFramesFromTheReaderRingTheBell) {
    Console c;
    ASSERT_TRUE(c.load(decoderTable()));
    // Two bell frames from the reader ring twice.
    c.core.nextChar(QByteArray("a\ab\a"), false);
    EXPECT_EQ(c.bells, 2);
    // Switching the display mode, rendering files, reloading the table and both kinds of re-read
    // all decode the capture again, and none of them may ring.
    c.core.hexade(true);
    c.core.hexade(false);
    c.core.faitText();
    c.core.faitRTF({QStringLiteral("M"), 13});
    ASSERT_TRUE(c.load(decoderTable(), QStringLiteral("again.code")));
    c.core.relire(QByteArray("\a"), false);
    c.core.relire(QByteArray("\a\a"), true);
    EXPECT_EQ(c.bells, 2);
    // relire with true replaces the capture, so only its two frames remain.
    EXPECT_EQ(c.core.brut(), QByteArray("\a\a"));
    c.core.nextChar(QByteArray("\a"), false);
    EXPECT_EQ(c.bells, 3) << "the next frame from the reader rings again";
}

TEST(Decoder, PendingMarkLengthensRunTo46) {
    Console c;
    ASSERT_TRUE(c.load(decoderTable()));
    c.sink.clear();
    // 30 characters, then an underline frame opens a styled run: the plain 30 go first.
    QByteArray f(30, 'x');
    f.append(char(26));
    // Each y is preceded by its own underline frame, so every y is marked.
    f.append(QByteArray(50, 'y').replace("y", "\x1ay")); // every y marked
    c.core.nextChar(f, false);
    ASSERT_GE(c.sink.pieces.size(), 3);
    // The 30 unmarked characters are sent as their own piece before the first styled run begins.
    EXPECT_EQ(c.sink.pieces[0].text.size(), 30);
    // While a mark is pending, a run may grow past the usual 31 characters but never beyond 46.
    for (const auto& p : c.sink.pieces)
        EXPECT_LE(p.text.size(), 46);
}

TEST(Decoder, ShiftFrames) {
    Console c;
    ASSERT_TRUE(c.load(shiftTable()));
    // Trace: 31 shifts to letters, so 1 reads entry 33, E; 27 shifts back, so 1 reads entry 1,
    // "1"; both shift frames show nothing.
    c.core.nextChar(bytes({31, 1, 27, 1}), false);
    EXPECT_EQ(c.sink.text(), QStringLiteral("E1"));
    EXPECT_FALSE(c.core.state().isLET);
}

TEST(Decoder, HexadecimalLines) {
    Console c;
    ASSERT_TRUE(c.load(decoderTable()));
    c.core.setHexa(true);
    QByteArray f;
    // Sixteen frames, 0x41 to 0x50, fill exactly one hexadecimal line.
    for (int b = 0x41; b <= 0x50; ++b)
        f.append(char(b));
    c.core.nextChar(f, false);
    ASSERT_EQ(c.sink.pieces.size(), 1);
    // Layout: newline, a space, eight values each followed by a space, one more space, the next
    // eight values, one more space, then the sixteen characters.
    EXPECT_EQ(c.sink.pieces[0].text,
              QStringLiteral("\n 41 42 43 44 45 46 47 48  49 4A 4B 4C 4D 4E 4F 50  ABCDEFGHIJKLMNOP"));

    c.sink.clear();
    c.core.nextChar(QByteArray("ABC"), false);
    const QString shortLine = c.sink.text();
    // A short line is padded to the full 68 characters: 1 + 1 + 9 + 15 + 1 + 24 + 1 + 3 + 13. The
    // character column therefore begins at index 52.
    EXPECT_EQ(shortLine.size(), 68);
    EXPECT_EQ(shortLine, QStringLiteral("\n 41 42 43 ") + QString(15, u' ') + QStringLiteral(" ") +
                             QString(24, u' ') + QStringLiteral(" ABC") + QString(13, u' '));

    // Test state: raw frames, no character column, even with the switch off. The board makes them: they
    // are shown as the test runs and never join the capture, nor make it unsaved; the first frames after
    // them show the capture again without them.
    c.core.setHexa(false);
    const QByteArray captured = c.core.brut();
    // The capture is marked saved so that unsaved() afterwards shows whether the test frames
    // changed it.
    c.core.markSaved();
    c.sink.clear();
    c.core.nextChar(bytes({0xC1, 0xC2, 0xC3}), true);
    // Test frames stop after the padded value columns and the following space, with no character
    // column.
    EXPECT_EQ(c.sink.text(), QStringLiteral("\n C1 C2 C3 ") + QString(15, u' ') + QStringLiteral(" ") +
                                 QString(24, u' ') + QStringLiteral(" "));
    EXPECT_EQ(c.core.brut(), captured);
    EXPECT_FALSE(c.core.unsaved());
    EXPECT_TRUE(c.core.cetest());
    // The first frame from the reader after a test ends test state and appends to the saved
    // capture, and the test frames disappear from the display.
    c.core.nextChar(QByteArray("Q"), false);
    EXPECT_EQ(c.core.brut(), captured + "Q");
    EXPECT_FALSE(c.sink.text().contains(QLatin1String("C1"))) << qPrintable(c.sink.text());
    EXPECT_TRUE(c.sink.text().endsWith(QLatin1String("Q"))) << qPrintable(c.sink.text());
    EXPECT_FALSE(c.core.cetest());

    // 20 frames: 16 and 4; then 3 more: a third line.
    c.sink.clear();
    c.core.setHexa(true);
    // Twenty frames fill one line and leave four; the next three frames open a third line instead
    // of filling the fourth.
    c.core.nextChar(QByteArray(20, 'a'), false);
    c.core.nextChar(QByteArray(3, 'b'), false);
    ASSERT_EQ(c.sink.pieces.size(), 3);
    EXPECT_TRUE(c.sink.pieces[1].text.contains(QStringLiteral(" aaaa ")));
    EXPECT_TRUE(c.sink.pieces[2].text.endsWith(QStringLiteral("bbb") + QString(13, u' ')));
    // A control code shows a full stop.
    c.sink.clear();
    c.core.nextChar(bytes({7}), false);
    // Index 52 is the first slot of the character column, where a control code shows a full stop.
    EXPECT_EQ(c.sink.text().mid(52, 1), QStringLiteral("."));
}

TEST(Decoder, HexadecimalColumnFollowsShiftButNotBlank) {
    Console c;
    TableSpec s = shiftTable();
    s.divr = QStringLiteral("LETr = 31; subs = \"~\";"); // no figures shift: FIGu is 0
    ASSERT_TRUE(c.load(s));
    c.core.setHexa(true);
    // LETr shows the unshifted entry (a control: '.') and shifts; the blank frame must not unshift.
    c.core.nextChar(bytes({31, 1, 0, 1}), false);
    EXPECT_EQ(c.sink.text().right(16), QStringLiteral(".E~E") + QString(12, u' '));
}

// ---------------------------------------------------------------- renderings and re-decoding

TEST(Rendering, FileFormsByteForByte) {
    Console c;
    TableSpec s = decoderTable();
    ASSERT_TRUE(c.load(s));
    c.core.nextChar(QByteArray("AB"), false);
    // The text file starts with the bytes FF FE, then each character as two bytes, low byte first.
    EXPECT_EQ(c.core.faitText(), bytes({0xFF, 0xFE, 0x41, 0, 0x42, 0}));

    // efface empties the capture, so each rendering below starts from new frames only.
    c.core.efface();
    c.core.nextChar(QByteArray("ABC"), false);
    EXPECT_EQ(c.core.faitHexa(), QByteArray("41,42,43\n"));
    c.core.efface();
    c.core.nextChar(QByteArray(17, char(0xC1)), false);
    QByteArray srt = c.core.faitHexa();
    // Sixteen values a line: 16 × 2 digits + 15 commas + newline is 48 bytes, and the seventeenth
    // frame adds "c1\n", giving 51. Digits are lower case and the frames are not masked.
    EXPECT_EQ(srt.size(), 51);
    EXPECT_EQ(srt.right(4), QByteArray("\nc1\n"));
    // The first option clears bit 7: 0xC1 becomes 0x41.
    EXPECT_EQ(c.core.faitHexa({true, false}).left(3), QByteArray("41,"));
    c.core.efface();
    c.core.nextChar(QByteArray(16, 'A'), false);
    // The second option puts a comma after every value, the last included: 16 × 3 + 1 is 49 bytes.
    srt = c.core.faitHexa({false, true});
    EXPECT_EQ(srt.size(), 49);
    EXPECT_TRUE(srt.endsWith(",41,\n"));

    // Binary: masked frames and two zero bytes; a reversing bit order.
    c.core.efface();
    c.core.nextChar(bytes({0xC1, 1, 0x0F, 0x80, 0x7F}), false);
    // Each frame goes through the default mask, which clears bit 7 here (0xC1 gives 0x41 and 0x80
    // gives 0), and two zero bytes follow the frames.
    EXPECT_EQ(c.core.faitBin(), bytes({0x41, 1, 0x0F, 0, 0x7F, 0, 0}));
    s.mask = 0xFF;
    s.extraTop = QStringLiteral("ordre = 76543210;\n");
    ASSERT_TRUE(c.load(s, QStringLiteral("r.code")));
    // The same capture is re-rendered with the full mask and reversed bits: 0xC1 (11000001) gives
    // 0x83, 1 gives 0x80, 0x0F gives 0xF0, 0x80 gives 0x01 and 0x7F gives 0xFE.
    EXPECT_EQ(c.core.faitBin(), bytes({0x83, 0x80, 0xF0, 0x01, 0xFE, 0, 0}));
    // A non-digit position clears its output bit.
    s.extraTop = QStringLiteral("ordre = \"x1234567\";\n");
    ASSERT_TRUE(c.load(s, QStringLiteral("x.code")));
    // Output bit 0 has no source, and bits 1 to 7 take source bits 1 to 7, which are all clear in
    // frame 0x01, so the result is 0.
    EXPECT_EQ(quint8(c.core.faitBin()[1]), 0x00);
}

TEST(Rendering, RtfReadsBackCharacterByCharacter) {
    Console c;
    TableSpec s = decoderTable();
    s.chars = {{"200", "\u00e9"}, {"201", "\u20ac"}, {"202", "{"}};
    // The full mask lets frames 200 to 202 reach their entries.
    s.mask = 0xFF;
    ASSERT_TRUE(c.load(s));
    QByteArray f =
        bytes({'a', '\\', 26, 'U', 26, 'V', 200, 13, 10, 201, 9, 202, '}', 7, 'E', 8, '\'', 13, 'z'});
    c.core.nextChar(f, false);
    const QByteArray rtf = c.core.faitRTF({QStringLiteral("Test Mono"), 13});
    QList<RtfChar> read;
    QString font;
    ASSERT_TRUE(readRtf(rtf, &read, &font)) << rtf.toStdString();
    EXPECT_EQ(font.trimmed(), QStringLiteral("Test Mono"));
    // The RTF size is in half points, so size 13 is written as \fs26.
    EXPECT_TRUE(rtf.contains("\\fs26"));
    // Both CR LF and a lone CR read back as one newline, style 3 reads back underlined and red,
    // and backspace plus apostrophe after E gives E with a combining acute accent.
    const QList<RtfChar> expected = {{u'a'},
                                     {u'\\'},
                                     {u'U', true, true},
                                     {u'V', true, true},
                                     {u'\u00e9'},
                                     {u'\n'},
                                     {u'\u20ac'},
                                     {u'\t'},
                                     {u'{'},
                                     {u'}'},
                                     {u'\a'},
                                     {u'E'},
                                     {u'\u0301'},
                                     {u'\n'},
                                     {u'z'}};
    EXPECT_EQ(read, expected);
    // Only ASCII in the file.
    for (char ch : rtf)
        EXPECT_LT(uchar(ch), 0x80);

    // The oblique style (any number outside 0..3).
    s.divr = QStringLiteral("soul = 26; colr = -2;");
    ASSERT_TRUE(c.load(s, QStringLiteral("o.code")));
    read.clear();
    ASSERT_TRUE(readRtf(c.core.faitRTF({QStringLiteral("M"), 13}), &read));
    ASSERT_GE(read.size(), 4);
    // With colr set to -2, an underlined character reads back underlined, not red, and with the
    // third flag set.
    EXPECT_EQ(read[2], (RtfChar{u'U', true, false, true}));
}

TEST(Rendering, FilesDoNotDependOnWhatTheDisplayLeft) {
    Console c;
    ASSERT_TRUE(c.load(decoderTable()));
    // The display ends inside a styled run, with a pending backspace and MAJ set.
    c.core.nextChar(bytes({'a', 26, 'B'}), false);
    c.core.nextChar(bytes({'E', 8}), false);
    const DecoderState display = c.core.state();
    const QByteArray text = c.core.faitText();
    EXPECT_EQ(text, bytes({0xFF, 0xFE, 'a', 0, 'B', 0, 'E', 0}));
    EXPECT_EQ(c.core.state(), display) << "rendering a file leaves the display's state alone";
    QList<RtfChar> read;
    ASSERT_TRUE(readRtf(c.core.faitRTF({QStringLiteral("M"), 13}), &read));
    // Three characters: a plain, B underlined and red, and E with no accent.
    ASSERT_EQ(read.size(), 3);
    EXPECT_FALSE(read[0].underline) << "the first run of the file is plain";
    EXPECT_TRUE(read[1].underline && read[1].red);
    // The same capture gives the same file, whenever it is saved.
    c.core.nextChar(QByteArray(), false);
    EXPECT_EQ(c.core.faitText(), text);
}

TEST(Rendering, TableChangeDecodesTheCaptureAgainFromTheStart) {
    Console c;
    ASSERT_TRUE(c.load(shiftTable()));
    // Letters, a word, then the tape ends still in letters.
    const QByteArray tape = bytes({31, 1, 2, 4, 27, 1, 2, 31, 1});
    c.core.nextChar(tape, false);
    EXPECT_EQ(c.sink.text(), QStringLiteral("ET 12E"));
    EXPECT_TRUE(c.core.state().isLET);
    TableSpec other = shiftTable();
    // This second definition of key 1 is the one in effect after loading, as the expected ¹ shows.
    other.chars.append(
        qMakePair(QStringLiteral("1"), QStringLiteral("\u00b9"))); // a visibly different figure 1
    ASSERT_TRUE(c.load(other, QStringLiteral("o.code")));
    // Loading a table clears the display exactly once, then decodes the whole capture from its
    // first frame with the new table.
    EXPECT_EQ(c.sink.clears, 1);
    EXPECT_EQ(c.sink.text(), QStringLiteral("ET \u00b92E"));
    EXPECT_EQ(c.core.brut(), tape);
    // The display switch re-shows the same capture.
    c.core.hexade(true);
    EXPECT_EQ(c.sink.pieces.size(), 1);
    // The nine frames show as '.' for each shift frame and the decoded characters between them,
    // padded to 16 columns.
    EXPECT_EQ(c.sink.text().right(16).left(9), QStringLiteral(".ET .\u00b92.E"));
    c.core.hexade(false);
    EXPECT_EQ(c.sink.text(), QStringLiteral("ET \u00b92E"));
    EXPECT_EQ(c.core.brut(), tape);
}

TEST(Rendering, BeforeAnyTableEverythingIsZero) {
    Console c;
    // Before any table is loaded nothing is displayed, but the frames are still captured.
    c.core.nextChar(QByteArray("AB"), false);
    EXPECT_TRUE(c.sink.text().isEmpty());
    c.core.hexade(true);
    // In hexadecimal mode the two frames show as '.' each, followed by 14 columns of padding.
    EXPECT_TRUE(c.sink.text().endsWith(QStringLiteral("..") + QString(14, u' ')));
}

TEST(Rendering, ReRead) {
    Console c;
    ASSERT_TRUE(c.load(decoderTable()));
    c.core.nextChar(bytes({26, 'A'}), false);
    // Appending with false adds to the capture but starts a new run, so "bc" is plain even though
    // the last run was styled.
    c.core.relire(QByteArray("bc"), false);
    EXPECT_EQ(c.runs(), (QList<QPair<QString, int>>{{QStringLiteral("A"), 3}, {QStringLiteral("bc"), 0}}))
        << "an appended re-read does not carry on the styled run";
    EXPECT_EQ(c.core.brut(), bytes({26, 'A', 'b', 'c'}));
    // With true the capture and display are replaced; efface then empties both.
    c.core.relire(QByteArray("xy"), true);
    EXPECT_EQ(c.sink.text(), QStringLiteral("xy"));
    EXPECT_EQ(c.core.brut(), QByteArray("xy"));
    c.core.efface();
    EXPECT_TRUE(c.core.brut().isEmpty());
    EXPECT_TRUE(c.sink.text().isEmpty());
}

// ---------------------------------------------------------------- raw capture files

TEST(CaptureFile, ReadingRule) {
    struct Case {
        const char* name;
        QByteArray text;
        QByteArray frames;
    };
    // The reading rule: comma-separated hexadecimal values with any of the three line ends, empty
    // lines adding no frame, an optional trailing comma, two commas giving a 0 frame, and upper or
    // lower case. Only the last two digits of a longer value count (1234 gives 0x34), a single
    // digit is a whole value, and a non-hexadecimal byte separates values ("4g1" gives 4 and 1).
    const Case cases[] = {
        {"OneLine", "41,42,43\n", bytes({0x41, 0x42, 0x43})},
        {"EmptyLineIsNoFrame", "41,42\n\n43", bytes({0x41, 0x42, 0x43})},
        {"CommaOption", "41,42,\n43,\n", bytes({0x41, 0x42, 0x43})},
        {"CrLf", "41\r\n42\r\n", bytes({0x41, 0x42})},
        {"CrAlone", "41,42\r43\r", bytes({0x41, 0x42, 0x43})},
        {"CommaCrLf", "41,\r\n42,\r\n", bytes({0x41, 0x42})},
        {"LeadingLineEnd", "\n\r\n41", bytes({0x41})},
        {"TwoCommasStillAZero", "41,,42", bytes({0x41, 0, 0x42})},
        {"UpperCaseAndLongValues", "C1,1234,f", bytes({0xC1, 0x34, 0x0F})},
        {"NoFinalLineFeed", "7f", bytes({0x7F})},
        {"Empty", "", QByteArray()},
        {"StrayBytes", "4g1", bytes({4, 1})},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(readRawCapture(k.text), k.frames);
    }
}

// Every raw capture the console writes, with either option and with its line ends turned into CR LF or CR
// by another system, re-reads to exactly the frames written.
TEST(CaptureFile, EveryWrittenFormReReadsToTheFramesSaved) {
    // Sizes around the 16-frame line length cover empty, partial, exact and multi-line files.
    for (int n : {0, 1, 15, 16, 17, 32, 300}) {
        QByteArray frames;
        for (int i = 0; i < n; ++i)
            frames.append(char(i * 7 + 0x80));
        for (bool seven : {false, true}) {
            for (bool comma : {false, true}) {
                for (const char* eol : {"\n", "\r\n", "\r"}) {
                    SCOPED_TRACE(QStringLiteral("n=%1 seven=%2 comma=%3 eol=%4")
                                     .arg(n)
                                     .arg(seven)
                                     .arg(comma)
                                     .arg(QByteArray(eol).toHex())
                                     .toStdString());
                    QByteArray file = writeRawCapture(frames, {seven, comma});
                    // The writer ends its lines with "\n" only, so this replacement gives each of
                    // the three line ends.
                    file.replace("\n", eol);
                    QByteArray expected = frames;
                    if (seven)
                        for (char& f : expected)
                            f = char(f & 0x7F);
                    EXPECT_EQ(readRawCapture(file), expected);
                    QByteArray checked;
                    QString why;
                    // The strict parser must accept every written form and return the same frames
                    // as the lenient reader.
                    EXPECT_TRUE(parseCaptureText(file, &checked, &why)) << why.toStdString();
                    EXPECT_EQ(checked, expected);
                }
            }
        }
    }
}

TEST(CaptureFile, BytesThatAreNotCaptureTextAreRefused) {
    struct Case {
        const char* name;
        QByteArray text;
        // Columns in the reasons are one-based: in "41,4" the lone 4 is at column 4, and in the
        // hexadecimal view line "ABC" starts at column 12.
        const char* reason; // empty: accepted
        QByteArray frames;  // when accepted
    };
    const Case cases[] = {
        {"TapeImage", bytes({0x80, 0x41, 0x0D, 0x8A, 0x00}), "byte 0x80 at line 1, column 1", {}},
        {"Letters", "41,42\nhello\n", "byte 0x68 at line 2, column 1", {}},
        {"OnlySeparators", ",\n,\r\n", "no hexadecimal frame value", {}},
        {"EmptyFileIsNoCapture", "", "", {}},
        {"BlanksAndTabsAreLayout", "41, 42\t43  44 \n", "", "ABCD"},
        {"TwoCommasStillHoldAZeroFrame", "41,,42\n", "", bytes({0x41, 0x00, 0x42})},
        // Dumps of other readers' software: a note line first, frames separated by blanks.
        {"NoteLineFirst", "#Start\n00 41\n42\n", "", bytes({0x00, 0x41, 0x42})},
        {"NotesBetweenLinesAddNothing", "41\r\n#a, b, 00\r\n42\r#\r43", "", "ABC"},
        {"NoteNotAtLineStart", "41 #x\n", "byte 0x23 at line 1, column 4", {}},
        {"OnlyNotes", "#Start\n#End\n", "no hexadecimal frame value", {}},
        {"BlanksAroundACommaAreLayout", "41 ,42 , 43\t,\n", "", "ABC"},
        // The console's own hexadecimal line: its character column is no frame.
        {"HexViewLine",
         "\n 41 42 43  ABC\n",
         "3 hexadecimal digit(s) where a frame value has two at line 2, column 12",
         {}},
        {"OneDigit", "41,4\n", "1 hexadecimal digit(s) where a frame value has two at line 1, column 4", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A refused text must leave the output unchanged, so it starts with a known value.
        QByteArray frames("untouched");
        QString why;
        const bool ok = parseCaptureText(k.text, &frames, &why);
        EXPECT_EQ(ok, *k.reason == 0);
        if (!ok) {
            EXPECT_TRUE(why.contains(QLatin1String(k.reason))) << why.toStdString();
            EXPECT_EQ(frames, QByteArray("untouched"));
        } else if (!k.text.isEmpty()) {
            EXPECT_EQ(frames.toHex(), k.frames.toHex());
        }
    }
}

// Whatever bytes a table or capture file holds, loading and decoding stay inside the table.
TEST(BadInput, ArbitraryBytesNeverCrash) {
    // A fixed seed makes every round repeat the same bytes from run to run.
    QRandomGenerator rng(20261213);
    const QByteArray good = tableText(shiftTable());
    for (int round = 0; round < 300; ++round) {
        Console c;
        ASSERT_TRUE(c.load(shiftTable()));
        QByteArray junk = good;
        // Damage a valid table in a few places, or replace it by noise.
        const int edits = 1 + int(rng.bounded(8));
        for (int e = 0; e < edits; ++e)
            junk[rng.bounded(int(junk.size()))] = char(rng.bounded(256));
        // Every fifth round replaces the whole table with random bytes.
        if (round % 5 == 0)
            for (char& ch : junk)
                ch = char(rng.bounded(256));
        // The load may succeed or fail; either way the core must keep working with whatever table
        // it then holds.
        c.core.faitTableData(junk, QStringLiteral("junk.code"));
        QByteArray frames(512, '\0');
        for (char& ch : frames)
            ch = char(rng.bounded(256));
        c.core.nextChar(frames, false);
        c.core.hexade(true);
        // Random bytes read as a raw capture are appended through relire, so the lenient reader's
        // output is decoded too.
        c.core.relire(readRawCapture(frames), false);
        // The binary rendering is always the capture plus the two trailing zero bytes, whatever
        // table is loaded.
        EXPECT_EQ(c.core.faitBin().size(), c.core.brut().size() + 2);
        c.core.faitRTF({QStringLiteral("M"), 13});
    }
}
