#include "AuFond.h"
#include "bundle.h"

#include <QDir>
#include <QTemporaryDir>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>
#include <QMainWindow>
#include <QMenuBar>
#include "placement.h"
#include <gtest/gtest.h>

using namespace tvgui;

namespace {

QImage solid(int w, int h, QColor c) {
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(c);
    return img;
}

const QColor kGround(0, 128, 0), kBottom(0, 0, 255), kTop(255, 255, 0);
const QColor kBL(255, 0, 0), kBR(255, 0, 255), kTL(0, 255, 255), kTR(128, 64, 0);

BackgroundImages testImages(QSize corner, int bandH = -1) {
    if (bandH < 0) bandH = corner.height();
    BackgroundImages im;
    im.ground = solid(16, 16, kGround);
    im.bottomMiddle = solid(7, bandH, kBottom);
    im.topMiddle = solid(7, bandH, kTop);
    im.bottomLeft = solid(corner.width(), corner.height(), kBL);
    im.bottomRight = solid(corner.width(), corner.height(), kBR);
    im.topLeft = solid(corner.width(), corner.height(), kTL);
    im.topRight = solid(corner.width(), corner.height(), kTR);
    return im;
}

// Colour at (x, y) in y-up coordinates, as the geometry is stated.
QColor at(const QImage& img, int x, int yUp) {
    return img.pixelColor(x, img.height() - 1 - yUp);
}

struct Region {
    const char* name;
    QRect upRect; // x, y (y-up), w, h
    QColor colour;
};

void expectRegions(const QImage& img, const std::vector<Region>& regions) {
    for (const Region& r : regions) {
        // Every corner pixel of the region and its centre: catches off-by-one and flipped y alike.
        const QRect q = r.upRect;
        const QPoint probes[] = {{q.left(), q.top()},
                                 {q.right(), q.top()},
                                 {q.left(), q.bottom()},
                                 {q.right(), q.bottom()},
                                 q.center()};
        for (QPoint p : probes)
            EXPECT_EQ(at(img, p.x(), p.y()), r.colour) << r.name << " at " << p.x() << "," << p.y();
    }
}

} // namespace

TEST(Background, FramedGeometry) {
    const QImage img = composeBackground({500, 400}, BackgroundStyle::Framed, testImages({40, 30}));
    ASSERT_EQ(img.size(), QSize(500, 400));
    expectRegions(img, {
                           {"bottom band", {40, 0, 420, 30}, kBottom},
                           {"top band", {40, 370, 420, 30}, kTop},
                           {"bottom left", {0, 0, 40, 30}, kBL},
                           {"bottom right", {460, 0, 40, 30}, kBR},
                           {"top left", {0, 370, 40, 30}, kTL},
                           {"top right", {460, 370, 40, 30}, kTR},
                           {"ground", {0, 30, 500, 340}, kGround},
                       });
}

TEST(Background, BandedGeometry) {
    const QImage img = composeBackground({500, 400}, BackgroundStyle::Banded, testImages({30, 30}));
    expectRegions(img, {
                           {"bottom band", {0, 0, 500, 30}, kBottom},
                           {"top band", {0, 370, 500, 30}, kTop},
                           {"ground", {0, 30, 500, 340}, kGround},
                       });
}

TEST(Background, NarrowWindowShowsThePartOfTheBandThatFits) {
    for (auto style : {BackgroundStyle::Framed, BackgroundStyle::Banded}) {
        const QImage img = composeBackground({200, 100}, style, testImages({40, 30}));
        ASSERT_EQ(img.size(), QSize(200, 100));
        const bool framed = style == BackgroundStyle::Framed;
        expectRegions(img, {
                               {"bottom band", {framed ? 40 : 0, 0, framed ? 120 : 200, 30}, kBottom},
                               {"top band", {framed ? 40 : 0, 70, framed ? 120 : 200, 30}, kTop},
                               {"ground", {0, 30, 200, 40}, kGround},
                           });
    }
}

TEST(Background, LowBandImageLeavesGroundAboveIt) {
    const QImage img = composeBackground({300, 200}, BackgroundStyle::Banded, testImages({30, 30}, 20));
    expectRegions(img, {
                           {"bottom band", {0, 0, 300, 20}, kBottom},
                           {"above bottom band", {0, 20, 300, 10}, kGround},
                           {"top band", {0, 170, 300, 20}, kTop},
                           {"above top band", {0, 190, 300, 10}, kGround},
                       });
}

TEST(Background, GroundTilesFromTheBottomLeftCorner) {
    BackgroundImages im;
    QImage tile = solid(10, 10, kGround);
    for (int x = 0; x < 10; ++x)
        tile.setPixelColor(x, 9, kBL); // the tile's lowest row
    im.ground = tile;
    const QImage img = composeBackground({25, 95}, BackgroundStyle::Banded, im);
    for (int yUp : {0, 10, 90})
        EXPECT_EQ(at(img, 3, yUp), kBL) << yUp;
    for (int yUp : {1, 9, 94})
        EXPECT_EQ(at(img, 3, yUp), kGround) << yUp;
}

TEST(Background, WindowGetsTheImageFromTheBundle) {
    QTemporaryDir res;
    const struct {
        const char* name;
        QSize size;
        QColor colour;
    } pieces[] = {
        {"bottom_left", {20, 10}, kBL}, {"bottom_middle", {5, 10}, kBottom}, {"bottom_right", {20, 10}, kBR},
        {"top_left", {20, 10}, kTL},    {"top_middle", {5, 10}, kTop},       {"top_right", {20, 10}, kTR},
        {"leFond", {8, 8}, kGround},
    };
    for (const auto& p : pieces)
        ASSERT_TRUE(
            solid(p.size.width(), p.size.height(), p.colour).save(res.filePath(QString(p.name) + ".png")));
    tvcore::Bundle bundle(res.path());
    QWidget w;
    w.setWindowFlags(Qt::FramelessWindowHint);
    w.resize(120, 80);
    w.show();
    metLeFond(&w, BackgroundStyle::Framed, loadBackgroundImages(BackgroundStyle::Framed, bundle));
    EXPECT_TRUE(w.autoFillBackground());
    const QImage shot = w.grab().toImage();
    ASSERT_EQ(shot.size(), QSize(120, 80));
    EXPECT_EQ(at(shot, 0, 0), kBL);
    EXPECT_EQ(at(shot, 119, 0), kBR);
    EXPECT_EQ(at(shot, 60, 5), kBottom);
    EXPECT_EQ(at(shot, 60, 40), kGround);
    // After a resize the bottom band stays on the bottom edge.
    w.resize(120, 60);
    const QImage smaller = w.grab().toImage();
    EXPECT_EQ(at(smaller, 0, 0), kBL);
    EXPECT_EQ(at(smaller, 60, 5), kBottom);
}

// A window that already has children (a layout, a label) keeps them intact when its background is set
// twice: the second call must find the background's own helper, not the window's first child.
TEST(Background, SettingTheBackgroundAgainLeavesOtherChildrenAlone) {
    QWidget w;
    auto* layout = new QVBoxLayout(&w);
    auto* label = new QLabel(QStringLiteral("kept"), &w);
    layout->addWidget(label);
    w.resize(120, 80);
    metLeFond(&w, BackgroundStyle::Banded, testImages(QSize(30, 20)));
    metLeFond(&w, BackgroundStyle::Banded, testImages(QSize(30, 20)));
    EXPECT_EQ(w.layout(), layout);
    EXPECT_EQ(layout->count(), 1);
    EXPECT_EQ(label->text(), QStringLiteral("kept"));
    int helpers = 0;
    for (QObject* child : w.children())
        helpers += (child != layout && child != label) ? 1 : 0;
    EXPECT_EQ(helpers, 1); // one background helper, not one per call
}

// A window that grows keeps its bands on its edges: the top band moves up with the top edge instead of
// staying where it was drawn and crossing the controls.
TEST(Background, GrownWindowHasItsBandsOnTheNewEdges) {
    QWidget w;
    w.setWindowFlags(Qt::FramelessWindowHint);
    w.resize(200, 100);
    w.show();
    metLeFond(&w, BackgroundStyle::Banded, testImages({30, 20}));
    w.resize(300, 260);
    const QImage shot = w.grab().toImage();
    ASSERT_EQ(shot.size(), QSize(300, 260));
    EXPECT_EQ(at(shot, 150, 250), kTop);
    EXPECT_EQ(at(shot, 280, 5), kBottom);
    EXPECT_EQ(at(shot, 150, 130), kGround) << "no band left behind in the middle";
    EXPECT_EQ(at(shot, 150, 90), kGround);
}

// A main window wears the decoration on its content area: its menus are not drawn over the top band, and
// the content's layout keeps text off both bands.
TEST(Background, MainWindowKeepsMenusAndTextOffTheBands) {
    QMainWindow w;
    w.setWindowFlags(Qt::FramelessWindowHint);
    w.menuBar()->addMenu(QStringLiteral("File"));
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(new QLabel(QStringLiteral("status")));
    w.setCentralWidget(central);
    w.resize(240, 160);
    w.show();
    metLeFond(&w, BackgroundStyle::Banded, testImages({30, 20}));
    EXPECT_TRUE(central->autoFillBackground());
    EXPECT_FALSE(w.autoFillBackground());
    EXPECT_GE(layout->contentsMargins().top(), 20);
    EXPECT_GE(layout->contentsMargins().bottom(), 20);
    const QImage content = central->grab().toImage();
    EXPECT_EQ(at(content, 120, content.height() - 5), kTop) << "the top band starts below the menus";
}

TEST(WindowPlace, FitsWithinTheAvailableArea) {
    const QRect screen(0, 0, 1280, 800);
    const struct {
        const char* name;
        QRect wanted, fitted;
    } rows[] = {
        {"AlreadyInside", {100, 100, 500, 400}, {100, 100, 500, 400}},
        {"OffTheRightEdge", {1000, 50, 700, 400}, {580, 50, 700, 400}},
        {"AboveTheTop", {100, -60, 500, 400}, {100, 0, 500, 400}},
        {"LargerThanTheScreen", {-10, -10, 2000, 1000}, {0, 0, 1280, 800}},
        {"OffTheBottomLeft", {-300, 700, 500, 300}, {0, 500, 500, 300}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(tvgui::fitWithin(r.wanted, screen), r.fitted) << r.name;
}

// Tarvel's two windows as they open the first time (the main window with its tape panel, the console) on
// the screens operators have: beside each other when there is room, both narrower on a smaller screen (each
// giving up width in proportion to what it has above its minimum), one above the other when even that is not
// enough; never one over the other while their minimum sizes fit.
TEST(WindowPlace, TwoWindowsNeverOneOverTheOther) {
    const QSize mainMin(520, 380), consoleMin(420, 260);
    const struct {
        const char* name;
        QRect screen, main;
        QSize console;
        QRect placedMain, placedConsole;
    } rows[] = {
        {"RoomBeside",
         {0, 0, 1920, 1000},
         {0, 0, 906, 452},
         {768, 592},
         {0, 0, 906, 452},
         {918, 0, 768, 592}},
        {"RoomBelow", {0, 0, 1000, 1200}, {0, 0, 906, 452}, {768, 592}, {0, 0, 906, 452}, {0, 464, 768, 592}},
        {"Narrower1280",
         {0, 0, 1280, 800},
         {0, 0, 906, 452},
         {768, 592},
         {0, 0, 693, 452},
         {705, 0, 575, 592}},
        {"Narrower1024",
         {0, 0, 1024, 768},
         {0, 0, 906, 452},
         {768, 592},
         {0, 0, 558, 452},
         {570, 0, 454, 592}},
        {"AboveEachOtherOnANarrowScreen",
         {0, 0, 800, 1000},
         {0, 0, 780, 452},
         {768, 592},
         {0, 0, 780, 443},
         {0, 455, 768, 545}},
        {"StartsWhereTheMainWindowIs",
         {0, 0, 1280, 800},
         {100, 40, 600, 400},
         {500, 500},
         {100, 40, 600, 400},
         {712, 40, 500, 500}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const tvgui::PairPlaces p = tvgui::placePair(r.main, mainMin, r.console, consoleMin, r.screen);
        EXPECT_EQ(p.first, r.placedMain);
        EXPECT_EQ(p.second, r.placedConsole);
        EXPECT_FALSE(p.first.intersects(p.second));
        EXPECT_TRUE(r.screen.contains(p.first) && r.screen.contains(p.second));
    }
}

// An alert stands beside the console's text, never over it: right of it, else left, below, above; nowhere
// when no side has room.
TEST(AlertPlace, BesideWhatItMustNotCover) {
    const QSize box(300, 150);
    const struct {
        const char* name;
        QRect avoid;
        QRect screen;
        QRect placed; // null: no side has room
    } rows[] = {
        {"Right", {0, 0, 600, 400}, {0, 0, 1280, 800}, {612, 124, 300, 150}},
        {"LeftWhenTheRightIsFull", {900, 100, 380, 400}, {0, 0, 1280, 800}, {588, 224, 300, 150}},
        {"BelowWhenBothSidesAreFull", {0, 0, 1280, 500}, {0, 0, 1280, 800}, {489, 512, 300, 150}},
        {"AboveWhenOnlyTheTopHasRoom", {0, 300, 1280, 500}, {0, 0, 1280, 800}, {489, 138, 300, 150}},
        {"KeptOnTheScreen", {0, 700, 600, 100}, {0, 0, 1280, 800}, {612, 650, 300, 150}},
        {"NoRoom", {0, 0, 1280, 800}, {0, 0, 1280, 800}, {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const QRect placed = tvgui::besideNotOver(box, r.avoid, r.screen);
        EXPECT_EQ(placed, r.placed);
        if (!placed.isNull()) {
            EXPECT_FALSE(placed.intersects(r.avoid));
            EXPECT_TRUE(r.screen.contains(placed));
        }
    }
}
