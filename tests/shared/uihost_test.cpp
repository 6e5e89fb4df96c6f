#include "uihost.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tvgui;

namespace {

// Runs fn on the modal dialog once it is up (the dialogs block in exec()). Lives as long as the test.
class WhenModal {
public:
    explicit WhenModal(std::function<void(QWidget*)> fn) {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this, fn] {
            if (QWidget* w = QApplication::activeModalWidget()) {
                timer.stop();
                fn(w);
            } else if (++tries > 500) {
                timer.stop();
            }
        });
        timer.start();
    }

private:
    QTimer timer;
    int tries = 0;
};

} // namespace

TEST(QtUiHost, AlertShowsTextsAndAnswersTheButtonPressed) {
    QtUiHost host;
    AlertSpec spec{"Title line", "Details <b>not html</b> 100%", {"First", "Second", "Third"}, QIcon()};
    QString seenText, seenInfo;
    QStringList seenButtons;
    WhenModal driver([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        seenText = box->text();
        seenInfo = box->informativeText();
        for (QAbstractButton* b : box->buttons())
            seenButtons << b->text();
        EXPECT_EQ(box->defaultButton()->text(), "First");
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "Third") b->click();
    });
    EXPECT_EQ(host.runAlert(spec), 2);
    EXPECT_EQ(seenText, "Title line");
    EXPECT_EQ(seenInfo, "Details <b>not html</b> 100%");
    seenButtons.sort();
    EXPECT_EQ(seenButtons, (QStringList{"First", "Second", "Third"}));
}

// The accessory belongs to the caller: it must be shown inside the dialog, survive the dialog, and
// the filter callback must see the user's choice.
TEST(QtUiHost, PanelWithAccessoryAndFilterCallback) {
    QtUiHost host;
    QTemporaryDir dir;
    QWidget owner;
    QPointer<QLabel> accessory = new QLabel("re-read mode", &owner);
    FilePanelSpec spec;
    spec.kind = FilePanelSpec::Save;
    spec.message = "Save the capture";
    spec.startFolder = dir.path();
    spec.nameFilters = {"Raw capture (*.srt)", "Text (*.txt)"};
    spec.defaultSuffix = "srt";
    spec.accessory = accessory;
    QList<int> changes;
    spec.filterChanged = [&](int i) { changes << i; };
    bool accessoryInside = false;
    WhenModal driver([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        accessoryInside = accessory && dlg->isAncestorOf(accessory);
        auto* combo = dlg->findChild<QComboBox*>("fileTypeCombo");
        ASSERT_NE(combo, nullptr);
        // What the combo box does when the user picks an entry.
        combo->setCurrentIndex(1);
        emit combo->activated(1);
        emit combo->textActivated(combo->itemText(1));
        dlg->selectFile(dir.filePath("out"));
        QMetaObject::invokeMethod(dlg, "accept");
    });
    const QString chosen = host.runFilePanel(spec);
    EXPECT_TRUE(accessoryInside);
    ASSERT_FALSE(accessory.isNull());
    EXPECT_EQ(accessory->parentWidget(), &owner);
    EXPECT_EQ(changes, QList<int>{1});
    EXPECT_EQ(spec.selectedFilter, 1);
    EXPECT_TRUE(chosen.startsWith(dir.filePath("out"))) << chosen.toStdString();

    WhenModal cancel([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_TRUE(host.runFilePanel(spec).isEmpty());
    EXPECT_FALSE(accessory.isNull());
}

TEST(RecordingUiHost, AnswersPanelsInOrderAndReportsFilterChanges) {
    RecordingUiHost host;
    QList<int> changes;
    QWidget* seenAccessory = nullptr;
    QWidget acc;
    host.answers.append({"/tmp/a.srt", 1, [&](QWidget* a) { seenAccessory = a; }});
    FilePanelSpec spec;
    spec.nameFilters = {"a (*.a)", "b (*.b)"};
    spec.accessory = &acc;
    spec.filterChanged = [&](int i) { changes << i; };
    EXPECT_EQ(host.runFilePanel(spec), "/tmp/a.srt");
    EXPECT_EQ(spec.selectedFilter, 1);
    EXPECT_EQ(changes, QList<int>{1});
    EXPECT_EQ(seenAccessory, &acc);
    EXPECT_TRUE(host.runFilePanel(spec).isEmpty()); // no answer left: cancelled
    EXPECT_EQ(host.panels.size(), 2);
    host.alertAnswer = 7;
    EXPECT_EQ(host.runAlert({"m", "i", {"a", "b"}, QIcon()}), 1); // clamped to the buttons offered
}
