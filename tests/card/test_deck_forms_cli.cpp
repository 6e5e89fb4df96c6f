// zazozid-cli decode with the deck forms of other tools, the output form taken from the file name, and
// punched columns the table does not define.
#include "card_test_util.h"
#include "cli_run.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

using namespace cardtest;

namespace {

using CliRun = testsupport::CliTextRun;
using testsupport::readAll;

const testsupport::TextCli cli{QStringLiteral(ZAZOZID_CLI)};

class DeckFormsCli : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

// A real job punched from its text, kept in every form, reads back as the same text; the forms follow
// the output file's extension, in any case.
TEST_F(DeckFormsCli, RealJobThroughEveryFormByExtension) {
    const QString job = writeFile(dir, QStringLiteral("laplace.txt"),
                                  readAll(QStringLiteral(CARD_TEST_DATA "/laplace.job")).toUpper());
    const QByteArray ascii = asAsciiDeck(readAll(job));

    const CliRun toCbn = cli({QStringLiteral("decode"), job, QStringLiteral("-o"), path("deck.CBN")});
    ASSERT_EQ(toCbn.status, 0) << toCbn.err.toStdString();
    const QByteArray cbn = readAll(path("deck.CBN"));
    ASSERT_EQ(cbn.size(), ascii.count('\n') * 160);
    EXPECT_EQ(quint8(cbn[0]) & 0x80, 0x80);

    const CliRun toBrt =
        cli({QStringLiteral("decode"), path("deck.CBN"), QStringLiteral("-o"), path("deck.brt")});
    ASSERT_EQ(toBrt.status, 0) << toBrt.err.toStdString();
    EXPECT_EQ(readAll(path("deck.brt")).size(), cbn.size() * 2);
    const CliRun backCbn =
        cli({QStringLiteral("decode"), QStringLiteral("--to"), QStringLiteral("cbn"), path("deck.brt")});
    EXPECT_EQ(backCbn.out, cbn);

    const CliRun toAsc = cli({QStringLiteral("decode"), QStringLiteral("--from"), QStringLiteral("cbn"),
                              path("deck.CBN"), QStringLiteral("-o"), path("deck.asc")});
    ASSERT_EQ(toAsc.status, 0) << toAsc.err.toStdString();
    EXPECT_EQ(readAll(path("deck.asc")), ascii);
    EXPECT_TRUE(toAsc.err.isEmpty()) << toAsc.err.toStdString();

    // an ASCII deck read as text gives the same column binary again, from standard input too
    const CliRun again =
        cli({QStringLiteral("decode"), QStringLiteral("--from=text"), QStringLiteral("--to=cbn")},
            readAll(path("deck.asc")));
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, cbn);

    // -o with a known extension and no --to writes that form; an unknown extension keeps the default
    ASSERT_EQ(
        cli({QStringLiteral("decode"), path("deck.brt"), QStringLiteral("-o"), path("deck.Hex")}).status, 0);
    EXPECT_TRUE(readAll(path("deck.Hex")).startsWith("508 ")); // $ of the first card: rows 11, 8, 3
    ASSERT_EQ(
        cli({QStringLiteral("decode"), path("deck.brt"), QStringLiteral("-o"), path("deck.out")}).status, 0);
    EXPECT_TRUE(readAll(path("deck.out")).startsWith("$JOB "));
}

TEST_F(DeckFormsCli, ContradictionBetweenToAndExtensionNeedsForce) {
    const QString deck = QStringLiteral(CARD_TEST_RESOURCES "/samples/hello.brt");
    const CliRun refused = cli({QStringLiteral("decode"), QStringLiteral("--to"), QStringLiteral("brt"),
                                QStringLiteral("-o"), path("deck.cbn"), deck});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(QLatin1String("--to brt")) && refused.err.contains(QLatin1String("cbn")))
        << refused.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("deck.cbn")));

    const CliRun forced = cli({QStringLiteral("decode"), QStringLiteral("--to"), QStringLiteral("brt"),
                               QStringLiteral("--force"), QStringLiteral("-o"), path("deck.cbn"), deck});
    EXPECT_EQ(forced.status, 0) << forced.err.toStdString();
    EXPECT_EQ(readAll(path("deck.cbn")), readAll(deck));
    // an agreeing --to is fine; .txt takes either text form (UTF-8 by default, the UTF-16 file with --to
    // text) but no other
    EXPECT_EQ(
        cli({QStringLiteral("decode"), QStringLiteral("--to=cbn"), QStringLiteral("-o"), path("a.cbn"), deck})
            .status,
        0);
    EXPECT_EQ(cli({QStringLiteral("decode"), QStringLiteral("-o"), path("a.txt"), deck}).status, 0);
    EXPECT_FALSE(readAll(path("a.txt")).startsWith("\xFF\xFE"));
    EXPECT_EQ(cli({QStringLiteral("decode"), QStringLiteral("--to=text"), QStringLiteral("-o"), path("b.txt"),
                   deck})
                  .status,
              0);
    EXPECT_TRUE(readAll(path("b.txt")).startsWith("\xFF\xFE"));
    EXPECT_EQ(
        cli({QStringLiteral("decode"), QStringLiteral("--to=hex"), QStringLiteral("-o"), path("c.txt"), deck})
            .status,
        1);
}

struct InputFault {
    const char* name;
    QStringList extra;
    const char* file;
    QByteArray content;
    const char* message;
};

TEST_F(DeckFormsCli, RefusedInputsNameWhereAndWriteNothing) {
    QByteArray cbn(160, char(0x40));
    cbn[0] = char(0xC0);
    QByteArray badParity = cbn + cbn;
    badParity[160 + 9] = 0;
    const QList<InputFault> faults{
        {"cbnParity", {}, "bad.cbn", badParity, "card 2, column 5: parity error in the second byte"},
        {"cbnShort",
         {QStringLiteral("--from"), QStringLiteral("cbn")},
         "short.brt",
         cbn.left(100),
         "card 1, column 51: the file ends inside the card"},
        {"textLowerCase",
         {},
         "job.txt",
         "$JOB\n  Prime\n",
         "line 2, column 4: 'r' (U+0072) cannot be punched"},
        {"textTooLong",
         {QStringLiteral("--from=text")},
         "long.dat",
         QByteArray(81, 'X'),
         "line 1, column 81: longer than"},
    };
    for (const InputFault& f : faults) {
        const QString in = writeFile(dir, QString::fromLatin1(f.file), f.content);
        const CliRun r = cli(QStringList{QStringLiteral("decode")} + f.extra +
                             QStringList{QStringLiteral("-o"), path("out.brt"), in});
        EXPECT_EQ(r.status, 2) << f.name;
        EXPECT_TRUE(
            r.err.contains(QString::fromLatin1(f.file) + QStringLiteral(": ") + QLatin1String(f.message)))
            << f.name << ": " << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(path("out.brt"))) << f.name;
    }
    const CliRun badFrom = cli({QStringLiteral("decode"), QStringLiteral("--from=ebcdic"), path("job.txt")});
    EXPECT_EQ(badFrom.status, 1);
}

TEST_F(DeckFormsCli, UnknownPunchesAreCountedAndMarkedOnRequest) {
    // column 2 laced (all twelve rows), column 4 rows 4-7: neither is an 029 character
    QByteArray brt = "802,fff,000,0f0,802" + QByteArray(",000").repeated(15) + "\n";
    brt += (QByteArray("000") + QByteArray(",000").repeated(19) + "\n").repeated(3);
    const QString deck = writeFile(dir, QStringLiteral("lace.brt"), brt);

    const CliRun plain = cli({QStringLiteral("decode"), deck});
    EXPECT_EQ(plain.status, 0);
    EXPECT_TRUE(plain.out.startsWith("A   A ")) << plain.out.toStdString();
    EXPECT_TRUE(plain.err.contains(QLatin1String("lace.brt: warning: 2 punched column(s)")))
        << plain.err.toStdString();

    const CliRun marked = cli({QStringLiteral("decode"), QStringLiteral("--mark-unknown"), deck});
    EXPECT_EQ(marked.status, 0);
    EXPECT_TRUE(marked.out.startsWith("A\xC2\xA4 \xC2\xA4"
                                      "A "))
        << marked.out.toStdString();
    EXPECT_TRUE(marked.err.contains(QLatin1String("warning: 2 punched column(s)")));
}

} // namespace

namespace {

// Pictures: the PNG has the card's holes where the deck has them; the SVG carries the printed characters.
TEST_F(DeckFormsCli, RenderDrawsHolesAndPrintedCharacters) {
    const QString deck = QStringLiteral(CARD_TEST_RESOURCES "/samples/hello.brt");
    const CliRun png = cli({QStringLiteral("render"), deck, QStringLiteral("--cards"), QStringLiteral("2-3"),
                            QStringLiteral("-o"), path("cards.PNG")});
    ASSERT_EQ(png.status, 0) << png.err.toStdString();
    const QImage image(path("cards.PNG"));
    ASSERT_FALSE(image.isNull());
    const double k = 1.6; // pixels per hundredth of an inch
    EXPECT_EQ(image.width(), qRound((737.5 + 30) * k));
    EXPECT_EQ(image.height(), qRound((2 * 325 + 20 + 30) * k));
    // card 2 begins "THE": T is rows 0 and 3 (from the top: row indices 2 and 5)
    auto pixel = [&](int column, int rowIndex) {
        return QColor(
            image.pixel(qRound((15 + 25.1 + column * 8.7) * k), qRound((15 + 25 + rowIndex * 25) * k)));
    };
    EXPECT_LT(pixel(0, 2).lightness(), 80);
    EXPECT_LT(pixel(0, 5).lightness(), 80);
    EXPECT_GT(pixel(0, 0).lightness(), 110); // row 12 of T: card stock
    EXPECT_GT(pixel(0, 3).lightness(), 110); // row 1: stock with its printed digit

    const CliRun svg = cli({QStringLiteral("render"), deck, QStringLiteral("-o"), path("cards.svg")});
    ASSERT_EQ(svg.status, 0) << svg.err.toStdString();
    const QByteArray text = readAll(path("cards.svg"));
    EXPECT_TRUE(text.contains("<svg"));
    EXPECT_TRUE(text.contains(">card 5<")) << "every card of the deck (5) numbered";
    EXPECT_FALSE(text.contains(">card 6<"));

    struct Bad {
        const char* name;
        QStringList args;
        int code;
    };
    const QList<Bad> bad{
        {"noOutput", {QStringLiteral("render"), deck}, 1},
        {"notAPicture", {QStringLiteral("render"), deck, QStringLiteral("-o"), path("x.pdf")}, 1},
        {"badRange",
         {QStringLiteral("render"), deck, QStringLiteral("--cards=3-2"), QStringLiteral("-o"), path("x.png")},
         1},
        {"beyondDeck",
         {QStringLiteral("render"), deck, QStringLiteral("--cards=9"), QStringLiteral("-o"), path("x.png")},
         2},
    };
    for (const Bad& b : bad) {
        EXPECT_EQ(cli(b.args).status, b.code) << b.name;
        EXPECT_FALSE(QFile::exists(path("x.png"))) << b.name;
    }
}

// render is drawn by a program of its own: it gets the companion's standard input, and a companion
// installed without it says what is missing instead of drawing nothing.
TEST_F(DeckFormsCli, RenderIsHandedToTheDrawingProgram) {
    const QString deck = QStringLiteral(CARD_TEST_RESOURCES "/samples/hello.brt");
    const CliRun piped =
        cli({QStringLiteral("render"), QStringLiteral("-"), QStringLiteral("-o"), path("piped.svg")},
            readAll(deck));
    ASSERT_EQ(piped.status, 0) << piped.err.toStdString();
    EXPECT_TRUE(readAll(path("piped.svg")).contains(">card 5<"));

    const QString alone = path("zazozid-cli");
    ASSERT_TRUE(QFile::copy(QStringLiteral(ZAZOZID_CLI), alone));
    const CliRun r =
        testsupport::TextCli(alone)({QStringLiteral("render"), deck, QStringLiteral("-o"), path("x.png")});
    EXPECT_EQ(r.status, 4);
    EXPECT_TRUE(
        r.err.contains(QStringLiteral("zazozid-cli: the drawing program zazozid-cli-render is missing")))
        << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(path("x.png")));
}

} // namespace
