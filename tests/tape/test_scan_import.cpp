// File > Import scans through the real window: pictures of tape drawn by the scanner model (not by the
// program's pictures), chosen in the file dialog, shown with their doubts, then added to the console with a
// record like a reading's, or cancelled.
#include "Console.h"
#include "TapeScanImport.h"
#include "TarvelWindows.h"
#include "console_core.h"
#include "tape_scan_model.h"
#include "tarvel_app_env.h"
#include "test_files.h"

#include "modal_driver.h"

#include <QAction>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>

namespace {

using tarvelapp::TarvelApp;

class TapeScanImport : public tapetest::TarvelAppEnv {
protected:
    void SetUp() override {
        TarvelAppEnv::SetUp();
        app = std::make_unique<TarvelApp>();
        app->start(true); // as when opening files: no alert for the missing reader
        host.alerts.clear();
        // Frame 21 holds channel 8 only, with its chad half hanging: that hole cannot be told.
        for (int i = 0; i < 40; ++i)
            truth.append(char((i * 37 + 5) & 0x7F));
        truth[20] = char(0x80);
        tapemodel::Scanner s;
        s.dpi = 200;
        s.chads = {{20, 8, 0.5}};
        picture = dir.filePath(QStringLiteral("tape.png"));
        ASSERT_TRUE(cv::imwrite(picture.toStdString(), tapemodel::drawTape(truth, s)));
    }
    void TearDown() override {
        app.reset();
        TarvelAppEnv::TearDown();
    }

    // Chooses the picture in the file dialog, then hands the import dialog to `onImport`.
    void importThroughMenu(const std::function<void(QDialog*)>& onImport) {
        testsupport::WhenModal driver(
            [&](QWidget* w) {
                if (auto* files = qobject_cast<QFileDialog*>(w)) {
                    ++fileDialogs;
                    testsupport::typeName(files, picture);
                    testsupport::pressAccept(files);
                } else if (auto* d = qobject_cast<tarvelapp::TapeScanImportDialog*>(w)) {
                    ++importDialogs;
                    onImport(d);
                } else {
                    w->close();
                }
            },
            testsupport::WhenModal::Each);
        app->importAction()->trigger();
    }

    std::unique_ptr<TarvelApp> app;
    QByteArray truth;
    QString picture;
    int fileDialogs = 0;
    int importDialogs = 0;
};

TEST_F(TapeScanImport, StretchShownWithItsDoubtThenAddedWithARecord) {
    // Frames already in the console: the scan joins them, as a reading would.
    app->console()->nextChar(QByteArray("\x01\x02", 2), false);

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
    EXPECT_TRUE(summary.startsWith(QStringLiteral("40 frame(s) read from 1 picture(s), 1 place(s) in doubt")))
        << summary.toStdString();
    EXPECT_TRUE(doubts.startsWith(QStringLiteral("frame 21, channel 8:"))) << doubts.toStdString();

    // The console holds both; the scanned frames are the truth with the doubtful hole left blank.
    QByteArray expected = QByteArray("\x01\x02", 2) + truth;
    expected[2 + 20] = 0;
    EXPECT_EQ(app->console()->core().brut(), expected);

    // The record kept for the next save names the picture and the doubt.
    ASSERT_TRUE(app->console()->hasReadingRecord());
    const QString capture = dir.filePath(QStringLiteral("tape.srt"));
    ASSERT_TRUE(app->console()->saveTo(capture, 0));
    const QJsonObject record =
        QJsonDocument::fromJson(testsupport::readAll(capture + QStringLiteral(".json"))).object();
    EXPECT_EQ(record.value(QStringLiteral("doubts")).toInt(), 1);
    const QJsonArray from = record.value(QStringLiteral("derived_from")).toArray();
    ASSERT_EQ(from.size(), 1);
    EXPECT_TRUE(
        from[0].toObject().value(QStringLiteral("file")).toString().endsWith(QStringLiteral("tape.png")));
    EXPECT_EQ(from[0].toObject().value(QStringLiteral("sha256")).toString().size(), 64);
}

TEST_F(TapeScanImport, CancelLeavesTheConsoleAsItWas) {
    importThroughMenu([](QDialog* d) { d->findChild<QPushButton*>(QStringLiteral("scanCancel"))->click(); });
    EXPECT_EQ(importDialogs, 1);
    EXPECT_TRUE(app->console()->core().brut().isEmpty());
    EXPECT_FALSE(app->console()->hasReadingRecord());
}

TEST_F(TapeScanImport, APictureWithoutTapeIsRefusedAndNothingChanges) {
    const QString blank = dir.filePath(QStringLiteral("blank.png"));
    ASSERT_TRUE(cv::imwrite(blank.toStdString(), cv::Mat(300, 500, CV_8U, cv::Scalar(20))));
    EXPECT_FALSE(app->importScans({picture, blank}));
    EXPECT_TRUE(app->console()->core().brut().isEmpty());
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_TRUE(host.alerts[0].informative.contains(QStringLiteral("blank.png")) ||
                host.alerts[0].message.contains(QStringLiteral("blank.png")));
}

} // namespace
