// zazozid-cli decode and table, run as a program on small decks and tables.
#include "card_test_util.h"
#include "cli_run.h"
#include "test_files.h"
#include "console_core.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace cardtest;

namespace {

using CliRun = testsupport::CliTextRun;
using testsupport::readAll;

// The command is run as cli(arguments) or cli(arguments, standard input bytes). Each result gives
// the exit status and the captured out and err bytes that the tests check.
const testsupport::TextCli cli{QStringLiteral(ZAZOZID_CLI)};

// The shipped sample deck, a raw capture, used as input by most tests.
const QString kSample = QStringLiteral(CARD_TEST_RESOURCES "/samples/hello.brt");

class CliTest : public ::testing::Test {
protected:
    // Each test gets its own temporary directory for tables and outputs. QTemporaryDir removes it
    // when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(CliTest, DecodesADeckFromFileOrStandardInput) {
    const CliRun fromFile = cli({QStringLiteral("decode"), kSample});
    ASSERT_EQ(fromFile.status, 0) << fromFile.err.toStdString();
    // The sample decodes to five lines of 80 columns. Because the output ends with a line feed,
    // the split gives six parts, the last one empty.
    const QList<QByteArray> lines = fromFile.out.split('\n');
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[1],
              QByteArray("THE QUICK BROWN FOX JUMPS OVER THE LAZY DOG 0123456789").leftJustified(80));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(lines[i].size(), 80);

    // With no file named, decode reads standard input and must write the same bytes as from the
    // file.
    const CliRun fromStdin = cli({QStringLiteral("decode")}, readAll(kSample));
    EXPECT_EQ(fromStdin.status, 0);
    EXPECT_EQ(fromStdin.out, fromFile.out);
    // "-" stands for standard input among the files. The files are decoded in the order given and
    // appended, so the sample read twice gives its output twice.
    const CliRun dash = cli({QStringLiteral("decode"), QStringLiteral("-"), kSample}, readAll(kSample));
    EXPECT_EQ(dash.out, fromFile.out + fromFile.out); // add mode, in order
}

// The console's own text and hexadecimal renderings of the sample are the references for the
// command's text and hex forms.
TEST_F(CliTest, OutputFormsMatchTheConsole) {
    card::ConsoleCore core;
    ASSERT_TRUE(core.tableCodage(QStringLiteral(CARD_TEST_RESOURCES "/IBM029.code")));
    // false is add mode, which here adds the sample onto an empty deck.
    ASSERT_TRUE(core.relire(readAll(kSample), false));
    const QString text = core.montrer();
    core.metLhexa(true);
    const QString hex = core.montrer();

    const CliRun brt =
        cli({QStringLiteral("decode"), QStringLiteral("--to"), QStringLiteral("brt"), kSample});
    // The brt form writes the raw capture back byte for byte.
    EXPECT_EQ(brt.out, readAll(kSample));
    const CliRun h = cli({QStringLiteral("decode"), QStringLiteral("--to=hex"), kSample});
    EXPECT_EQ(h.out, hex.toUtf8());
    // With -o, output goes to the file and standard output stays empty.
    const QString outFile = dir.filePath(QStringLiteral("deck.txt"));
    const CliRun t = cli({QStringLiteral("decode"), QStringLiteral("--to"), QStringLiteral("text"),
                          QStringLiteral("-o"), outFile, kSample});
    EXPECT_EQ(t.status, 0);
    EXPECT_TRUE(t.out.isEmpty());
    // The text form is written as UTF-16 little-endian, behind the byte-order mark FF FE. The
    // rest, read two bytes per code unit, must equal the console's text.
    const QByteArray utf16 = readAll(outFile);
    ASSERT_GE(utf16.size(), 2);
    EXPECT_EQ(utf16.left(2), QByteArray("\xFF\xFE", 2));
    EXPECT_EQ(
        QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16.constData() + 2), (utf16.size() - 2) / 2),
        text);
}

TEST_F(CliTest, TableByNameOrFile) {
    // --table takes the name of a shipped table as well as a path.
    const CliRun ebcdic =
        cli({QStringLiteral("decode"), QStringLiteral("--table"), QStringLiteral("EBCDIC.code"), kSample});
    EXPECT_EQ(ebcdic.status, 0);
    EXPECT_TRUE(ebcdic.out.startsWith("ZAZOZID SAMPLE DECK"));
    EXPECT_TRUE(ebcdic.out.contains("\xC2\xA2 \xC2\xAC")); // the cent and not signs themselves

    // Nineteen synthetic entries, the display name, and 12,1 as "a" give a table of 21 keys,
    // enough to load. Any sample column punched 12,1 then decodes as "a".
    auto e = syntheticEntries(19);
    e.append({QStringLiteral("12,1"), QStringLiteral("a")});
    const QString own = writeFile(dir, QStringLiteral("own.code"), tableText(QStringLiteral("Own"), e));
    const CliRun r = cli({QStringLiteral("decode"), QStringLiteral("--table=") + own, kSample});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains("a")) << r.out.left(90).toStdString();

    // The table command prints the display name, then one line of the table's texts. So the output
    // holds exactly two line feeds.
    const CliRun shown = cli({QStringLiteral("table"), own});
    EXPECT_EQ(shown.status, 0);
    EXPECT_TRUE(shown.out.startsWith("Own\n!\"#$"));
    EXPECT_EQ(shown.out.count('\n'), 2);
}

// One failing command line: its arguments, the exit status it must end with, and text that its
// standard error must contain.
struct Failure {
    const char* name;
    QStringList args;
    int code;
    const char* message; // expected in standard error
};

// In these cases, bad usage exits with 1, an unreadable deck or table with 2, and an unwritable
// output with 4. None may write to standard output, and none may create the -o file.
TEST_F(CliTest, FailuresExitWithTheirStatusAndWriteNothing) {
    const QString out = dir.filePath(QStringLiteral("out.txt"));
    // 100 bytes of '0' are refused as too short before any words are formed.
    const QString shortDeck = writeFile(dir, QStringLiteral("short.brt"), QByteArray(100, '0'));
    // Fifty lines of "001" are 200 bytes but only 50 words, fewer than the 80 columns of one card.
    QByteArray twenty;
    for (int i = 0; i < 50; ++i)
        twenty += "001\n";
    const QString partial = writeFile(dir, QStringLiteral("partial.brt"), twenty);
    // The display name counts as a key, so 18 entries make the 19 keys that the error reports.
    // That is one fewer than the smallest table the loader accepts.
    const QString nineteen =
        writeFile(dir, QStringLiteral("19.code"), tableText(QStringLiteral("S"), syntheticEntries(18)));
    const QString missing = dir.filePath(QStringLiteral("missing.brt"));
    // Eighty one-digit words in 159 bytes: a whole card, in a file too short to be a capture.
    QByteArray tight;
    for (int i = 0; i < 80; ++i)
        tight += i == 0 ? "0" : ",0";
    const QString tightDeck = writeFile(dir, QStringLiteral("tight.brt"), tight);
    const QList<Failure> cases{
        {"missingDeck", {QStringLiteral("decode"), QStringLiteral("-o"), out, missing}, 2, "no such file"},
        {"shortDeck", {QStringLiteral("decode"), QStringLiteral("-o"), out, shortDeck}, 2, "too short"},
        {"noWholeCard", {QStringLiteral("decode"), QStringLiteral("-o"), out, partial}, 2, "no whole card"},
        {"tooShortForItsCard",
         {QStringLiteral("decode"), QStringLiteral("-o"), out, tightDeck},
         2,
         "only 159 bytes"},
        // The UTF-16 text file begins with its byte-order mark: not even that reaches standard output.
        {"noWholeCardAsText",
         {QStringLiteral("decode"), QStringLiteral("--to"), QStringLiteral("text"), partial},
         2,
         "no whole card"},
        {"tooShortAsText",
         {QStringLiteral("decode"), QStringLiteral("--to"), QStringLiteral("text"), tightDeck},
         2,
         "only 159 bytes"},
        {"refusedTable",
         {QStringLiteral("decode"), QStringLiteral("--table"), nineteen, QStringLiteral("-o"), out, kSample},
         2,
         "holds 19 keys"},
        {"unknownOption",
         {QStringLiteral("decode"), QStringLiteral("--colour"), kSample},
         1,
         "unknown option '--colour'"},
        {"unknownForm",
         {QStringLiteral("decode"), QStringLiteral("--to"), QStringLiteral("rtf"), kSample},
         1,
         "unknown form"},
        {"missingValue", {QStringLiteral("decode"), kSample, QStringLiteral("--table")}, 1, "needs a value"},
        {"unknownCommand", {QStringLiteral("punch")}, 1, "unknown command"},
        {"noCommand", {}, 1, "Usage:"},
        {"tableRefused", {QStringLiteral("table"), nineteen}, 2, "holds 19 keys"},
        {"tableMissing", {QStringLiteral("table"), missing}, 2, "no such file"},
        {"tableNoFile", {QStringLiteral("table")}, 1, "exactly one"},
        {"unwritableOutput",
         {QStringLiteral("decode"), QStringLiteral("-o"), dir.filePath(QStringLiteral("no/such/dir/x.txt")),
          kSample},
         4,
         "Cannot write"},
    };
    // The cases run in order against one output path. A file left there by any case fails that
    // case and every later one.
    for (const Failure& f : cases) {
        SCOPED_TRACE(f.name);
        const CliRun r = cli(f.args);
        EXPECT_EQ(r.status, f.code);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(f.message))) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        // Even with -o given, no case may create the file, so an output is only written once all
        // its decks have been read.
        EXPECT_FALSE(QFile::exists(out));
    }
    // error lines name the program and the file
    const CliRun m = cli({QStringLiteral("decode"), missing});
    // An error is one line: the program name, the file path, then the message.
    EXPECT_EQ(m.err, QStringLiteral("zazozid-cli: %1: no such file\n").arg(missing));
}

// A raw capture is read in pieces, yet a bad deck after a large one still leaves no output at all.
TEST_F(CliTest, ABadDeckAfterALargeOneLeavesNoPartialOutput) {
    // One card in capture form: 80 words of "001", with a line feed after every twentieth word and
    // commas elsewhere, making 320 bytes.
    QByteArray card;
    for (int i = 0; i < 80; ++i)
        card += (i + 1) % 20 == 0 ? "001\n" : "001,";
    QByteArray many;
    for (int i = 0; i < 5000; ++i) // 1,600,000 bytes: more than one piece
        many += card;
    // The trailing "002,003\n" is two words, not a whole card.
    const QString big = writeFile(dir, QStringLiteral("big.brt"), many + "002,003\n");
    // A line of 81 characters, which the command refuses, naming its line and column.
    const QString bad = writeFile(dir, QStringLiteral("long.txt"), QByteArray(81, 'A') + "\n");
    // In each output form, the large deck comes first. Nothing may reach standard output once the
    // second file fails.
    for (const char* form : {"utf8", "hex", "brt"}) {
        SCOPED_TRACE(form);
        const CliRun r =
            cli({QStringLiteral("decode"), QStringLiteral("--to"), QLatin1String(form), big, bad});
        EXPECT_EQ(r.status, 2);
        EXPECT_TRUE(r.out.isEmpty()) << r.out.size() << " bytes written";
        EXPECT_TRUE(r.err.contains(QStringLiteral("long.txt: line 1, column 81"))) << r.err.toStdString();
    }
    // Alone, the large deck is written whole, its tail left out and said once.
    const CliRun r = cli({QStringLiteral("decode"), QStringLiteral("--to"), QStringLiteral("brt"), big});
    ASSERT_EQ(r.status, 0);
    // The output is exactly the 5000 whole cards. The two tail words come out only as the warning,
    // whose byte count starts at 1, so the tail begins at byte 1,600,001.
    EXPECT_EQ(r.out, many);
    EXPECT_EQ(r.err, QStringLiteral("zazozid-cli: %1: warning: the last 2 columns (8 bytes from byte 1600001 "
                                    "on) are not a whole card and were left out\n")
                         .arg(big));
}

// Every deck the command writes, with its line ends as written or turned into CR LF or CR, decodes back to
// the same cards; a tail that is not a whole card is left out and said once.
TEST_F(CliTest, SavedDecksRoundTripAndPartialTailsAreReported) {
    const QString brt = dir.filePath(QStringLiteral("again.brt"));
    const CliRun save = cli({QStringLiteral("decode"), QStringLiteral("--to"), QStringLiteral("brt"),
                             QStringLiteral("-o"), brt, kSample});
    ASSERT_EQ(save.status, 0) << save.err.toStdString();
    EXPECT_EQ(readAll(brt), readAll(kSample));
    const QByteArray reference = cli({QStringLiteral("decode"), kSample}).out;
    // Line feeds, CR LF and lone CR must each decode to the same text, with no warning.
    for (const char* eol : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(eol);
        QByteArray file = readAll(brt);
        file.replace("\n", eol);
        const QString path = writeFile(dir, QStringLiteral("eol.brt"), file);
        const CliRun r = cli({QStringLiteral("decode"), path});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, reference);
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }

    // "802,804\n" adds a two-word tail of 8 bytes after the sample. The warning gives its first
    // byte counted from 1, so it is one past the sample's size.
    const QString tail = writeFile(dir, QStringLiteral("tail.brt"), readAll(kSample) + "802,804\n");
    // The sample named next must still decode whole. The dropped tail words must not become the
    // first columns of the next deck.
    const CliRun r = cli({QStringLiteral("decode"), tail, kSample});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, reference + reference) << "the next deck is not shifted";
    EXPECT_EQ(r.err.count(QStringLiteral("warning")), 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("%1: warning: the last 2 columns (8 bytes from byte %2 on)")
                                   .arg(tail)
                                   .arg(readAll(kSample).size() + 1)))
        << r.err.toStdString();
}

TEST_F(CliTest, HelpAndVersion) {
    const CliRun help = cli({QStringLiteral("decode"), QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    // The decode help must list each option and the defaults for form and output.
    for (const char* word :
         {"--table FILE", "--to FORM", "-o, --output FILE", "default: utf8", "default: standard output"})
        EXPECT_TRUE(help.out.contains(word)) << word;
    EXPECT_EQ(cli({QStringLiteral("--version")}).status, 0);
    const CliRun top = cli({QStringLiteral("--help")});
    EXPECT_TRUE(top.out.contains("decode") && top.out.contains("table"));
}

} // namespace
