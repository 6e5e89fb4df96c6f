/*
 * Exercises Bundle's string tables and resource lookup against a resource folder that the fixture
 * writes afresh for every test: an English table in en.lproj, a UTF-16 French one in fr.lproj, a
 * table at the root and a few plain resources. Lookups fall back from the chosen language to
 * English and then to the key itself; setupMain picks the main bundle's folder from an environment
 * variable.
 */
#include "atomic_file.h"
#include "bundle.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tvcore;

namespace {

// Writes the byte-order mark FF FE, then each UTF-16 code unit low byte first: "h" (0x0068)
// becomes 68 00.
QByteArray utf16le(const QString& s) {
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : s) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

void put(const QString& path, const QByteArray& data) {
    // writeFileAtomically does not create missing folders, so the lproj and laide folders are made
    // first.
    QDir().mkpath(QFileInfo(path).path());
    ASSERT_TRUE(writeFileAtomically(path, data));
}

} // namespace

class BundleTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = dir.path();
        put(root + "/en.lproj/Msgs.strings",
            "/* English */\n\"hello\" = \"Hello\";\n\"only_en\" = \"English only\";\n");
        // French table in UTF-16 with a byte-order mark, as older tools wrote them.
        put(root + "/fr.lproj/Msgs.strings",
            utf16le("\"hello\" = \"Bonjour\";\r\"quote\" = \"l\\'\\\"x\\\"\";\r"));
        // Outside any lproj folder, this table is still found for "vendeur" while the language is
        // French.
        put(root + "/device.strings", "\"vendeur\" = \"1234\";");
        put(root + "/ASCII7b.code", "{}");
        put(root + "/laide/index.html", "<html/>");
        put(root + "/Ic128.png", "png");
    }
    QTemporaryDir dir;
    QString root;
};

TEST_F(BundleTest, LookupFallsBackFromFrenchToEnglishToKey) {
    Bundle b(root, "Msgs");
    b.setLanguage("fr");
    EXPECT_EQ(b.localizedString("hello"), "Bonjour");
    EXPECT_EQ(b.localizedString("quote"), "l'\"x\"");
    EXPECT_EQ(b.localizedString("only_en"), "English only");
    EXPECT_EQ(b.localizedString("missing key"), "missing key");
    EXPECT_EQ(b.localizedString("vendeur", "device"), "1234");
    EXPECT_EQ(b.localizedString("hello", "NoSuchTable"), "hello");
    b.setLanguage("en");
    EXPECT_EQ(b.localizedString("hello"), "Hello");
}

TEST_F(BundleTest, ResourcesByNameTypeAndFolder) {
    Bundle b(root);
    EXPECT_EQ(b.pathForResource("ASCII7b", "code"), root + "/ASCII7b.code");
    // The type may be given apart or as part of the name; both give the same path.
    EXPECT_EQ(b.pathForResource("ASCII7b.code"), root + "/ASCII7b.code");
    EXPECT_EQ(b.pathForResource("index", "html", "laide"), root + "/laide/index.html");
    EXPECT_EQ(b.pathForImageResource("Ic128"), root + "/Ic128.png");
    EXPECT_TRUE(b.pathForResource("absent", "png").isEmpty());
    EXPECT_TRUE(Bundle(QString()).pathForResource("ASCII7b", "code").isEmpty());
}

TEST_F(BundleTest, EnvironmentVariableChoosesTheFolder) {
    // The variable is named after the program in capitals, and it is unset right after setupMain,
    // so the folder is chosen once, at setup.
    qputenv("TV_RESOURCES_TESTPROG", QFile::encodeName(root));
    Bundle::setupMain("testprog", "Msgs");
    qunsetenv("TV_RESOURCES_TESTPROG");
    Bundle::main().setLanguage("en");
    EXPECT_EQ(QDir(Bundle::main().resourceFolder()), QDir(root));
    EXPECT_EQ(tr_key("hello"), "Hello");
}

// The program's own tables must parse: a syntax error there would show raw keys to the operator.
TEST(BundleResources, ProgramTablesParseInBothLanguages) {
    const struct {
        const char* program;
        const char* table;
    } rows[] = {{"tarvel", "Localisable"}, {"zazozid", "Localized"}};
    for (const auto& row : rows) {
        Bundle b(QStringLiteral(TV_SOURCE_RESOURCES "/") + row.program, row.table);
        for (const char* lang : {"en", "fr"}) {
            b.setLanguage(lang);
            EXPECT_NE(b.localizedString("defoTitre"), "defoTitre") << row.program << " " << lang;
        }
    }
}
