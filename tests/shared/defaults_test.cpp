#include "defaults.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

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
