// File > Import scans through the real window: a picture of a card drawn by the scanner model (not by the
// program's pictures), chosen in the file dialog, shown with its doubts, then added to the console with a
// record like a reading's, or cancelled.
#include "Console.h"
#include "ScanImport.h"
#include "ZazozidWindow.h"
#include "card_scan_model.h"
#include "test_app_support.h"
#include "test_files.h"

#include "modal_driver.h"
#include "wait.h"

#include <QAction>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>

namespace {

class ScanImport : public zztest::AppEnv {
protected:
    void SetUp() override {
        AppEnv::SetUp();
        program = std::make_unique<zazozidapp::Program>();
        program->start(false);
        ui.alerts.clear(); // the start's word about the missing reader
        // A card with a chad half hanging in its hole at column 10, row 0: that place cannot be told.
        truth[0] = scanmodel::bitOf(0);
        truth[4] = scanmodel::bitOf(2) | scanmodel::bitOf(11);
        truth[9] = scanmodel::bitOf(2);
        truth[79] = scanmodel::bitOf(1);
        scanmodel::Scanner s;
        s.dpi = 200;
        s.angle = 1.2;
        s.printed = true;
        s.covers = {scanmodel::Cover{10, 2, 0.5, true}};
        picture = dir.filePath(QStringLiteral("card.png"));
        ASSERT_TRUE(cv::imwrite(picture.toStdString(), scanmodel::drawCard(truth, s)));
    }
    void TearDown() override {
        program.reset();
        AppEnv::TearDown();
    }

    // Chooses the picture in the file dialog, then hands the import dialog to `onImport`.
    void importThroughMenu(const std::function<void(QDialog*)>& onImport) {
        testsupport::WhenModal driver(
            [&](QWidget* w) {
                if (auto* files = qobject_cast<QFileDialog*>(w)) {
                    ++fileDialogs;
                    testsupport::typeName(files, picture);
                    testsupport::pressAccept(files);
                } else if (auto* d = qobject_cast<zazozidapp::ScanImportDialog*>(w)) {
                    ++importDialogs;
                    onImport(d);
                } else {
                    w->close();
                }
            },
            testsupport::WhenModal::Each);
        program->importAction()->trigger();
    }

    int fileDialogs = 0;
    int importDialogs = 0;
    std::unique_ptr<zazozidapp::Program> program;
    card::Card truth{};
    QString picture;
};

TEST_F(ScanImport, CardShownWithItsDoubtThenAddedWithARecord) {
    // A card already in the deck: the scan joins it, as a reading would.
    program->console().prendre(card::cardToBytes(card::Card{}), 0);

    QString summary, doubts;
    bool drawn = false;
    importThroughMenu([&](QDialog* d) {
        if (auto* l = d->findChild<QLabel*>(QStringLiteral("scanSummary"))) summary = l->text();
        if (auto* l = d->findChild<QLabel*>(QStringLiteral("scanDoubts_1"))) doubts = l->text();
        auto* drawing = d->findChild<QLabel*>(QStringLiteral("scanDrawing_1"));
        auto* source = d->findChild<QLabel*>(QStringLiteral("scanPicture_1"));
        drawn = drawing && source && !drawing->pixmap().isNull() && !source->pixmap().isNull();
        if (const QString shot = qEnvironmentVariable("TV_SCAN_IMPORT_SHOT"); !shot.isEmpty())
            d->grab().save(shot);
        d->findChild<QPushButton*>(QStringLiteral("scanAdd"))->click();
    });
    EXPECT_EQ(fileDialogs, 1);
    EXPECT_EQ(importDialogs, 1);
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(summary.startsWith(QStringLiteral("1 card(s) read from 1 picture(s), 1 place(s) in doubt")))
        << summary.toStdString();
    EXPECT_TRUE(doubts.startsWith(QStringLiteral("card 1, column 10, row 0:"))) << doubts.toStdString();

    // The console holds both cards; the scanned one is the truth with its doubtful place left blank.
    ASSERT_EQ(program->console().core().wholeCards(), 2);
    card::Card expected = truth;
    expected[9] = 0;
    EXPECT_EQ(program->console().core().paquets().mid(card::kCardBytes), card::cardToBytes(expected));

    // The record kept for the next save names the picture and the doubt.
    ASSERT_TRUE(program->console().hasReadingRecord());
    const QString deck = dir.filePath(QStringLiteral("deck.brt"));
    ASSERT_TRUE(program->console().saveTo(deck));
    const QJsonObject record =
        QJsonDocument::fromJson(testsupport::readAll(deck + QStringLiteral(".json"))).object();
    EXPECT_EQ(record.value(QStringLiteral("doubts")).toInt(), 1);
    const QJsonArray from = record.value(QStringLiteral("derived_from")).toArray();
    ASSERT_EQ(from.size(), 1);
    EXPECT_TRUE(
        from[0].toObject().value(QStringLiteral("file")).toString().endsWith(QStringLiteral("card.png")));
    EXPECT_EQ(from[0].toObject().value(QStringLiteral("sha256")).toString().size(), 64);
    EXPECT_EQ(record.value(QStringLiteral("images")).toArray().size(), 1);
}

TEST_F(ScanImport, CancelLeavesTheDeckAsItWas) {
    importThroughMenu([](QDialog* d) { d->findChild<QPushButton*>(QStringLiteral("scanCancel"))->click(); });
    EXPECT_EQ(importDialogs, 1);
    EXPECT_EQ(program->console().core().wholeCards(), 0);
    EXPECT_FALSE(program->console().hasReadingRecord());
}

TEST_F(ScanImport, APictureWithoutACardIsRefusedAndNothingChanges) {
    const QString blank = dir.filePath(QStringLiteral("blank.png"));
    ASSERT_TRUE(cv::imwrite(blank.toStdString(), cv::Mat(300, 500, CV_8U, cv::Scalar(25))));
    EXPECT_FALSE(program->importScans({picture, blank}));
    EXPECT_EQ(program->console().core().wholeCards(), 0);
    ASSERT_EQ(ui.alerts.size(), 1);
    EXPECT_TRUE(ui.alerts[0].informative.contains(QStringLiteral("blank.png: no card was found"),
                                                  Qt::CaseInsensitive) ||
                (ui.alerts[0].informative.contains(QStringLiteral("blank.png")) &&
                 ui.alerts[0].informative.contains(QStringLiteral("No card was found"))))
        << ui.alerts[0].informative.toStdString();
}

} // namespace
