#include "defaults.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tvcore;

class DefaultsTest : public ::testing::Test {
protected:
    void SetUp() override { Defaults::useFileForTesting(dir.filePath("store.conf")); }
    void TearDown() override { Defaults::useFileForTesting(QString()); }
    QTemporaryDir dir;
};

TEST_F(DefaultsTest, StringsAndIntegersSurviveAReload) {
    auto& d = Defaults::standard();
    d.setString("letest", "1.4");
    d.setInteger("combien", 1234567890123);
    d.setInteger("neg", -7);
    d.setString("chemin", "/home/x/tape é.code");
    d.sync();
    // A new store on the same file sees what the first one wrote.
    Defaults::useFileForTesting(dir.filePath("store.conf"));
    auto& e = Defaults::standard();
    EXPECT_EQ(e.stringForKey("letest"), QString("1.4"));
    EXPECT_EQ(e.integerForKey("combien"), 1234567890123);
    EXPECT_EQ(e.integerForKey("neg"), -7);
    EXPECT_EQ(e.stringForKey("chemin"), QString("/home/x/tape é.code"));
}

TEST_F(DefaultsTest, AbsentAndNonNumericKeys) {
    auto& d = Defaults::standard();
    EXPECT_FALSE(d.hasKey("nope"));
    EXPECT_EQ(d.stringForKey("nope"), std::nullopt);
    EXPECT_EQ(d.integerForKey("nope"), 0);
    d.setString("word", "abc");
    d.setString("lead", "12abc");
    EXPECT_EQ(d.integerForKey("word"), 0);
    EXPECT_EQ(d.integerForKey("lead"), 12);
    d.remove("word");
    EXPECT_FALSE(d.hasKey("word"));
    d.clear();
    EXPECT_FALSE(d.hasKey("lead"));
}

// The programs store their settings as they end; a value set just before exit must reach the file.
TEST_F(DefaultsTest, ValueSetJustBeforeExitIsWritten) {
    const QString path = dir.filePath("exit.conf");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Defaults::useFileForTesting(path);
        Defaults::standard().setString("letest", "O2");
        std::exit(0); // static destructors run, no explicit sync
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    Defaults::useFileForTesting(path);
    EXPECT_EQ(Defaults::standard().stringForKey("letest"), QString("O2"));
}

// A pipe, a device or a huge file where the settings live is not read (a pipe would hold the program in
// open() before any window): the defaults are used, changes live on, and the file is left as it was.
TEST_F(DefaultsTest, SettingsThatAreNoFileOrTooLargeAreRefusedAndTheDefaultsUsed) {
    const QString fifo = dir.filePath("fifo.conf");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = dir.filePath("huge.conf");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.write("[General]\nletest=O2\n") > 0);
        ASSERT_TRUE(f.resize(kMaxSettingsBytes + 1));
    }
    for (const QString& path : {fifo, huge, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(path.toStdString());
        Defaults::useFileForTesting(path);
        auto& d = Defaults::standard();
        EXPECT_FALSE(d.hasKey("letest"));
        d.setString("letest", "1.4");
        EXPECT_EQ(d.stringForKey("letest"), QString("1.4"));
        EXPECT_TRUE(d.sync());
    }
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(QFileInfo(huge).size(), kMaxSettingsBytes + 1);
}
