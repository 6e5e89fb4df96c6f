// The tape program's settings: first run, a store of another layout, stored values coming back, a deleted
// table, and when a count typed in the panel becomes a setting.
#include "controller_fixture.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QLineEdit>

using namespace controllertest;

namespace {

// Every test goes through this one reference to Defaults::standard(), so values set before
// launch() are the ones the program starts from, and the values it writes can be read back
// afterwards.
tvcore::Defaults& store() {
    return tvcore::Defaults::standard();
}

QList<QAbstractButton*> boxes(const TapeOutlets& o) {
    return {o.o_bCR, o.o_bLF, o.o_bETX, o.o_bEOT, o.o_bETB, o.o_bEM,
            o.o_bFS, o.o_bGS, o.o_bRS,  o.o_bUS,  o.o_b00,  o.o_bff};
}

// Nothing is stored before launch(), so launching must show the defaults and also write every one
// of them, "letest" included, so that the next run finds a store of this layout.
TEST_F(ControllerTest, FirstRunShowsAndStoresTheDefaults) {
    launch();
    const auto b = boxes(o());
    // Only i == 1, the LF box, is checked, which agrees with reg() being bLF alone.
    for (int i = 0; i < b.size(); ++i)
        EXPECT_EQ(b[i]->isChecked(), i == 1) << reglages::keys[i];
    EXPECT_EQ(o().o_C00->text(), QStringLiteral("20"));
    EXPECT_EQ(o().o_Cff->text(), QStringLiteral("20"));
    EXPECT_TRUE(o().r_hexa->isChecked());
    EXPECT_TRUE(o().r_sens->isChecked());
    EXPECT_EQ(o().o_combien->checkedId(), 0);
    EXPECT_EQ(app->reg(), quint32(reglages::bLF));

    EXPECT_EQ(store().stringForKey(QStringLiteral("letest")), QStringLiteral("1.4"));
    const struct {
        const char* key;
        qint64 value;
    } expected[] = {{"combien", 0}, {"hexa", 1}, {"sens", 1},     {"CR", 0},      {"LF", 1},
                    {"ETX", 0},     {"EOT", 0},  {"ETB", 0},      {"EM", 0},      {"FS", 0},
                    {"GS", 0},      {"RS", 0},   {"US", 0},       {"b00", 0},     {"bff", 0},
                    {"Cnull", 20},  {"Cff", 20}, {"idleStop", 1}, {"idleSecs", 2}};
    for (const auto& e : expected) {
        EXPECT_TRUE(store().hasKey(QString::fromLatin1(e.key))) << e.key;
        EXPECT_EQ(store().integerForKey(QString::fromLatin1(e.key)), e.value) << e.key;
    }
    // An empty path here would mean the built-in table is missing from the resources. The later
    // checks compare the stored and console paths with it, so they would pass vacuously.
    const QString table = AppDelegate::defaultTablePath();
    ASSERT_FALSE(table.isEmpty()) << "the ASCII7b table is missing from the resources";
    EXPECT_TRUE(table.endsWith(QStringLiteral("ASCII7b.code")));
    EXPECT_EQ(store().stringForKey(QStringLiteral("defoCode")), table);
    EXPECT_EQ(console->defoCode(), table);
    EXPECT_EQ(store().stringForKey(QStringLiteral("chemin")), QDir::homePath() + QStringLiteral("/Desktop"));
    EXPECT_EQ(store().stringForKey(QStringLiteral("mechin")), QDir::homePath() + QStringLiteral("/Desktop"));
}

// A store marked "letest" 1.4 counts as this layout, so every value set below must survive
// launch() unchanged.
TEST_F(ControllerTest, StoredSettingsOfThisLayoutComeBack) {
    const QString folder = m_dir.path();
    store().setString(QStringLiteral("letest"), QStringLiteral("1.4"));
    store().setInteger(QStringLiteral("combien"), 1);
    store().setInteger(QStringLiteral("hexa"), 0);
    store().setInteger(QStringLiteral("sens"), 0);
    // Keys at indices 0, 9 and 11 are set to 1 and all others to 0, giving three boxes checked and
    // three bits in reg().
    for (int i = 0; i < reglages::count; ++i)
        store().setInteger(QString::fromLatin1(reglages::keys[i]), (i == 0 || i == 9 || i == 11) ? 1 : 0);
    store().setInteger(QStringLiteral("Cnull"), 7);
    store().setInteger(QStringLiteral("Cff"), 9);
    store().setString(QStringLiteral("chemin"), folder);
    store().setString(QStringLiteral("mechin"), folder);
    launch();
    EXPECT_EQ(o().o_combien->checkedId(), 1);
    EXPECT_FALSE(o().r_hexa->isChecked());
    EXPECT_FALSE(o().r_sens->isChecked());
    EXPECT_EQ(app->reg(), quint32(reglages::bCR | reglages::bUS | reglages::bff));
    const auto b = boxes(o());
    for (int i = 0; i < b.size(); ++i)
        EXPECT_EQ(b[i]->isChecked(), i == 0 || i == 9 || i == 11) << reglages::keys[i];
    EXPECT_EQ(o().o_C00->text(), QStringLiteral("7"));
    EXPECT_EQ(o().o_Cff->text(), QStringLiteral("9"));
    EXPECT_EQ(console->chemin(), folder);
    EXPECT_EQ(console->mechin(), folder);
    // With the second extent column, the stop classes are greyed from the start.
    EXPECT_FALSE(o().o_bCR->isEnabled());
}

// Each row starts from an emptied store that holds only "letest". The "older store" row has
// neither key and must come up on with 2 seconds shown. A stored zero seconds is also shown as 2.
TEST_F(ControllerTest, TapesEndComesBackAndIsOnInStoresWrittenBeforeIt) {
    const struct {
        const char* name;
        qint64 stop, secs; // -1: key absent
        bool on;
        const char* shown;
    } rows[] = {{"stored off", 0, 5, false, "5"},
                {"stored on", 1, 3, true, "3"},
                {"older store", -1, -1, true, "2"},
                {"zero seconds", 1, 0, true, "2"}};
    for (const auto& r : rows) {
        // Clearing here removes whatever the previous row and its launch wrote, so the absent-key
        // row really has no idleStop or idleSecs.
        store().clear();
        store().setString(QStringLiteral("letest"), QStringLiteral("1.4"));
        if (r.stop >= 0) store().setInteger(QStringLiteral("idleStop"), r.stop);
        if (r.secs >= 0) store().setInteger(QStringLiteral("idleSecs"), r.secs);
        launch();
        EXPECT_EQ(o().o_bIdle->isChecked(), r.on) << r.name;
        EXPECT_EQ(app->idleStop(), r.on) << r.name;
        EXPECT_EQ(o().o_Cidle->text(), QString::fromLatin1(r.shown)) << r.name;
        // Resetting ends this program, so the next row's launch() starts a fresh one that reads
        // the store again.
        app.reset();
    }
}

// A "letest" of 1.3 marks another layout. The stored CR, LF, Cnull and hexa are dropped rather
// than read, and the store is rewritten with the defaults and "letest" 1.4.
TEST_F(ControllerTest, AnotherLayoutReplacesEverySettingByTheDefaults) {
    store().setString(QStringLiteral("letest"), QStringLiteral("1.3"));
    store().setInteger(QStringLiteral("CR"), 1);
    store().setInteger(QStringLiteral("LF"), 0);
    store().setInteger(QStringLiteral("Cnull"), 7);
    store().setInteger(QStringLiteral("hexa"), 0);
    launch();
    EXPECT_EQ(app->reg(), quint32(reglages::bLF));
    EXPECT_EQ(app->ct_C00(), 20);
    EXPECT_TRUE(o().r_hexa->isChecked());
    EXPECT_EQ(store().stringForKey(QStringLiteral("letest")), QStringLiteral("1.4"));
    EXPECT_EQ(store().integerForKey(QStringLiteral("CR")), 0);
    EXPECT_EQ(store().integerForKey(QStringLiteral("Cnull")), 20);
}

// The stored table is a real copy that is then deleted, "chemin" names a folder that does not
// exist, and "mechin" is empty. All three fall back in the console only, and the store still holds
// the old table path.
TEST_F(ControllerTest, DeletedTableFallsBackToTheBuiltInOneUntilTheNextSave) {
    const QString gone = m_dir.filePath(QStringLiteral("mine.code"));
    QFile::copy(AppDelegate::defaultTablePath(), gone);
    store().setString(QStringLiteral("letest"), QStringLiteral("1.4"));
    store().setString(QStringLiteral("defoCode"), gone);
    store().setString(QStringLiteral("chemin"), m_dir.filePath(QStringLiteral("no-such-folder")));
    store().setString(QStringLiteral("mechin"), QString());
    ASSERT_TRUE(QFile::remove(gone));
    launch();
    EXPECT_EQ(console->defoCode(), AppDelegate::defaultTablePath());
    EXPECT_EQ(console->chemin(), AppDelegate::defaultFolder());
    EXPECT_EQ(console->mechin(), AppDelegate::defaultFolder());
    EXPECT_EQ(store().stringForKey(QStringLiteral("defoCode")), gone);
    app->prefere(false);
    EXPECT_EQ(store().stringForKey(QStringLiteral("defoCode")), AppDelegate::defaultTablePath());
}

// The first a_prefr() opens the panel and the second closes it. Closing writes nothing, so Cff
// stays 20 and ETX stays 0 until a_lire() starts a reading.
TEST_F(ControllerTest, CountTypedInThePanelIsStoredAtTheNextReadingNotWhenThePanelCloses) {
    plug(QByteArray(40, 'A'));
    launch();
    app->a_prefr();
    o().o_Cff->setText(QStringLiteral("12"));
    o().o_bETX->setChecked(true);
    app->a_prefr(); // closes the panel
    EXPECT_FALSE(o().o_Prefer->isVisible());
    EXPECT_EQ(store().integerForKey(QStringLiteral("Cff")), 20);
    EXPECT_EQ(store().integerForKey(QStringLiteral("ETX")), 0);

    app->a_lire();
    EXPECT_EQ(store().integerForKey(QStringLiteral("Cff")), 12);
    EXPECT_EQ(store().integerForKey(QStringLiteral("ETX")), 1);
    EXPECT_EQ(app->ct_Cff(), 12);
    // readingEnds() must confirm the stop before the end-of-program step, so the two saves are
    // checked separately.
    app->a_aret();
    ASSERT_TRUE(readingEnds());

    // And at the end of the program.
    o().o_C00->setText(QStringLiteral("33 frames"));
    // Terminating saves the panel's count. "33 frames" is taken as 33, so trailing words after the
    // number do not make the count refused.
    app->applicationWillTerminate();
    EXPECT_EQ(store().integerForKey(QStringLiteral("Cnull")), 33);
}

// Only the check box turns a leader end off: an emptied, zero or unreadable count is refused and the count
// in force is kept and shown again.
TEST_F(ControllerTest, CountThatIsEmptyZeroOrNotANumberKeepsThePreviousCount) {
    launch();
    // Each of these is refused: empty, zero, not a number and negative. After each save the count
    // in force, the stored Cnull and the field's text all stay or return to 20. Then "7" shows
    // that a valid count is still accepted.
    for (const char* typed : {"", "0", "many", "-5"}) {
        SCOPED_TRACE(typed);
        o().o_C00->setText(QString::fromLatin1(typed));
        app->prefere(false);
        EXPECT_EQ(app->ct_C00(), 20);
        EXPECT_EQ(store().integerForKey(QStringLiteral("Cnull")), 20);
        EXPECT_EQ(o().o_C00->text(), QStringLiteral("20"));
    }
    o().o_C00->setText(QStringLiteral("7"));
    app->prefere(false);
    EXPECT_EQ(app->ct_C00(), 7);
}

// A stored table that is there but refused must not leave the console without a table (mask 0, binary
// files of zeros): the built-in table is put in force and the operator told which file and why.
TEST_F(ControllerTest, RefusedStoredTableFallsBackToTheBuiltInOneAndSaysWhy) {
    // The file is written so it exists but is refused on load. The alert is expected to explain
    // that refusal as "2 keys at the top level".
    const QString broken = m_dir.filePath(QStringLiteral("broken.code"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{ name = broken; mask = 127; }");
    }
    store().setString(QStringLiteral("letest"), QStringLiteral("1.4"));
    store().setString(QStringLiteral("defoCode"), broken);
    launch();
    EXPECT_EQ(console->defoCode(), AppDelegate::defaultTablePath());
    // Only the low byte of the mask is compared. A value of 0x7F rather than 0 shows that a table
    // is in force after the fallback.
    EXPECT_EQ(console->masque() & 0xFF, 0x7Fu);
    EXPECT_FALSE(console->core().nameCode().isEmpty());
    // Alerts are searched by file name, because exactly one alert must name broken.code and carry
    // the reason.
    QStringList said;
    for (const tvgui::AlertSpec& a : host.alerts)
        if ((a.message + a.informative).contains(QLatin1String("broken.code")))
            said << a.message + a.informative;
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said.first().contains(QLatin1String("2 keys at the top level")))
        << said.first().toStdString();
}

} // namespace
