// The card program's settings: the marker "letest" = "O2", defaults on a first start or a foreign
// layout, and the code-table path checked at start-up.
#include "Console.h"
#include "bare_card_window.h"
#include "test_app_support.h"
#include "usbControle.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QFile>

namespace {

using tvcore::Defaults;

// Each test gets a bare card window and a usbControle built on its outlets. TearDown destroys the
// controller before the window because the controller was handed that window's outlets.
class Prefs : public zztest::AppEnv {
public:
    void SetUp() override {
        AppEnv::SetUp();
        window = testsupport::makeBareCardWindow();
        controller = std::make_unique<card::usbControle>(window->outlets);
    }
    void TearDown() override {
        controller.reset();
        window.reset();
        AppEnv::TearDown();
    }
    // The mode is the checked id in the o_paquet button group, and hexa is the o_hexa check box.
    int paquet() const { return window->outlets.o_paquet->checkedId(); }
    bool hexa() const { return window->outlets.o_hexa->isChecked(); }
    // Writes all four keys the controller reads, so each test can lay out a complete store in one
    // call.
    void storeAll(const QString& letest, int paquet, int hexa, const QString& chemin) {
        Defaults& d = Defaults::standard();
        d.setString("letest", letest);
        d.setInteger("paquet", paquet);
        d.setInteger("hexa", hexa);
        d.setString("cheminCode", chemin);
    }
    // The old copy is removed first because QFile::copy fails when the target already exists,
    // which would fail the EXPECT on a second call.
    QString tableCopy() {
        const QString path = dir.filePath("mine.code");
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(card::usbControle::defaultTablePath(), path));
        return path;
    }

    std::unique_ptr<testsupport::BareCardWindow> window;
    std::unique_ptr<card::usbControle> controller;
};

TEST_F(Prefs, DefaultTableIsTheBundledIbm029) {
    const QString path = card::usbControle::defaultTablePath();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.endsWith("IBM029.code"));
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(Prefs, FirstStartWritesTheDefaults) {
    // The controls are set away from their defaults first, so the expectations show that
    // defautsExiste put them back.
    window->outlets.o_paquet->button(1)->setChecked(true);
    window->outlets.o_hexa->setChecked(true);
    controller->defautsExiste();
    Defaults& d = Defaults::standard();
    EXPECT_EQ(d.stringForKey("letest"), QString("O2"));
    EXPECT_EQ(d.integerForKey("paquet"), 0);
    EXPECT_EQ(d.integerForKey("hexa"), 0);
    EXPECT_EQ(d.stringForKey("cheminCode"), card::usbControle::defaultTablePath());
    EXPECT_EQ(paquet(), 0);
    EXPECT_FALSE(hexa());
    EXPECT_EQ(controller->cheminCode(), card::usbControle::defaultTablePath());
}

TEST_F(Prefs, StoredLayoutIsReadBack) {
    const QString mine = tableCopy();
    // A complete store carrying the "O2" marker and a table that exists is read into the controls
    // and the path as it stands.
    storeAll("O2", 1, 1, mine);
    controller->defautsExiste();
    EXPECT_EQ(paquet(), 1);
    EXPECT_TRUE(hexa());
    EXPECT_EQ(controller->cheminCode(), mine);
}

TEST_F(Prefs, ForeignOrIncompleteStoresReturnToTheDefaults) {
    struct Row {
        const char* name;
        std::function<void(Prefs*)> prepare;
    };
    // Three stores that are not the program's own: a different marker, a marker of the wrong type,
    // and a missing path. Each must bring back all four defaults, in the controls and in the
    // store.
    const Row rows[] = {
        {"other marker", [](Prefs* p) { p->storeAll("1.4", 1, 1, "/somewhere/else.code"); }},
        {"marker not a string",
         [](Prefs* p) {
             p->storeAll("O2", 1, 1, "/somewhere/else.code");
             Defaults::standard().setInteger("letest", 2);
         }},
        {"no cheminCode",
         [](Prefs* p) {
             p->storeAll("O2", 1, 1, "/somewhere/else.code");
             Defaults::standard().remove("cheminCode");
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The store is cleared before each row, so one row's keys cannot satisfy the next.
        Defaults::standard().clear();
        row.prepare(this);
        controller->defautsExiste();
        EXPECT_EQ(paquet(), 0);
        EXPECT_FALSE(hexa());
        EXPECT_EQ(controller->cheminCode(), card::usbControle::defaultTablePath());
        Defaults& d = Defaults::standard();
        EXPECT_EQ(d.stringForKey("letest"), QString("O2"));
        EXPECT_EQ(d.integerForKey("paquet"), 0);
        EXPECT_EQ(d.integerForKey("hexa"), 0);
        EXPECT_EQ(d.stringForKey("cheminCode"), card::usbControle::defaultTablePath());
    }
}

TEST_F(Prefs, SaveWritesAllFourKeysFromTheControls) {
    // defautsExiste runs first to put the store and controls in a known state. The controls are
    // then changed so sauveReglage has values that differ from the defaults to write.
    controller->defautsExiste();
    window->outlets.o_paquet->button(1)->setChecked(true);
    window->outlets.o_hexa->setChecked(true);
    controller->sauveReglage();
    Defaults& d = Defaults::standard();
    EXPECT_EQ(d.integerForKey("paquet"), 1);
    EXPECT_EQ(d.integerForKey("hexa"), 1);
    EXPECT_EQ(d.stringForKey("letest"), QString("O2"));
    EXPECT_EQ(d.stringForKey("cheminCode"), card::usbControle::defaultTablePath());
}

// The start-up check of the stored path, with the real console loading the table.
class PrefsAtStartup : public zztest::AppEnv {
protected:
    // The console outlet is pointed at the real console before the controller is built, and the
    // two start-up calls follow in that order. This way the stored path is checked by actually
    // loading the table.
    void start() {
        window = testsupport::makeBareCardWindow();
        window->outlets.o_console = &console;
        controller = std::make_unique<card::usbControle>(window->outlets);
        controller->awakeFromNib();
        controller->applicationDidFinishLaunching();
    }
    void TearDown() override {
        controller.reset();
        window.reset();
        AppEnv::TearDown();
    }
    // The console is declared before the window and controller, so it is destroyed after both of
    // them.
    card::Console console;
    std::unique_ptr<testsupport::BareCardWindow> window;
    std::unique_ptr<card::usbControle> controller;
};

TEST_F(PrefsAtStartup, UnusableStoredTablePathFallsBackToIbm029AndIsSaved) {
    const QString bad = dir.filePath("bad.code");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A file that opens but holds a single key, which the table loader refuses. The alert is
    // expected to give that count, "holds 1 keys".
    f.write("{ \"affiche\" = \"too short\"; }");
    f.close();
    const struct {
        const char* name;
        QString path;
        bool told; // a file that is there but refused is named to the operator, with the reason
    } rows[] = {
        {"deleted file", dir.filePath("gone.code"), false},
        {"a folder", dir.path(), false},
        {"a file that is not a table", bad, true},
    };
    // Each row clears the alerts and the store and starts the program again. Whatever the reason
    // the path is unusable, the default path is then in force and saved, and the stored mode 1 is
    // dropped for 0.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ui.alerts.clear();
        Defaults::standard().clear();
        Defaults::standard().setString("letest", "O2");
        Defaults::standard().setInteger("paquet", 1);
        Defaults::standard().setString("cheminCode", row.path);
        start();
        EXPECT_EQ(controller->cheminCode(), card::usbControle::defaultTablePath());
        EXPECT_EQ(Defaults::standard().stringForKey("cheminCode"), card::usbControle::defaultTablePath());
        // Falling back applies every default, the mode included.
        EXPECT_EQ(window->outlets.o_paquet->checkedId(), 0);
        EXPECT_TRUE(console.core().hasTable());
        QStringList said;
        for (const tvgui::AlertSpec& a : ui.alerts)
            if (a.informative.contains(QLatin1String("bad.code")) ||
                a.message.contains(QLatin1String("bad.code")))
                said << a.message + a.informative;
        // Only the file that is there but refused is reported. A deleted file or a folder falls
        // back to the default without naming the path.
        ASSERT_EQ(said.size(), row.told ? 1 : 0);
        if (row.told) {
            EXPECT_TRUE(said[0].contains(QLatin1String("holds 1 keys"))) << said[0].toStdString();
        }
        // The controller is released before the window for the same reason as in TearDown, because
        // the next row's start builds both again.
        controller.reset();
        window.reset();
    }
}

TEST_F(PrefsAtStartup, UsableStoredTableStaysInForce) {
    const QString mine = dir.filePath("mine.code");
    // A readable copy of the bundled table at another path, so keeping it in force is told apart
    // from falling back to the default.
    ASSERT_TRUE(QFile::copy(card::usbControle::defaultTablePath(), mine));
    Defaults::standard().setString("letest", "O2");
    Defaults::standard().setInteger("paquet", 1);
    Defaults::standard().setInteger("hexa", 1);
    Defaults::standard().setString("cheminCode", mine);
    start();
    EXPECT_EQ(controller->cheminCode(), mine);
    EXPECT_EQ(window->outlets.o_paquet->checkedId(), 1);
    EXPECT_TRUE(controller->hexa());
}

} // namespace
