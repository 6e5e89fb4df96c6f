// Tape read from pictures: the scanner model of tape_scan_model.h (the truth is what it drew) at several
// resolutions, angles, widths, faces, with curl, uneven light, blur, noise and compression; chads still
// hanging; pieces of one tape joined where they overlap; then tarvel-cli scan end to end. A hole read with
// certainty must be right whatever the picture; a hole the picture cannot tell must be listed.
#include "tape_scan.h"
#include "tape_scan_model.h"

#include "cli_run.h"
#include "test_files.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <functional>
#include <random>

#include <gtest/gtest.h>

namespace {

using tapemodel::Scanner;

// Each frame after the first four is drawn uniformly from 0 to 2^channels − 1, so a 5-channel tape
// holds values 0 to 31 and never sets bits above channel 5.
QByteArray randomTape(std::mt19937& rng, int frames, int channels) {
    QByteArray t;
    std::uniform_int_distribution<int> v(0, (1 << channels) - 1);
    for (int i = 0; i < frames; ++i)
        t.append(char(i < 4 ? 0 : v(rng))); // a little blank leader, as tapes have
    return t;
}

// Holes read with certainty and wrong; holes in doubt; doubts listed.
struct Tally {
    // Each field counts holes (bits), not frames: "wrong" counts bits read with certainty that
    // differ from the truth, "doubts" counts bits marked doubtful, and "listed" counts entries in
    // the doubt list.
    int wrong = 0, doubts = 0, listed = 0;
};
// A frame count that differs from the truth returns wrong = 1000, so every test expecting zero
// fails at once. For example, truth 0x11 read as 0x10 with doubt 0x01 gives xor 0x01, and the mask
// ~0x01 removes it: 0 wrong, 1 doubt.
Tally check(const QByteArray& truth, const tape::ScannedTape& t) {
    Tally y;
    if (t.frames.size() != truth.size()) {
        y.wrong = 1000;
        return y;
    }
    for (qsizetype i = 0; i < truth.size(); ++i) {
        const quint8 d = quint8(t.doubt[i]);
        // The ~ promotes the doubt mask to int, and & 0xFF keeps it to the frame's eight bits
        // before counting.
        y.wrong += __builtin_popcount((quint8(t.frames[i]) ^ quint8(truth[i])) & ~d & 0xFF);
        y.doubts += __builtin_popcount(d);
    }
    for (const tape::TapeDoubt& d : t.doubts)
        if (d.channel > 0) ++y.listed;
    return y;
}

// Starts from a default Scanner and applies the lambda, so each table row changes only the fields
// it names.
Scanner with(std::function<void(Scanner&)> f) {
    Scanner s;
    f(s);
    return s;
}

// Every row draws its own random tape, scans it, and must come back found, with the same channel
// count, no wrong or doubtful hole, and a measured dpi within 3% of the drawn one.
TEST(TapeScan, ScannerModelReadsRightOrListsDoubts) {
    struct Row {
        const char* name;
        Scanner scanner;
        bool reverse;
    } rows[] = {
        {"8 channels, 200 dpi", with([](Scanner&) {}), false},
        {"5 channels", with([](Scanner& s) { s.channels = 5; }), false},
        {"100 dpi", with([](Scanner& s) { s.dpi = 100; }), false},
        {"300 dpi, 4 degrees", with([](Scanner& s) {
             s.dpi = 300;
             s.angle = 4;
         }),
         false},
        {"standing", with([](Scanner& s) { s.angle = -88; }), false},
        {"other face", with([](Scanner& s) {
             s.flipped = true;
             s.angle = -2;
         }),
         false},
        {"end first, --reverse", with([](Scanner& s) { s.angle = 181; }), true},
        {"5 channels, other face, end first", with([](Scanner& s) {
             s.channels = 5;
             s.flipped = true;
             s.angle = 178;
         }),
         true},
        {"curled", with([](Scanner& s) { s.curl = 0.03; }), false},
        {"uneven light", with([](Scanner& s) { s.light = 0.35; }), false},
        {"light background", with([](Scanner& s) {
             s.background = 245;
             s.stock = 170;
         }),
         false},
        {"blur, noise, JPEG", with([](Scanner& s) {
             s.blur = 1;
             s.noise = 8;
             s.jpegQuality = 60;
             s.angle = 1.5;
         }),
         false},
    };
    // The fixed seed keeps the tapes reproducible; all rows share one generator, so adding or
    // reordering rows changes the tapes that later rows get.
    std::mt19937 rng(36);
    for (const auto& r : rows) {
        const QByteArray truth = randomTape(rng, 60, r.scanner.channels);
        tape::TapeScanOptions options;
        // Only the rows drawn end first, at angles near 180, ask the scanner to reverse.
        options.reverse = r.reverse;
        const tape::ScannedTape t = tape::scanTape(tapemodel::drawTape(truth, r.scanner), options);
        ASSERT_TRUE(t.found) << r.name;
        EXPECT_EQ(t.channels, r.scanner.channels) << r.name;
        const Tally y = check(truth, t);
        EXPECT_EQ(y.wrong, 0) << r.name;
        EXPECT_EQ(y.doubts, 0) << r.name;
        // With no doubts expected, this also requires that nothing is listed.
        EXPECT_EQ(y.listed, y.doubts) << r.name;
        // The tolerance scales with the drawn resolution: 100 dpi allows ±3, and 300 dpi allows
        // ±9.
        EXPECT_NEAR(t.dpi, r.scanner.dpi, r.scanner.dpi * 0.03) << r.name;
    }
}

TEST(TapeScan, ChadsAreDoubtsNeverWrong) {
    std::mt19937 rng(5);
    // Each share is passed as the third field of the two chads on frame 10. Every share must
    // produce no wrong hole, and every doubt must be listed.
    for (const double share : {0.3, 0.5, 0.7, 0.8}) {
        QByteArray truth = randomTape(rng, 30, 8);
        truth[10] = char(0x11); // channels 1 and 5
        Scanner s;
        s.dpi = share == 0.8 ? 135 : 200; // a grey sliver of a hole, two pixels high
        s.chads = {{10, 1, share}, {10, 5, share}};
        const tape::ScannedTape t = tape::scanTape(tapemodel::drawTape(truth, s), {});
        const Tally y = check(truth, t);
        EXPECT_EQ(y.wrong, 0) << share;
        EXPECT_EQ(y.listed, y.doubts) << share;
        // Only at 0.5 must both channels be in doubt. Other shares may be read either way with
        // certainty, as long as nothing is read wrong.
        if (share == 0.5) {
            EXPECT_EQ(quint8(t.doubt[10]), 0x11);
        }
    }
}

TEST(TapeScan, PiecesJoinedWhereTheyOverlap) {
    std::mt19937 rng(9);
    const QByteArray truth = randomTape(rng, 140, 8);
    Scanner s;
    QList<tape::ScannedTape> pieces;
    // The pieces cover frames 0–59, 45–109 and 95–139, so neighbours share 15 frames each. The
    // angle depends on the parity of the start: 0 gives −1.5, while 45 and 95 give 1.0.
    for (const auto& [from, to] : {std::pair{0, 60}, std::pair{45, 110}, std::pair{95, 140}}) {
        s.angle = from % 2 ? 1.0 : -1.5;
        pieces << tape::scanTape(tapemodel::drawTape(truth.mid(from, to - from), s), {});
    }
    tape::JoinedTape j = tape::joinPieces(pieces);
    EXPECT_EQ(j.frames, truth);
    EXPECT_TRUE(j.places.isEmpty());

    // A doubt in one piece is settled by the other's certain reading; a disagreement is listed.
    pieces[1].doubt[2] = char(0xFF);
    pieces[1].frames[2] = 0;
    // Frame 5 of piece 1 is tape frame 50. One flipped bit there disagrees with piece 0, so the
    // join marks 0x04 in doubt and lists one place. That place is named piece 2, frame 6: both are
    // counted from one.
    pieces[1].frames[5] = char(quint8(pieces[1].frames[5]) ^ 0x04);
    j = tape::joinPieces(pieces);
    EXPECT_EQ(quint8(j.frames[47]), quint8(truth[47]));
    EXPECT_EQ(quint8(j.doubt[47]), 0);
    EXPECT_EQ(quint8(j.doubt[50]), 0x04);
    ASSERT_EQ(j.places.size(), 1);
    EXPECT_EQ(j.places[0].piece, 2);
    EXPECT_EQ(j.places[0].frame, 6);

    // Pieces that share nothing are listed, never laid over each other.
    QList<tape::ScannedTape> apart = {pieces[0], pieces[2]};
    j = tape::joinPieces(apart);
    ASSERT_EQ(j.places.size(), 1);
    EXPECT_EQ(j.places[0].frame, 0);
}

testsupport::Cli tarvel() {
    return testsupport::Cli(QStringLiteral(TARVEL_CLI));
}

TEST(TapeScanCli, PiecesToCaptureWithRecordAndExitStatuses) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::mt19937 rng(21);
    const QByteArray truth = randomTape(rng, 90, 8);
    Scanner s;
    // Piece a holds frames 0–54 as PNG, and piece b holds frames 40–89 as a JPEG at 2 degrees.
    // They overlap in frames 40–54, and b's record must count 90 − 40 = 50 frames.
    const QString a = dir.filePath(QStringLiteral("a.png")), b = dir.filePath(QStringLiteral("b.jpg"));
    ASSERT_TRUE(cv::imwrite(a.toStdString(), tapemodel::drawTape(truth.left(55), s)));
    s.angle = 2;
    ASSERT_TRUE(
        cv::imwrite(b.toStdString(), tapemodel::drawTape(truth.mid(40), s), {cv::IMWRITE_JPEG_QUALITY, 90}));
    const QString out = dir.filePath(QStringLiteral("tape.ptp"));
    auto run = tarvel()({QStringLiteral("scan"), a, b, QStringLiteral("-o"), out});
    EXPECT_EQ(run.status, 0) << run.err.constData();
    EXPECT_EQ(testsupport::readAll(out), truth);
    const QJsonObject record =
        QJsonDocument::fromJson(testsupport::readAll(out + QStringLiteral(".json"))).object();
    EXPECT_EQ(record.value(QStringLiteral("doubts")).toInt(-1), 0);
    const QJsonArray images = record.value(QStringLiteral("images")).toArray();
    ASSERT_EQ(images.size(), 2);
    EXPECT_EQ(images[1].toObject().value(QStringLiteral("frames")).toInt(), 50);
    EXPECT_NEAR(images[1].toObject().value(QStringLiteral("angle")).toDouble(), 2.0, 0.3);
    // A SHA-256 digest in hex is 64 characters.
    EXPECT_EQ(images[0].toObject().value(QStringLiteral("sha256")).toString().size(), 64);

    // A chad half in a hole: listed with exit 5.
    QByteArray t2 = truth;
    // 0x80 is channel 8 alone, with the chad half over that hole. The message counts frames from
    // one, so tape frame 20 appears as "frame 21".
    t2[20] = char(0x80);
    s.angle = 0;
    s.chads = {{20, 8, 0.5}};
    const QString c = dir.filePath(QStringLiteral("c.png"));
    ASSERT_TRUE(cv::imwrite(c.toStdString(), tapemodel::drawTape(t2, s)));
    run = tarvel()({QStringLiteral("scan"), c, QStringLiteral("-o"), out});
    EXPECT_EQ(run.status, 5) << run.err.constData();
    EXPECT_TRUE(run.err.contains("c.png: frame 21, channel 8:")) << run.err.constData();

    const QString none = dir.filePath(QStringLiteral("none.png"));
    // A uniform grey picture with no tape must exit with 2 and leave no output file behind.
    ASSERT_TRUE(cv::imwrite(none.toStdString(), cv::Mat(300, 500, CV_8U, cv::Scalar(20))));
    const QString out2 = dir.filePath(QStringLiteral("none.raw"));
    run = tarvel()({QStringLiteral("scan"), none, QStringLiteral("-o"), out2});
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.err.contains("no tape found")) << run.err.constData();
    EXPECT_FALSE(QFile::exists(out2));
    // Asking for nine channels is a usage error with exit status 1.
    run = tarvel()({QStringLiteral("scan"), a, QStringLiteral("--channels"), QStringLiteral("9")});
    EXPECT_EQ(run.status, 1);
}

} // namespace

namespace {

// A scan is one more read: merged with two readers' reads, one of which dropped a frame and one changed
// another, the majority gives the tape.
TEST(TapeScanCli, ScanMergedWithReadersReads) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::mt19937 rng(77);
    const QByteArray truth = randomTape(rng, 80, 8);
    const QString picture = dir.filePath(QStringLiteral("tape.png"));
    ASSERT_TRUE(cv::imwrite(picture.toStdString(), tapemodel::drawTape(truth, Scanner())));
    const QString scanned = dir.filePath(QStringLiteral("scanned.raw"));
    auto run = tarvel()({QStringLiteral("scan"), picture, QStringLiteral("-o"), scanned});
    ASSERT_EQ(run.status, 0) << run.err.constData();
    QByteArray dropped = truth, changed = truth;
    // Read 1 lacks frame 30, and read 2 has bit 0x10 flipped at frame 50. The scanned image is the
    // third read, so at each place two of the three agree with the truth.
    dropped.remove(30, 1);
    changed[50] = char(quint8(changed[50]) ^ 0x10);
    const QString read1 = testsupport::writeFile(dir, QStringLiteral("read1.raw"), dropped);
    const QString read2 = testsupport::writeFile(dir, QStringLiteral("read2.raw"), changed);
    const QString merged = dir.filePath(QStringLiteral("merged.raw"));
    run = tarvel()({QStringLiteral("merge"), read1, scanned, read2, QStringLiteral("-o"), merged});
    EXPECT_EQ(run.status, 0) << run.err.constData();
    EXPECT_EQ(testsupport::readAll(merged), truth);
}

} // namespace
