/*
 * Tests the property-list reader in its three input forms: text (old-style) lists, strings files
 * read by parseStrings, and XML lists read by parse. They also cover encodings marked by a
 * byte-order mark, error messages with their line and column, refusal of bad encodings and of very
 * deep nesting, random and mutated input, and the lenient number reading of intValue. The helpers
 * parsed and dictOf report a failure through a non-fatal expectation but still return something,
 * so one bad case does not stop the rest of a test.
 */
#include "plist.h"

#include <gtest/gtest.h>

#include <random>

using namespace plist;

namespace {

// A failed parse records a failure showing the text, the message and its line:column, and still
// returns r.value, so the calling test goes on.
QVariant parsed(const char* text) {
    const ParseResult r = parse(QByteArray(text));
    EXPECT_TRUE(r.ok) << text << " -> " << r.error.message.toStdString() << " at " << r.error.line << ":"
                      << r.error.column;
    return r.value;
}

// asDict gives null for anything that is not a dictionary; the static empty dictionary is then
// returned, so later value() calls give invalid variants instead of dereferencing null.
const PlistDict& dictOf(const QVariant& v) {
    static const PlistDict empty;
    const PlistDict* d = asDict(v);
    EXPECT_NE(d, nullptr);
    return d ? *d : empty;
}

} // namespace

TEST(PlistRead, CodeTableShapedDictionary) {
    const char* text = "// a tape code\n"
                       "{\n"
                       "  name = \"ITA2 \\\"test\\\"\";  /* quoted with escapes */\n"
                       "  mask = 31;\n"
                       "  divr = { subs = \"?\"; FIGu = 27; LETr = 31; };\n"
                       "  CR = (8, 2,);\n"
                       "  empty = ();\n"
                       "  path = /usr/share/x-y_z.code;\n"
                       "  mask = 15;\n"
                       "/*character*/\n"
                       "  65 = \"A\";\r"
                       "  \"7\" = \"07\";\r\n"
                       "}\n";
    const QVariant v = parsed(text);
    const PlistDict& d = dictOf(v);
    // Keys come back in file order, and the duplicate "mask" keeps its first place, second.
    EXPECT_EQ(d.keys(), (QStringList{"name", "mask", "divr", "CR", "empty", "path", "65", "7"}));
    EXPECT_EQ(d.value("name").toString(), "ITA2 \"test\"");
    EXPECT_EQ(d.value("mask").toString(), "15"); // a later duplicate replaces the value in place
    EXPECT_EQ(dictOf(d.value("divr")).value("FIGu").toString(), "27");
    // Numbers in a text list are read as strings: "8", not 8.
    EXPECT_EQ(d.value("CR").toList(), (QVariantList{"8", "2"}));
    EXPECT_TRUE(d.value("empty").toList().isEmpty());
    EXPECT_EQ(d.value("path").toString(), "/usr/share/x-y_z.code");
    // A missing key gives an invalid QVariant, not an empty string.
    EXPECT_FALSE(d.value("absent").isValid());
}

// Each row's text is a whole property list holding one quoted string, and expected is the decoded
// string.
TEST(PlistRead, EscapesInQuotedStrings) {
    const struct {
        const char* name;
        const char* text;
        QString expected;
    } rows[] = {
        {"controls", "\"\\a\\b\\t\\n\\v\\f\\r\"", QString::fromUtf16(u"\a\b\t\n\v\f\r")},
        {"quotes", "\"\\\"\\'\\\\\"", "\"'\\"},
        {"unicode", "\"\\U00e9\\u20AC\"", QString::fromUtf16(u"\u00e9\u20ac")},
        {"octal", "\"\\101\\0x\"", QString::fromUtf16(u"A\u0000x", 3)},
        {"single quotes", "'it''s'", QString()}, // two strings: trailing garbage, checked below
        {"literal non-ascii", "\"é€\"", QString::fromUtf16(u"é€")},
    };
    for (const auto& row : rows) {
        const ParseResult r = parse(QByteArray(row.text));
        if (QByteArray(row.name) == "single quotes") {
            EXPECT_FALSE(r.ok);
            continue;
        }
        ASSERT_TRUE(r.ok) << row.name << ": " << r.error.message.toStdString();
        EXPECT_EQ(r.value.toString(), row.expected) << row.name;
    }
}

// Data is hex digits in either case inside angle brackets, with spaces ignored: "0a", "FF", "10"
// give three bytes.
TEST(PlistRead, DataAndStringsForms) {
    EXPECT_EQ(parsed("<0aFF 10>").toByteArray(), QByteArray("\x0a\xff\x10", 3));
    // A strings file: no braces, "key"; alone maps the key to itself.
    const ParseResult r = parseStrings("\"a\" = \"1\";\n\"b\";\n/* end */");
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(dictOf(r.value).value("b").toString(), "b");
    // parseStrings also accepts a braced dictionary.
    EXPECT_TRUE(parseStrings("{ a = 1; }").ok);
    // Input holding only a comment is an empty dictionary for parseStrings.
    const ParseResult empty = parseStrings("  // nothing\n");
    ASSERT_TRUE(empty.ok);
    EXPECT_TRUE(dictOf(empty.value).isEmpty());
    // One character-section line parsed alone reads as a one-entry dictionary.
    const QVariant line = parsed("  65 = \"A\"; // letter A");
    EXPECT_EQ(dictOf(line).keys(), QStringList{"65"});
}

// The same one-key dictionary with é, in UTF-8 after its mark and in UTF-16 of both byte orders;
// the UTF-16 arrays contain NULs, so their length of 18 is given explicitly.
TEST(PlistRead, Encodings) {
    const QString expected = QString::fromUtf16(u"é");
    const QByteArray utf8Bom("\xEF\xBB\xBF{ k = \"\xC3\xA9\"; }");
    const QByteArray le("\xFF\xFE{\0k\0=\0\"\0\xE9\0\"\0;\0}\0", 18);
    const QByteArray be("\xFE\xFF\0{\0k\0=\0\"\0\xE9\0\"\0;\0}", 18);
    for (const QByteArray& bytes : {utf8Bom, le, be}) {
        const ParseResult r = parse(bytes);
        ASSERT_TRUE(r.ok) << bytes.toHex().toStdString() << ": " << r.error.message.toStdString();
        EXPECT_EQ(dictOf(r.value).value("k").toString(), expected);
    }
}

// An XML list: entities are decoded, a key may hold commas, an integer reads as the string "5",
// <true/> as "1", and base64 data "AAE=" as the bytes 0 and 1.
TEST(PlistRead, XmlPropertyList) {
    const char* xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>affiche</key><string>Code &amp; test</string>
  <key>12,0,1</key><string>/</string>
  <key>list</key><array><integer>5</integer><true/><data>AAE=</data></array>
</dict>
</plist>)";
    const QVariant v = parsed(xml);
    const PlistDict& d = dictOf(v);
    EXPECT_EQ(d.keys(), (QStringList{"affiche", "12,0,1", "list"}));
    EXPECT_EQ(d.value("affiche").toString(), "Code & test");
    const QVariantList list = d.value("list").toList();
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].toString(), "5");
    EXPECT_EQ(list[1].toString(), "1");
    EXPECT_EQ(list[2].toByteArray(), QByteArray("\0\1", 2));

    // Refused: a key with no value, a value with no key, a mismatched closing tag, an unknown
    // element, invalid base64, and a plist element never closed.
    for (const char* bad :
         {"<plist><dict><key>a</key></dict></plist>", "<plist><dict><string>x</string></dict></plist>",
          "<plist><array><string>x</array></plist>", "<plist><bogus/></plist>",
          "<plist><data>!!</data></plist>", "<?xml version=\"1.0\"?><plist><string>a</string>"}) {
        EXPECT_FALSE(parse(QByteArray(bad)).ok) << bad;
    }
}

// Every syntax error is reported with the place where it is (or, for something left open, where it
// was opened), so a volunteer can find it in a table file.
TEST(PlistRead, SyntaxErrorsCarryLineAndColumn) {
    const struct {
        const char* name;
        QByteArray text;
        int line;
        int column;
        const char* says;
    } rows[] = {
        {"unterminated string", "{\n  a = \"abc;\n}", 2, 7, "unterminated string"},
        {"unterminated comment", "{ a = 1; /* never\nclosed", 1, 10, "unterminated comment"},
        {"unterminated dictionary", "{\n a = 1;\n", 1, 1, "unterminated dictionary"},
        {"unterminated nested dictionary", "{ d = { a = 1; \n", 1, 7, "unterminated dictionary"},
        {"unterminated array", "( 1, 2", 1, 1, "unterminated array"},
        {"missing equals", "{\n  a 1;\n}", 2, 5, "expected '='"},
        {"missing semicolon", "{\n  a = 1\n  b = 2;\n}", 3, 3, "expected ';'"},
        {"missing comma", "( 1 2 )", 1, 5, "expected ',' or ')'"},
        {"bad escape", "{ a = \"x\\qy\"; }", 1, 9, "bad escape"},
        {"bad unicode escape", "\"\\uZZ\"", 1, 2, "bad escape"},
        {"trailing garbage", "{ a = 1; }\n}", 2, 1, "after the property list"},
        {"trailing value", "abc def", 1, 5, "after the property list"},
        {"stray closing brace", "}", 1, 1, "expected a value"},
        {"dictionary as key", "{ {} = 1; }", 1, 3, "key must be a string"},
        {"odd data", "<abc>", 1, 5, "odd number"},
        {"bad data", "<zz>", 1, 2, "in data"},
        {"empty", "   ", 1, 4, "empty"},
        {"cr line ends", "{\ra = 1;\rb\r}", 4, 1, "expected '='"},
        {"crlf line ends", "{\r\na = 1;\r\nb\r\n}", 4, 1, "expected '='"},
    };
    for (const auto& row : rows) {
        const ParseResult r = parse(row.text);
        EXPECT_FALSE(r.ok) << row.name;
        EXPECT_EQ(r.error.line, row.line) << row.name;
        EXPECT_EQ(r.error.column, row.column) << row.name;
        EXPECT_TRUE(r.error.message.contains(row.says)) << row.name << ": " << r.error.message.toStdString();
    }
}

TEST(PlistRead, BadEncodingsAreRefusedWithoutPlace) {
    const struct {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"invalid utf-8", QByteArray("{ a = \"\xC3\x28\"; }")},
        {"truncated utf-8", QByteArray("\"\xE2\x82")},
        {"odd utf-16", QByteArray("\xFF\xFE{\0}", 5)},
        {"lone surrogate", QByteArray("\xFF\xFE\"\0\x00\xD8\"\0", 8)},
        {"binary plist", QByteArray("bplist00\x01\x02")},
    };
    for (const auto& row : rows) {
        const ParseResult r = parse(row.bytes);
        EXPECT_FALSE(r.ok) << row.name << " " << r.value.toString().toStdString();
        EXPECT_EQ(r.error.line, 0) << row.name;
        EXPECT_FALSE(r.error.message.isEmpty()) << row.name;
    }
    // decodeText, called directly, refuses UTF-16 with an odd byte count: here the mark plus one
    // byte.
    QString text, why;
    EXPECT_FALSE(decodeText(QByteArray("\xFF\xFE\x41", 3), &text, &why));
    EXPECT_FALSE(why.isEmpty());
}

// 100000 nested arrays must end in a "too deep" error rather than exhausting the stack; 5000
// nested XML arrays must be refused too.
TEST(PlistRead, DeepNestingIsAnErrorNotACrash) {
    const QByteArray deep = QByteArray(100000, '(') + QByteArray(100000, ')');
    const ParseResult r = parse(deep);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.message.contains("too deep"));
    const QByteArray deepXml = "<plist>" + QByteArray(5000, ' ').replace(" ", "<array>") + "</plist>";
    EXPECT_FALSE(parse(deepXml).ok);
}

// Random bytes and random mutations of a valid table: the reader must answer, never crash, and an
// error must always point inside the text.
TEST(PlistRead, RandomInputNeverCrashes) {
    // A fixed seed makes every run try the same inputs, so a failure can be reproduced.
    std::mt19937 rng(20261213);
    const QByteArray seed = "{ name = \"x\\ty\"; mask = 127; divr = { subs = \"?\"; }; CR = (13, 141);\n"
                            "/*character*/\n 65 = \"A\"; // c\n <00ff> = x; }";
    const QByteArray xmlSeed =
        "<?xml version=\"1.0\"?><plist><dict><key>a</key><array><string>x&amp;</string>"
        "<integer>1</integer><data>AAE=</data><true/></array></dict></plist>";
    const QByteArray alphabet = "{}()<>\"'\\=;,/*\n\r azAZ09_$:.-\xC3\xA9\xFF\xFE";
    // Even rounds mutate a valid text list (i % 4 == 0) or XML list (i % 4 == 2) with 1 to 6
    // edits; odd rounds build up to 63 random bytes, half of them from the alphabet.
    for (int i = 0; i < 20000; ++i) {
        QByteArray bytes;
        if (i % 2 == 0) {
            bytes = (i % 4 == 0) ? seed : xmlSeed;
            const int edits = 1 + int(rng() % 6);
            for (int e = 0; e < edits; ++e) {
                const int at = int(rng() % bytes.size());
                switch (rng() % 3) {
                case 0:
                    bytes.remove(at, 1 + int(rng() % 4));
                    break;
                case 1:
                    bytes.insert(at, alphabet.at(int(rng() % alphabet.size())));
                    break;
                default:
                    bytes[at] = char(rng() & 0xFF);
                    break;
                }
                // Refilling an emptied text keeps rng() % bytes.size() from dividing by zero on
                // the next edit.
                if (bytes.isEmpty()) bytes = "x";
            }
        } else {
            const int n = int(rng() % 64);
            for (int k = 0; k < n; ++k)
                bytes.append(rng() % 2 ? alphabet.at(int(rng() % alphabet.size())) : char(rng() & 0xFF));
        }
        const ParseResult r = parse(bytes);
        const ParseResult s = parseStrings(bytes);
        // Both readers get every input; a failure must carry a message and a line from 0 up to one
        // more than the count of \n and \r, which bounds the line count whether lines end in LF,
        // CR or CRLF.
        for (const ParseResult* p : {&r, &s}) {
            if (!p->ok) {
                ASSERT_FALSE(p->error.message.isEmpty());
                ASSERT_GE(p->error.line, 0);
                ASSERT_LE(p->error.line, bytes.count('\n') + bytes.count('\r') + 1);
            }
        }
    }
}

// intValue skips leading blanks, takes an optional sign and then decimal digits up to the first
// non-digit: "  -17abc" gives -17, "0x41" stops at x and gives 0, "- 5" has no digit after its
// sign and gives 0, and values past qint64's range are held at its maximum or minimum.
TEST(PlistIntValue, ReadsLikeTheOldTools) {
    const struct {
        const char* text;
        qint64 value;
    } rows[] = {
        {"42", 42},
        {"  -17abc", -17},
        {"+8", 8},
        {"0x41", 0},
        {"abc", 0},
        {"", 0},
        {" \t 007", 7},
        {"- 5", 0},
        {"99999999999999999999", std::numeric_limits<qint64>::max()},
        {"-99999999999999999999", std::numeric_limits<qint64>::min()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
    };
    for (const auto& row : rows)
        EXPECT_EQ(intValue(QString::fromUtf8(row.text)), row.value) << row.text;
}
