/*
 * Tests the GUI's application-services layer: path helpers, file-item inspection, alerts and the
 * folder chooser routed through a recording UI host, the strings-table writer, and the whole-file
 * writers. The fixtures change process-wide state in SetUp (the main bundle, the UI host instance,
 * HOME) and undo the host and HOME in TearDown. Tests that read alerts or panels rely on
 * WithBundle having installed the host before the call. Writer output is compared as native-order
 * UTF-16 bytes built by units, and one test parses that output back with the strings reader.
 */
#include "AppServices.h"
#include "atomic_file.h"
#include "bundle.h"
#include "plist.h"
#include "uihost.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace tvgui;
using tvcore::Bundle;

namespace {

// UTF-16 in the machine's byte order, as the writer produces it.
QByteArray units(const QString& s) {
    // Each QChar is one UTF-16 code unit of two bytes, so "ab" gives 4 bytes; on a little-endian
    // machine 'a' comes out as 61 00.
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

// Parent folders are made first because the atomic writer is handed the full path. An ASSERT in
// this void helper returns only from touch, and the calling test carries on.
void touch(const QString& path, const QByteArray& data = "x") {
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(tvcore::writeFileAtomically(path, data));
}

// A private bundle with a string table, and a recording UI host, for the alerts and the chooser.
class WithBundle : public ::testing::Test {
protected:
    void SetUp() override {
        // "Ok" maps to "NOT USED", so a button that reads "NOT USED" shows the key was looked up
        // rather than shown as given.
        touch(res.path() + "/en.lproj/Msgs.strings",
              "\"defoTitre\" = \"Reader\";\n\"Ok\" = \"NOT USED\";\n\"Annuler\" = \"Cancel\";\n"
              "\"Autre\" = \"Other\";\n\"titreX\" = \"Some title\";\n\"choose\" = \"Choose a table\";\n");
        // The resource folder is put in the environment only around setupMain and removed at once,
        // so no later code in the process sees the variable.
        qputenv("TV_RESOURCES_APPTEST", QFile::encodeName(res.path()));
        Bundle::setupMain("apptest", "Msgs");
        qunsetenv("TV_RESOURCES_APPTEST");
        Bundle::main().setLanguage("en");
        // The host is installed last and cleared in TearDown, so no later test is left holding a
        // pointer to this fixture's destroyed member.
        UiHost::setInstance(&host);
    }
    void TearDown() override { UiHost::setInstance(nullptr); }
    QTemporaryDir res;
    RecordingUiHost host;
};

// Runs with HOME pointing at a private folder.
class WithHome : public ::testing::Test {
protected:
    void SetUp() override {
        oldHome = qgetenv("HOME");
        // The canonical path makes expectations match paths with links resolved. "ann" and its
        // sibling "anna" share a prefix, which lets pathUser be checked at a folder boundary.
        home = QDir(tmp.path()).canonicalPath() + "/ann";
        QDir().mkpath(home + "/tapes");
        QDir().mkpath(tmp.path() + "/anna");
        qputenv("HOME", QFile::encodeName(home));
    }
    // TearDown also runs after a failed assertion, so HOME is put back either way.
    void TearDown() override { qputenv("HOME", oldHome); }
    QTemporaryDir tmp;
    QString home;
    QByteArray oldHome;
};

} // namespace

// Rows, traced: a trailing slash is dropped before the parent is taken ("/a/b/" gives "/a"), the
// root stays "/", a bare name gives "", and "a//b" gives "a".
TEST(AppServicesPaths, SaVoie) {
    const struct {
        const char* in;
        const char* out;
    } rows[] = {
        {"/a/b/c", "/a/b"}, {"/a/b/", "/a"}, {"/a", "/"}, {"/", "/"}, {"c", ""}, {"", ""}, {"a//b", "a"},
    };
    for (const auto& r : rows)
        EXPECT_EQ(AppServices::SaVoie(r.in), QString(r.out)) << r.in;
}

// The rows fix the codes: 1 when both are empty, 2 when equal, 3 when the first lies inside the
// second, 4 the other way round, and 0 otherwise, including when only one is empty.
TEST(AppServicesPaths, RelationChemin) {
    const struct {
        const char* c1;
        const char* c2;
        int code;
    } rows[] = {
        {"", "", 1},     {"/a", "/a", 2}, {"/a/b", "/a", 3}, {"/a", "/a/b", 4},
        {"/a", "/b", 0}, {"", "/a", 0},   {"/a", "", 0},
    };
    for (const auto& r : rows)
        EXPECT_EQ(AppServices::relationChemin1(r.c1, r.c2), r.code) << r.c1 << " | " << r.c2;
}

// The é is two UTF-8 bytes, and each is escaped (%C3%A9); the space becomes %20 and '#' becomes
// %23. The dot in ".srt" stays as it is.
TEST(AppServicesPaths, LURLEscapesAllButLettersDigitsAndSlash) {
    EXPECT_EQ(AppServices::lURL(QString::fromUtf8("/tapes/my tape é#1.srt")),
              "/tapes/my%20tape%20%C3%A9%231.srt");
    EXPECT_EQ(AppServices::lURL("abcXYZ019/"), "abcXYZ019/");
}

// Only existing folders are resolved. In "tapes/../tapes/x/y.srt" the existing part becomes
// "tapes" and "x/y.srt" is kept. Because "new dir" does not exist, its ".." is kept literally.
TEST_F(WithHome, LocalpathKeepsANotYetExistingTail) {
    EXPECT_EQ(AppServices::localpath(""), "");
    EXPECT_EQ(AppServices::localpath(home + "/tapes/new.srt"), home + "/tapes/new.srt");
    // The part that exists is shown in display form, the missing tail as typed.
    EXPECT_EQ(AppServices::localpath(home + "/tapes/../tapes/x/y.srt"), home + "/tapes/x/y.srt");
    EXPECT_EQ(AppServices::localpath(home + "/tapes/new dir/../y.srt"), home + "/tapes/new dir/../y.srt");
    EXPECT_EQ(AppServices::localpath(home + "/tapes/../tapes"), home + "/tapes");
    EXPECT_EQ(AppServices::localpath("never/there.txt"), "never/there.txt");
}

// The home prefix becomes "~" even for a file that does not exist yet. The existing sibling "anna"
// is returned in canonical form and not as "~a".
TEST_F(WithHome, PathUser) {
    touch(home + "/tapes/t1.srt");
    const struct {
        QString in;
        QString out;
    } rows[] = {
        {home + "/tapes/t1.srt", "~/tapes/t1.srt"},
        {home, "~"},
        {home + "/", "~"},
        {home + "/tapes/later.srt", "~/tapes/later.srt"},
        {tmp.path() + "/anna",
         QDir(tmp.path()).canonicalPath() + "/anna"}, // a sibling that shares the prefix
        {"/", "/"},
        {"", ""},
    };
    for (const auto& r : rows)
        EXPECT_EQ(AppServices::pathUser(r.in), r.out) << r.in.toStdString();
}

// The flag values are compared whole, row by row. Links report no kind; a folder and the root do.
TEST(AppServicesItems, InfoFichierFlags) {
    QTemporaryDir dir;
    const QString d = dir.path();
    touch(d + "/plain.txt", "hello");
    touch(d + "/.hidden", "h");
    touch(d + "/tool", "#!/bin/sh\n");
    QFile::setPermissions(d + "/tool", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkpath(d + "/folder");
    QFile::link(d + "/folder", d + "/linkdir");
    QFile::link(d + "/gone", d + "/broken");
    QFile::link(d + "/plain.txt", d + "/.dotlink");
    const struct {
        const char* name;
        QString path;
        QString leNom;
        qint32 flags;
        bool kind;
    } rows[] = {
        {"plain file", d + "/plain.txt", "plain.txt", 0x0001, true},
        {"hidden file", d + "/.hidden", ".hidden", 0x0041, true},
        {"executable", d + "/tool", "tool", 0x0005, true},
        {"folder", d + "/folder", "folder", 0x0008, true},
        {"link to folder", d + "/linkdir", "linkdir", 0x0080, false},
        {"broken link", d + "/broken", "broken", 0x0020, false},
        {"dot link", d + "/.dotlink", ".dotlink", 0x00C0, false},
        {"missing", d + "/nothing", "nothing", 0x0800, false},
        {"empty path", "", "", 0x0800, false},
        {"root volume", "/", "/", 0x1008, true},
    };
    for (const auto& r : rows) {
        // kind starts as "stale", so a row that expects no kind proves the call empties it rather
        // than leaving it untouched.
        QByteArray kind = "stale";
        EXPECT_EQ(AppServices::InfoFichier(r.path, r.leNom, &kind), r.flags) << r.name;
        EXPECT_EQ(!kind.isEmpty(), r.kind) << r.name << ": " << kind.constData();
        EXPECT_LE(kind.size(), 249) << r.name;
    }
    EXPECT_TRUE(AppServices::estDossier(d + "/folder"));
    EXPECT_TRUE(AppServices::estDossier(d + "/folder/"));
    // A link to a folder does not count, and neither does a path ending in a slash that fails to
    // resolve; the trailing slash on a real folder is accepted.
    EXPECT_FALSE(AppServices::estDossier(d + "/linkdir"));
    EXPECT_FALSE(AppServices::estDossier(d + "/plain.txt"));
    EXPECT_FALSE(AppServices::estDossier(d + "/tool")); // an application is not a plain folder
    EXPECT_FALSE(AppServices::estDossier(d + "/nothing"));
}

TEST_F(WithBundle, AlertDefaults) {
    AppServices::auFeu(QString(), QString(), QString(), QString(), QString(), QIcon());
    AppServices::auFeu("100% read <ok>", "Ok");
    AppServices::auFeu("msg", "titreX", "Annuler", "Autre", "Ok", QIcon());
    AppServices::auFeu_bouton_icon("titreX", "Ok", QIcon());
    QPixmap pm(8, 8);
    pm.fill(Qt::red);
    AppServices::auFeu_defBouton_icon("with icon", QString(), QIcon(pm));
    // Alerts are recorded in call order, so expected[i] describes the i-th call above. An empty
    // text comes through as a single space, and a missing title falls back to the "defoTitre"
    // entry.
    ASSERT_EQ(host.alerts.size(), 5);
    const struct {
        QString message, informative;
        QStringList buttons;
    } expected[] = {
        {"Reader", " ", {"NOT USED"}},              // no title, no text; the button "Ok", looked up
        {"Reader", "100% read <ok>", {"NOT USED"}}, // a given button key is looked up
        {"Some title", "msg", {"Cancel", "Other", "NOT USED"}},
        {"Some title", " ", {"NOT USED"}}, // first argument is the title
        {"Reader", "with icon", {"NOT USED"}},
    };
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(host.alerts[i].message, expected[i].message) << i;
        EXPECT_EQ(host.alerts[i].informative, expected[i].informative) << i;
        EXPECT_EQ(host.alerts[i].buttons, expected[i].buttons) << i;
    }
    EXPECT_TRUE(host.alerts[0].icon.isNull());
    EXPECT_FALSE(host.alerts[4].icon.isNull());
}

TEST_F(WithBundle, ChooserAsksThroughTheHost) {
    QTemporaryDir dir;
    // Exactly one answer is queued. The first chooser call consumes it, and the second finds the
    // queue empty and returns an empty string.
    host.answers.append({dir.path() + "/t.code", -1, {}});
    EXPECT_EQ(AppServices::prise_Dossier("choose", false, true, {"code", "txt"}, dir.path() + "/old.code"),
              dir.path() + "/t.code");
    EXPECT_EQ(AppServices::prise_Dossier("choose", true, false, {}), QString()); // no answer left: cancel
    ASSERT_EQ(host.panels.size(), 2);
    EXPECT_EQ(host.panels[0].message, "Choose a table");
    // The start folder is the folder of the given old file. The extensions {"code","txt"} become
    // the single filter "(*.code *.txt)", and the message key "choose" is looked up.
    EXPECT_EQ(host.panels[0].startFolder, dir.path());
    EXPECT_EQ(host.panels[0].nameFilters, QStringList{"(*.code *.txt)"});
    EXPECT_TRUE(host.panels[0].chooseFiles);
    EXPECT_FALSE(host.panels[1].chooseFiles);
    EXPECT_TRUE(host.panels[1].canCreateFolders);
}

// A key call (false) writes the quoted key and a space. A value call (true) writes "= ", the
// quoted value and " ;", then, when a comment is given, three spaces, "//" and the comment, and
// ends with a CR.
TEST(AppServicesWriter, EntryWithComment) {
    QByteArray out;
    AppServices::stringTexte("A\"B", out, false);
    AppServices::stringTexte("x", out, true, "c");
    EXPECT_EQ(out, units("\"A\\\"B\" = \"x\" ;   //c\r"));
    QByteArray plain;
    AppServices::stringTexte("k", plain, false);
    AppServices::stringTexte("v", plain, true);
    EXPECT_EQ(plain, units("\"k\" = \"v\" ;\r"));
}

// NUL is dropped and both Unicode separators become \r. Vertical tab, other controls and non-ASCII
// characters pass through raw.
TEST(AppServicesWriter, Escapes) {
    const struct {
        const char* name;
        QString in;
        QString out;
    } rows[] = {
        {"nul dropped", QString::fromUtf16(u"a\u0000b", 3), "ab"},
        {"backspace", QString::fromUtf16(u"\b"), "\\b"},
        {"tab", "\t", "\\t"},
        {"line feed", "\n", "\\n"},
        {"form feed", "\f", "\\f"},
        {"carriage return", "\r", "\\r"},
        {"quote", "\"", "\\\""},
        {"apostrophe", "'", "\\'"},
        {"backslash", "\\", "\\\\"},
        {"line separator", QString(QChar(0x2028)), "\\r"},
        {"paragraph separator", QString(QChar(0x2029)), "\\r"},
        {"vertical tab kept", "\v", "\v"},
        {"other control kept", QString(QChar(0x01)), QString(QChar(0x01))},
        {"non-ascii kept", QString::fromUtf16(u"é€😀"), QString::fromUtf16(u"é€😀")},
    };
    for (const auto& r : rows) {
        QByteArray out;
        AppServices::stringTexte(r.in, out, false);
        EXPECT_EQ(out, units("\"" + r.out + "\" ")) << r.name;
    }
    // Null or empty values write nothing at all, not even quotes, "=" or the comment.
    QByteArray none;
    AppServices::stringTexte(QString(), none, true, "c");
    AppServices::stringTexte("", none, false);
    AppServices::stringTexte(QString(), none);
    EXPECT_TRUE(none.isEmpty());
}

TEST(AppServicesWriter, LongValuesAreWrittenWhole) {
    // 300 characters, some escaped, cross the internal flush point several times.
    QString value;
    // A quote falls at every i divisible by 7 (0, 7, …, 294), which is 43 quotes. The escaped
    // value is therefore 300 + 43 = 343 characters.
    for (int i = 0; i < 300; ++i)
        value += (i % 7 == 0) ? QChar(u'"') : QChar(u'a' + i % 26);
    QString escaped = value;
    escaped.replace("\"", "\\\"");
    QByteArray out;
    AppServices::stringTexte(value, out, true);
    EXPECT_EQ(out, units("= \"" + escaped + "\" ;\r"));
    // The plain writer has no length limit either.
    const QString big(2000, QChar(0x00E9));
    QByteArray plain("pre");
    AppServices::stringTexte(big, plain);
    EXPECT_EQ(plain, "pre" + units(big));
}

// What the writer produces, our reader reads back to the same key and value.
TEST(AppServicesWriter, RoundTripsThroughTheStringsReader) {
    const QString nasty[] = {"plain",
                             "A\"B",
                             "back\\slash 'q'",
                             "tab\there\nnew\rline",
                             QString(300, u'z'),
                             QString::fromUtf16(u"accents é ü 😀"),
                             "\b\f\v"};
    QByteArray table;
    // A native-order byte-order mark starts the table, as a UTF-16 strings file would.
    const char16_t bom = 0xFEFF;
    table.append(reinterpret_cast<const char*>(&bom), 2);
    for (int i = 0; i < int(std::size(nasty)); ++i) {
        AppServices::stringTexte(QString("key%1 %2").arg(i).arg(nasty[i]), table, false);
        // Odd entries carry a comment with a line feed in it. The parse succeeding with exactly
        // one entry per value shows the comment did not spill into the table.
        AppServices::stringTexte(nasty[i], table, true, i % 2 ? QString("note\n%1").arg(i) : QString());
    }
    const plist::ParseResult r = plist::parseStrings(table);
    ASSERT_TRUE(r.ok) << r.error.message.toStdString() << " line " << r.error.line;
    const plist::PlistDict* d = plist::asDict(r.value);
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->size(), qsizetype(std::size(nasty)));
    for (int i = 0; i < int(std::size(nasty)); ++i)
        EXPECT_EQ(d->value(QString("key%1 %2").arg(i).arg(nasty[i])).toString(), nasty[i]) << i;
}

TEST(AppServicesFiles, WritersProduceExactBytes) {
    QTemporaryDir dir;
    const QString text = QString::fromUtf16(u"Tape é\r\n😀");
    ASSERT_TRUE(AppServices::ecritUtf16(dir.filePath("u16.txt"), text));
    ASSERT_TRUE(AppServices::ecritUtf8(dir.filePath("u8.txt"), text));
    QByteArray u16, u8;
    ASSERT_TRUE(tvcore::readWholeFile(dir.filePath("u16.txt"), &u16));
    ASSERT_TRUE(tvcore::readWholeFile(dir.filePath("u8.txt"), &u8));
    // The UTF-16 file is expected to be the bytes FF FE followed by the text's native-order units;
    // the UTF-8 file has no byte-order mark.
    EXPECT_EQ(u16, QByteArray("\xFF\xFE", 2) + units(text));
    EXPECT_EQ(u8, text.toUtf8());
    // Replacing a longer file leaves nothing of it behind.
    ASSERT_TRUE(AppServices::ecritUtf8(dir.filePath("u16.txt"), "z"));
    ASSERT_TRUE(tvcore::readWholeFile(dir.filePath("u16.txt"), &u16));
    EXPECT_EQ(u16, "z");
}

TEST(AppServicesFiles, FailedWriteIsReportedAndKeepsTheOldFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("keep.txt");
    ASSERT_TRUE(AppServices::ecritUtf8(path, "good"));
    QString why;
    EXPECT_FALSE(AppServices::ecritUtf16(dir.filePath("missing/folder/x.txt"), "t", &why));
    EXPECT_TRUE(why.contains("missing/folder/x.txt"));
    // A folder as the target also fails.
    EXPECT_FALSE(AppServices::ecritUtf8(dir.path(), "t"));
    // A disk that fills up half way (a file-size limit stands for it).
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 512;
    auto previous = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const bool ok16 = AppServices::ecritUtf16(path, QString(5000, u'x'));
    const bool ok8 = AppServices::ecritUtf8(path, QString(5000, u'x'));
    // The limit and the signal handler are restored before any check runs, so later output and
    // tests are not capped.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, previous);
    EXPECT_FALSE(ok16);
    EXPECT_FALSE(ok8);
    QByteArray back;
    ASSERT_TRUE(tvcore::readWholeFile(path, &back));
    // "good" surviving shows that neither failed writer truncated the existing file.
    EXPECT_EQ(back, "good");
}

TEST(AppServicesFiles, HandleInitTruncates) {
    QTemporaryDir dir;
    const QString path = dir.filePath("h.bin");
    touch(path, "old contents");
    {
        // f lives only in this block, so the read-back below happens after it has gone out of
        // scope.
        auto f = AppServices::handleInit(path);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->pos(), 0);
        EXPECT_EQ(QFileInfo(path).size(), 0);
        f->write("new");
    }
    QByteArray back;
    ASSERT_TRUE(tvcore::readWholeFile(path, &back));
    EXPECT_EQ(back, "new");
    // A folder, a path with missing parents, and an empty path each give nullptr.
    EXPECT_EQ(AppServices::handleInit(dir.path()), nullptr);
    EXPECT_EQ(AppServices::handleInit(dir.filePath("no/such/x")), nullptr);
    EXPECT_EQ(AppServices::handleInit(QString()), nullptr);
}

// The guide: opened in the desktop's browser; without one (the desktop cannot open the page) or without the
// page, the operator is told where the guide is instead of a key that does nothing.
TEST_F(WithBundle, GuideOpensOrSaysWhereItIs) {
    // The table is rewritten and the bundle set up again, so "Ok" now reads "OK" and both guide
    // messages exist; the host installed by SetUp stays in place.
    touch(res.path() + "/en.lproj/Msgs.strings",
          "\"defoTitre\" = \"Reader\";\n\"Ok\" = \"OK\";\n\"sansAide\" = \"No guide: %1\";\n"
          "\"aideAilleurs\" = \"Open this file in a browser: %1\";\n");
    qputenv("TV_RESOURCES_APPTEST", QFile::encodeName(res.path()));
    Bundle::setupMain("apptest", "Msgs");
    qunsetenv("TV_RESOURCES_APPTEST");
    Bundle::main().setLanguage("en");
    const QString page = res.path() + "/laide/index.html";

    // No page exists yet, so the call returns false and one alert shows the page path in place of
    // %1.
    EXPECT_FALSE(AppServices::ouvreAide("sansAide"));
    ASSERT_EQ(host.alerts.size(), 1);
    EXPECT_EQ(host.alerts[0].informative, "No guide: " + page);

    touch(page, "<html></html>");
    // The page now exists but the host refuses URLs, so a second alert tells where the file is,
    // with the single "OK" button.
    host.canOpenUrls = false;
    EXPECT_FALSE(AppServices::ouvreAide("sansAide"));
    ASSERT_EQ(host.alerts.size(), 2);
    EXPECT_EQ(host.alerts[1].informative, "Open this file in a browser: " + page);
    EXPECT_EQ(host.alerts[1].buttons, QStringList{"OK"});

    host.canOpenUrls = true;
    // Success adds no alert, and the page is opened as a local-file URL.
    EXPECT_TRUE(AppServices::ouvreAide("sansAide"));
    EXPECT_EQ(host.alerts.size(), 2);
    ASSERT_EQ(host.opened.size(), 1);
    EXPECT_EQ(host.opened[0], QUrl::fromLocalFile(page));
}
