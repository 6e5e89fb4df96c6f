#include "uihost.h"

#include "modal_driver.h"
#include "wait.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

using namespace tvgui;

using testsupport::WhenModal;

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
        testsupport::pickFilter(dlg, 1);
        testsupport::typeName(dlg, dir.filePath("out"));
        testsupport::pressAccept(dlg);
    });
    const QString chosen = host.runFilePanel(spec);
    EXPECT_TRUE(accessoryInside);
    ASSERT_FALSE(accessory.isNull());
    EXPECT_EQ(accessory->parentWidget(), &owner);
    EXPECT_EQ(changes, QList<int>{1});
    EXPECT_EQ(spec.selectedFilter, 1);
    EXPECT_EQ(chosen, dir.filePath("out.srt")) << "the callback left the suffix as it was";

    WhenModal cancel([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
    EXPECT_TRUE(host.runFilePanel(spec).isEmpty());
    EXPECT_FALSE(accessory.isNull());
}

// What a user does in the real save dialog: pick a form in the filter box (optional), type a name, press
// Save. The form's extension comes from the filter callback, as the consoles give it.
struct TypedName {
    const char* name;
    int filter; // -1: keep the first
    const char* typed;
    const char* saved;
};

void PrintTo(const TypedName& c, std::ostream* os) {
    *os << c.name;
}

class SaveDialogName : public ::testing::TestWithParam<TypedName> {};

TEST_P(SaveDialogName, FollowsTheChosenForm) {
    const TypedName& row = GetParam();
    QtUiHost host;
    QTemporaryDir dir;
    const QStringList suffixes{"srt", "txt"};
    FilePanelSpec spec;
    spec.kind = FilePanelSpec::Save;
    spec.startFolder = dir.path();
    spec.nameFilters = {"Raw capture (*.srt)", "Text (*.txt)"};
    spec.defaultSuffix = suffixes[0];
    spec.filterChanged = [&](int i) { spec.defaultSuffix = suffixes[i]; };
    WhenModal driver([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        if (row.filter >= 0) testsupport::pickFilter(dlg, row.filter);
        testsupport::typeName(dlg, QString::fromUtf8(row.typed));
        testsupport::pressAccept(dlg);
    });
    EXPECT_EQ(host.runFilePanel(spec), dir.filePath(QString::fromUtf8(row.saved)));
}

INSTANTIATE_TEST_SUITE_P(
    QtUiHost, SaveDialogName,
    ::testing::Values(TypedName{"BareNameGetsTheFirstForm", -1, "probe", "probe.srt"},
                      TypedName{"BareNameGetsTheFormPicked", 1, "probe", "probe.txt"},
                      TypedName{"OtherFormsExtensionIsKeptAndTheFormsAdded", 1, "probe.srt", "probe.srt.txt"},
                      TypedName{"ExtensionInCapitalsIsTheForms", 1, "UPPER.TXT", "UPPER.TXT"},
                      TypedName{"ForeignExtensionGetsTheForms", -1, "notes.v2", "notes.v2.srt"}),
    [](const ::testing::TestParamInfo<TypedName>& tested) { return std::string(tested.param.name); });

// A start folder that does not exist (a remembered folder since removed, a desktop folder the system
// never made) must not become the file name: the dialog opens in the nearest folder that exists, with an
// empty name, and Save with no name typed saves nothing.
TEST(QtUiHost, MissingStartFolderOpensAboveItWithNoNameFilledIn) {
    QtUiHost host;
    QTemporaryDir dir;
    FilePanelSpec spec;
    spec.kind = FilePanelSpec::Save;
    spec.startFolder = dir.filePath("Desktop");
    spec.nameFilters = {"Raw card captures (*.brt)"};
    spec.defaultSuffix = "brt";
    QString shownFolder, shownName;
    bool stillOpen = false;
    WhenModal driver([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        shownFolder = dlg->directory().absolutePath();
        shownName = testsupport::nameInField(dlg);
        testsupport::pressAccept(dlg); // Save pressed at once
        stillOpen = dlg->isVisible();
        dlg->reject();
    });
    EXPECT_TRUE(host.runFilePanel(spec).isEmpty());
    EXPECT_EQ(shownFolder, QDir(dir.path()).absolutePath());
    EXPECT_EQ(shownName, QString());
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// A program's own folder shows its tables only, not its string tables, help or layouts; the tables' type
// is the one the panel gives, not the system's guess from their opening comment. Other folders are whole.
TEST(QtUiHost, FilesOnlyInShowsTheTablesOfTheProgramsFolderUnderTheirTypeName) {
    QtUiHost host;
    QTemporaryDir dir;
    for (const char* folder : {"en.lproj", "laide", "ui"})
        ASSERT_TRUE(QDir(dir.path()).mkpath(QString::fromLatin1(folder)));
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QDir(elsewhere.path()).mkpath("inner"));
    for (const char* file : {"ITA2.code", "USTTY.code"}) {
        QFile f(dir.filePath(QString::fromLatin1(file)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("/* a table */\n");
    }
    FilePanelSpec spec;
    spec.kind = FilePanelSpec::Open;
    spec.startFolder = dir.path();
    spec.nameFilters = {"Code tables (*.code)"};
    spec.filesOnlyIn = dir.path();
    spec.fileTypeName = "Code table";
    QStringList shown, types, inner;
    WhenModal driver([&](QWidget* w) {
        auto* dlg = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(dlg, nullptr);
        auto* view = dlg->findChild<QTreeView*>("treeView");
        ASSERT_NE(view, nullptr);
        // The folder is read on a thread of the dialog's: wait until its tables are listed.
        auto rows = [&] {
            QStringList names;
            const QModelIndex root = view->rootIndex();
            for (int r = 0; r < view->model()->rowCount(root); ++r)
                names << view->model()->index(r, 0, root).data().toString();
            return names;
        };
        testsupport::waitUntil([&] { return rows().size() >= 2; }, 5000);
        shown = rows();
        // With TV_SHOT_DIR set, the panel is kept as a picture there, for a person to look at.
        if (const QString shots = qEnvironmentVariable("TV_SHOT_DIR"); !shots.isEmpty())
            dlg->grab().save(shots + "/table-chooser.png");
        const QModelIndex root = view->rootIndex();
        for (int r = 0; r < view->model()->rowCount(root); ++r)
            types << view->model()->index(r, 2, root).data().toString();
        // Another folder is shown whole.
        dlg->setDirectory(elsewhere.path());
        testsupport::waitUntil([&] { return rows().contains("inner"); }, 5000);
        inner = rows();
        dlg->reject();
    });
    EXPECT_TRUE(host.runFilePanel(spec).isEmpty());
    shown.sort();
    EXPECT_EQ(shown, (QStringList{"ITA2.code", "USTTY.code"}));
    EXPECT_EQ(types, (QStringList{"Code table", "Code table"}));
    EXPECT_EQ(inner, QStringList{"inner"});
}

TEST(PanelNames, SuffixAndFolderRules) {
    const struct {
        const char* path;
        const char* suffix;
        const char* expected;
    } rows[] = {
        {"/d/probe", "txt", "/d/probe.txt"},
        {"/d/probe.txt", "txt", "/d/probe.txt"},
        {"/d/UPPER.BRT", "brt", "/d/UPPER.BRT"},
        {"/d/probe.srt", "txt", "/d/probe.srt.txt"},
        {"/d/probe.", "srt", "/d/probe.srt"},
        {"/d/probe", "", "/d/probe"},
        {"", "srt", ""},
        {"/d.x/probe", "srt", "/d.x/probe.srt"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(withSuffix(QString::fromUtf8(r.path), QString::fromUtf8(r.suffix)),
                  QString::fromUtf8(r.expected))
            << r.path << " + " << r.suffix;

    QTemporaryDir dir;
    QDir(dir.path()).mkpath("a/b");
    EXPECT_EQ(existingFolder(dir.filePath("a/b")), dir.filePath("a/b"));
    EXPECT_EQ(existingFolder(dir.filePath("a/gone/deeper")), dir.filePath("a"));
    EXPECT_EQ(existingFolder(QString()), QDir::homePath());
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
