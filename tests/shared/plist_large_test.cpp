// Property lists of hostile size: a dictionary with hundreds of thousands of keys must be read in about the
// time it takes to scan it, not stall the program that opens it (a key search per key made such a file
// take longer than any operator waits). This binary has a short time-out of its own: a stall fails it.
#include "plist.h"

#include <gtest/gtest.h>

namespace {

constexpr int kKeys = 200000;

// Keys of one length, so that telling two apart takes a full comparison.
QByteArray key(int i) {
    return "k" + QByteArray::number(i).rightJustified(6, '0');
}

QByteArray oldStyle(bool braces) {
    QByteArray t = braces ? "{\n" : "";
    for (int i = 0; i < kKeys; ++i)
        t += key(i) + " = \"" + QByteArray::number(i) + "\";\n";
    return braces ? t + "}\n" : t;
}

QByteArray xml() {
    QByteArray t = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict>\n";
    for (int i = 0; i < kKeys; ++i)
        t += "<key>" + key(i) + "</key><string>" + QByteArray::number(i) + "</string>\n";
    return t + "</dict></plist>\n";
}

struct LargeCase {
    const char* name;
    QByteArray (*make)();
    bool strings; // read as a strings file
};

class PlistLarge : public ::testing::TestWithParam<LargeCase> {};

TEST_P(PlistLarge, EveryKeyReadOnceAndFoundAgain) {
    const LargeCase& c = GetParam();
    const QByteArray bytes = c.make();
    const plist::ParseResult r = c.strings ? plist::parseStrings(bytes) : plist::parse(bytes);
    ASSERT_TRUE(r.ok) << r.error.message.toStdString();
    const plist::PlistDict* d = plist::asDict(r.value);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->size(), kKeys);
    for (int i : {0, 1, kKeys / 2, kKeys - 1})
        EXPECT_EQ(d->value(QString::fromLatin1(key(i))).toString(), QString::number(i)) << i;
    EXPECT_EQ(d->keys().constLast(), QString::fromLatin1(key(kKeys - 1))); // file order kept
}

INSTANTIATE_TEST_SUITE_P(Forms, PlistLarge,
                         ::testing::Values(LargeCase{"old_style", [] { return oldStyle(true); }, false},
                                           LargeCase{"strings_file", [] { return oldStyle(false); }, true},
                                           LargeCase{"xml", &xml, false}),
                         [](const ::testing::TestParamInfo<LargeCase>& tested) {
                             return std::string(tested.param.name);
                         });

TEST(PlistDictIndex, ReplaceAndRemoveKeepOrderAndLookUps) {
    plist::PlistDict d;
    for (int i = 0; i < 5; ++i)
        d.insert(QString::number(i), i);
    d.insert(QStringLiteral("2"), 20); // a later duplicate replaces in place
    EXPECT_EQ(d.keys(), QStringList({"0", "1", "2", "3", "4"}));
    EXPECT_TRUE(d.remove(QStringLiteral("1")));
    EXPECT_FALSE(d.remove(QStringLiteral("1")));
    EXPECT_EQ(d.keys(), QStringList({"0", "2", "3", "4"}));
    // The keys after the removed one are still found, with their own values.
    EXPECT_EQ(d.value(QStringLiteral("2")).toInt(), 20);
    EXPECT_EQ(d.value(QStringLiteral("4")).toInt(), 4);
    EXPECT_FALSE(d.contains(QStringLiteral("1")));
    d.insert(QStringLiteral("1"), 10); // comes back at the end
    EXPECT_EQ(d.keys().constLast(), QStringLiteral("1"));
    EXPECT_EQ(d.value(QStringLiteral("1")).toInt(), 10);
    EXPECT_EQ(d.value(QStringLiteral("3")).toInt(), 3);
}

} // namespace
