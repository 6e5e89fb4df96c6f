// Cards read from pictures: the scanner model of card_scan_model.h (the truth is what it drew) across
// resolutions, angles, quarter turns, the back, blur, noise, compression, backgrounds, stocks, printing and
// pencil, and holes half covered; then the real card scanned on both sides; then zazozid-cli scan end to end.
// A hole read with certainty must be right whatever the picture; a hole the picture cannot tell must be
// listed.
#include "card_scan.h"
#include "card_scan_model.h"

#include "cli_run.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using scanmodel::Cover;
using scanmodel::Scanner;

struct Tally {
    int wrong = 0;    // holes read with certainty and wrong
    int doubts = 0;   // holes listed as doubts
    int unlisted = 0; // doubt bits without a listed doubt, or listed doubts without a bit
    QString first;    // the first wrong hole, for the message
};

// Checks one card's reading against the card drawn.
Tally check(const card::Card& truth, const card::ImageScan& s) {
    Tally t;
    if (s.cards.size() != 1) {
        t.wrong = 1;
        t.first = QStringLiteral("%1 cards found").arg(s.cards.size());
        return t;
    }
    const card::ScannedCard& c = s.cards.first();
    for (int col = 0; col < 80; ++col)
        for (int row = 0; row < 12; ++row) {
            const quint16 bit = card::rowBit(row);
            if (c.doubt[std::size_t(col)] & bit) {
                ++t.doubts;
                continue;
            }
            if ((c.columns[std::size_t(col)] & bit) != (truth[std::size_t(col)] & bit)) {
                if (t.wrong++ == 0)
                    t.first = QStringLiteral("column %1 row %2").arg(col + 1).arg(card::rowName(row));
            }
        }
    int listed = 0;
    for (const card::HoleDoubt& d : s.doubts)
        if (d.column > 0 && d.row >= 0) ++listed;
    t.unlisted = std::abs(listed - t.doubts);
    return t;
}

// Two cards of each condition; one in the sanitizer builds, where the measuring runs several times slower.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr unsigned kCardsPerRow = 1;
#else
constexpr unsigned kCardsPerRow = 2;
#endif

struct Row {
    const char* name;
    Scanner scanner;
    bool clean; // every hole is expected certain
};

Scanner with(std::function<void(Scanner&)> f) {
    Scanner s;
    f(s);
    return s;
}

TEST(CardScan, ScannerModelReadsRightOrListsDoubts) {
    const Row rows[] = {
        {"150 dpi, square", with([](Scanner&) {}), true},
        {"100 dpi", with([](Scanner& s) { s.dpi = 100; }), true},
        {"600 dpi", with([](Scanner& s) { s.dpi = 600; }), true},
        {"300 dpi, 3 degrees", with([](Scanner& s) {
             s.dpi = 300;
             s.angle = 3;
         }),
         true},
        {"quarter turn, -2.5 degrees", with([](Scanner& s) {
             s.quarterTurns = 1;
             s.angle = -2.5;
         }),
         true},
        {"upside down", with([](Scanner& s) {
             s.quarterTurns = 2;
             s.angle = 1.2;
         }),
         true},
        {"three quarter turns, face down", with([](Scanner& s) {
             s.quarterTurns = 3;
             s.faceDown = true;
         }),
         true},
        {"face down", with([](Scanner& s) {
             s.faceDown = true;
             s.angle = -4;
         }),
         true},
        {"face down, upside down", with([](Scanner& s) {
             s.faceDown = true;
             s.quarterTurns = 2;
         }),
         true},
        {"blurred", with([](Scanner& s) {
             s.dpi = 150;
             s.blur = 1.2;
         }),
         true},
        {"blurred at 100 dpi", with([](Scanner& s) {
             s.dpi = 100;
             s.blur = 0.8;
         }),
         true},
        {"noisy", with([](Scanner& s) { s.noise = 14; }), true},
        {"JPEG quality 50", with([](Scanner& s) {
             s.jpegQuality = 50;
             s.angle = 2;
         }),
         true},
        {"grey background, manila stock", with([](Scanner& s) {
             s.background = 90;
             s.stock = 205;
         }),
         true},
        {"white background, holes light", with([](Scanner& s) {
             s.background = 250;
             s.stock = 170;
         }),
         true},
        {"printed and pencilled", with([](Scanner& s) {
             s.printed = true;
             s.pencil = true;
             s.dpi = 200;
         }),
         true},
        {"printed, 100 dpi, blurred, JPEG", with([](Scanner& s) {
             s.printed = true;
             s.dpi = 100;
             s.blur = 0.7;
             s.jpegQuality = 70;
         }),
         true},
        {"everything at once", with([](Scanner& s) {
             s.printed = true;
             s.pencil = true;
             s.dpi = 240;
             s.angle = -3;
             s.quarterTurns = 3;
             s.blur = 1;
             s.noise = 8;
             s.jpegQuality = 75;
             s.background = 40;
             s.stock = 220;
         }),
         false},
    };
    std::mt19937 rng(36);
    for (const Row& r : rows) {
        for (unsigned k = 0; k < kCardsPerRow; ++k) {
            Scanner s = r.scanner;
            s.seed = 100 * k + 7;
            const card::Card truth = scanmodel::randomCard(rng);
            const card::ImageScan scan = card::scanCards(scanmodel::drawCard(truth, s));
            const Tally t = check(truth, scan);
            EXPECT_EQ(t.wrong, 0) << r.name << ": " << t.first.toStdString();
            EXPECT_EQ(t.unlisted, 0) << r.name;
            if (r.clean) {
                EXPECT_EQ(t.doubts, 0) << r.name;
            }
            if (!scan.cards.isEmpty()) {
                const card::ScannedCard& c = scan.cards.first();
                EXPECT_TRUE(c.oriented) << r.name;
                EXPECT_EQ(c.faceDown, s.faceDown) << r.name;
                EXPECT_NEAR(c.dpi, s.dpi, s.dpi * 0.02) << r.name;
                // The direction from column 1 to 80: the card's own turn, mirrored for the back.
                double expected = s.quarterTurns * 90.0 + s.angle + (s.faceDown ? 180.0 : 0.0);
                double diff = std::fmod(c.angle - expected + 720.0 + 180.0, 360.0) - 180.0;
                EXPECT_NEAR(diff, 0.0, 0.5) << r.name << " angle " << c.angle;
            }
        }
    }
}

// A chad still hanging in a punched hole, a dark mark over part of a blank place: half covered is never
// read wrong; it is a doubt, or (when the picture still tells) right.
TEST(CardScan, HalfCoveredHolesAreDoubtsNeverWrong) {
    std::mt19937 rng(3636);
    for (const double share : {0.3, 0.5, 0.7}) {
        for (const int dpi : {100, 200, 300}) {
            card::Card truth = scanmodel::randomCard(rng);
            Scanner s;
            s.dpi = dpi;
            s.angle = 1.5;
            s.background = 10; // a mark as dark as what shows through a hole: the hardest case
            truth[9] = scanmodel::bitOf(3);
            truth[10] = 0;
            s.covers = {Cover{10, 3, share, true}, Cover{11, 5, share, false}};
            const card::ImageScan scan = card::scanCards(scanmodel::drawCard(truth, s));
            const Tally t = check(truth, scan);
            EXPECT_EQ(t.wrong, 0) << "share " << share << " at " << dpi << " dpi: " << t.first.toStdString();
            EXPECT_EQ(t.unlisted, 0);
            if (share == 0.5) {
                // Half a hole cannot be told: both places are listed.
                ASSERT_EQ(scan.cards.size(), 1);
                EXPECT_TRUE(scan.cards[0].doubt[9] & scanmodel::bitOf(3)) << dpi;
                EXPECT_TRUE(scan.cards[0].doubt[10] & scanmodel::bitOf(5)) << dpi;
            }
        }
    }
}

TEST(CardScan, PicturesWithoutACardAndWithSeveral) {
    cv::Mat empty(600, 900, CV_8U, cv::Scalar(20));
    cv::randn(empty, 20, 6);
    EXPECT_TRUE(card::scanCards(empty).cards.isEmpty());
    // A sheet too small to read, and one of another shape, are not cards.
    cv::rectangle(empty, cv::Rect(50, 50, 100, 44), cv::Scalar(230), cv::FILLED);
    cv::rectangle(empty, cv::Rect(400, 50, 400, 400), cv::Scalar(230), cv::FILLED);
    EXPECT_TRUE(card::scanCards(empty).cards.isEmpty());

    // Two cards on one flatbed, one above the other: read top first.
    std::mt19937 rng(7);
    const card::Card a = scanmodel::randomCard(rng), b = scanmodel::randomCard(rng);
    Scanner s;
    s.dpi = 120;
    s.margin = 0.3;
    const cv::Mat top = scanmodel::drawCard(a, s);
    s.angle = -2;
    cv::Mat bottom = scanmodel::drawCard(b, s);
    cv::Mat sheet(top.rows + bottom.rows, std::max(top.cols, bottom.cols), CV_8U, cv::Scalar(s.background));
    top.copyTo(sheet(cv::Rect(0, 0, top.cols, top.rows)));
    bottom.copyTo(sheet(cv::Rect(0, top.rows, bottom.cols, bottom.rows)));
    const card::ImageScan scan = card::scanCards(sheet);
    ASSERT_EQ(scan.cards.size(), 2);
    EXPECT_EQ(scan.cards[0].columns, a);
    EXPECT_EQ(scan.cards[1].columns, b);
    EXPECT_TRUE(scan.doubts.isEmpty());
}

// Front and back of one card: agreement, one side in doubt (the other decides), and a disagreement.
TEST(CardScan, SidesCompared) {
    card::ScannedCard front, back;
    front.columns[0] = back.columns[0] = 0x801;
    front.doubt[1] = 0x004;
    back.columns[1] = 0x004;
    front.columns[2] = 0x002;
    card::PairReading p = card::combineSides(front, back, 4);
    EXPECT_EQ(p.columns[0], 0x801);
    EXPECT_EQ(p.columns[1], 0x004);
    EXPECT_EQ(p.columns[2], 0);
    EXPECT_EQ(p.doubt[2], 0x002);
    ASSERT_EQ(p.doubts.size(), 1);
    EXPECT_EQ(card::describeDoubt(p.doubts[0]),
              QStringLiteral("card 4, column 3, row 1: punched on the front, blank on the back"));
    back.doubt[1] = 0x004;
    back.columns[1] = 0;
    p = card::combineSides(front, back, 1);
    EXPECT_EQ(p.doubt[1], 0x004);
    EXPECT_EQ(p.doubts.size(), 2);
}

// The real card, scanned on a museum's document scanner at 150 dpi, both sides: printed and written on,
// lying a quarter turn round. Its reading, in the EBCDIC card code, is known.
const char kRealText[] = "T160603CA20280992    FHLT12DFQ     210KF2254 DEN07   SJN10FHT12U0107296  Q3063N/";

QString scans() {
    return QStringLiteral(CARD_TEST_DATA "/scans/");
}

testsupport::Cli zazozid() {
    return testsupport::Cli(QStringLiteral(ZAZOZID_CLI));
}

TEST(CardScanCli, RealCardFromEitherSideAndBoth) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString front = scans() + QStringLiteral("example_00_0_front.png");
    const QString back = scans() + QStringLiteral("example_00_1_back.png");
    const struct {
        const char* name;
        QStringList images;
        bool pairs;
    } cases[] = {{"front", {front}, false}, {"back", {back}, false}, {"pairs", {front, back}, true}};
    for (const auto& c : cases) {
        const QString out = dir.filePath(QStringLiteral("%1.asc").arg(QLatin1String(c.name)));
        QStringList args{QStringLiteral("scan")};
        args << c.images << QStringLiteral("--table") << QStringLiteral("EBCDIC") << QStringLiteral("-o")
             << out;
        if (c.pairs) args << QStringLiteral("--pairs");
        const auto run = zazozid()(args);
        EXPECT_EQ(run.status, 0) << c.name << run.err.constData();
        EXPECT_EQ(testsupport::readAll(out), QByteArray(kRealText) + '\n') << c.name;
        const QJsonObject record =
            QJsonDocument::fromJson(testsupport::readAll(out + QStringLiteral(".json"))).object();
        EXPECT_EQ(record.value(QStringLiteral("doubts")).toInt(-1), 0) << c.name;
        const QJsonArray images = record.value(QStringLiteral("images")).toArray();
        ASSERT_EQ(images.size(), c.images.size()) << c.name;
        const QJsonObject card0 = images[0].toObject().value(QStringLiteral("cards")).toArray()[0].toObject();
        EXPECT_NEAR(card0.value(QStringLiteral("dpi")).toDouble(), 150.0, 3.0) << c.name;
        EXPECT_EQ(images[0].toObject().value(QStringLiteral("sha256")).toString().size(), 64) << c.name;
        EXPECT_EQ(record.value(QStringLiteral("derived_from")).toArray().size(), c.images.size());
    }
}

TEST(CardScanCli, DoubtsListedWithExit5AndNoCardExit2) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::mt19937 rng(11);
    card::Card truth = scanmodel::randomCard(rng);
    truth[20] = scanmodel::bitOf(0);
    Scanner s;
    s.covers = {Cover{21, 0, 0.5, true}};
    const QString doubtful = dir.filePath(QStringLiteral("doubt.png"));
    ASSERT_TRUE(cv::imwrite(doubtful.toStdString(), scanmodel::drawCard(truth, s)));
    const QString out = dir.filePath(QStringLiteral("deck.brt"));
    auto run = zazozid()({QStringLiteral("scan"), doubtful, QStringLiteral("-o"), out});
    EXPECT_EQ(run.status, 5) << run.err.constData();
    EXPECT_TRUE(run.err.contains("doubt.png: card 1, column 21, row 12:")) << run.err.constData();
    EXPECT_EQ(QJsonDocument::fromJson(testsupport::readAll(out + QStringLiteral(".json")))
                  .object()
                  .value(QStringLiteral("doubts"))
                  .toInt(),
              1);

    const QString blank = dir.filePath(QStringLiteral("blank.jpg"));
    ASSERT_TRUE(cv::imwrite(blank.toStdString(), cv::Mat(400, 600, CV_8U, cv::Scalar(30))));
    const QString out2 = dir.filePath(QStringLiteral("none.brt"));
    run = zazozid()({QStringLiteral("scan"), doubtful, blank, QStringLiteral("-o"), out2});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains("blank.jpg: no card found")) << run.err.constData();
    EXPECT_FALSE(QFile::exists(out2));

    run = zazozid()(
        {QStringLiteral("scan"), dir.filePath(QStringLiteral("deck.brt")), QStringLiteral("-o"), out2});
    EXPECT_EQ(run.status, 2) << "a deck is not a picture";
    run =
        zazozid()({QStringLiteral("scan"), doubtful, QStringLiteral("--pairs"), QStringLiteral("-o"), out2});
    EXPECT_EQ(run.status, 1) << "--pairs needs pictures two by two";
}

} // namespace

namespace {

// A scan is one more read: merged with two readers' reads of the same deck, one of which misread a
// column, the majority gives the deck.
TEST(CardScanCli, ScanMergedWithReadersReads) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::mt19937 rng(99);
    const card::Card first = scanmodel::randomCard(rng), second = scanmodel::randomCard(rng);
    Scanner s;
    s.dpi = 150;
    QStringList pictures;
    for (const card::Card* c : {&first, &second}) {
        pictures << dir.filePath(QStringLiteral("card%1.png").arg(pictures.size() + 1));
        ASSERT_TRUE(cv::imwrite(pictures.last().toStdString(), scanmodel::drawCard(*c, s)));
    }
    const QString scanned = dir.filePath(QStringLiteral("scanned.brt"));
    auto run = zazozid()(QStringList{QStringLiteral("scan")} << pictures << QStringLiteral("-o") << scanned);
    ASSERT_EQ(run.status, 0) << run.err.constData();
    QByteArray truth, misread;
    card::appendCaptureCard(truth, first);
    card::appendCaptureCard(truth, second);
    card::Card wrong = second;
    wrong[40] ^= 0x021;
    card::appendCaptureCard(misread, first);
    card::appendCaptureCard(misread, wrong);
    const QString read1 = testsupport::writeFile(dir, QStringLiteral("read1.brt"), truth);
    const QString read2 = testsupport::writeFile(dir, QStringLiteral("read2.brt"), misread);
    EXPECT_EQ(testsupport::readAll(scanned), truth);
    const QString merged = dir.filePath(QStringLiteral("merged.brt"));
    run = zazozid()({QStringLiteral("merge"), scanned, read2, read1, QStringLiteral("-o"), merged});
    EXPECT_EQ(run.status, 0) << run.err.constData();
    EXPECT_EQ(testsupport::readAll(merged), truth);
}

} // namespace
