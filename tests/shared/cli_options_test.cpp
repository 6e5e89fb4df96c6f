// The option parser both command-line companions use.
#include "cli_options.h"

#include <gtest/gtest.h>

namespace {

// Builds a fresh option table for each case. The fourth field is the help text and the fifth is
// the default. An empty value name makes an option a flag, as with comma and seven. A short letter
// of 0 leaves table reachable only by its long name.
tvcli::Options sample() {
    return tvcli::Options(
        {{QStringLiteral("table"), 0, QStringLiteral("FILE"), QStringLiteral("the table"), {}},
         {QStringLiteral("output"), 'o', QStringLiteral("FILE"), QStringLiteral("output"), {}},
         {QStringLiteral("comma"), 'c', QString(), QStringLiteral("commas"), {}},
         {QStringLiteral("seven"), 's', QString(), QStringLiteral("seven bits"), {}}});
}

TEST(CliOptions, ParsesTheUsualForms) {
    struct Row {
        const char* name;
        QStringList args;
        QString table, output;
        bool comma, seven;
        QStringList positional;
    };
    // In each row, the fields after the arguments give the expected table, output, comma, seven
    // and operands. For example, in ShortCluster, "-cso x" sets c and s, and o, left with nothing
    // glued after it, takes the next argument x.
    const Row rows[] = {
        {"LongWithSpace", {"--table", "t.code", "a"}, "t.code", {}, false, false, {"a"}},
        {"LongWithEquals", {"--table=t.code"}, "t.code", {}, false, false, {}},
        {"ShortWithSpace", {"-o", "x", "a", "b"}, {}, "x", false, false, {"a", "b"}},
        {"ShortGlued", {"-ox"}, {}, "x", false, false, {}},
        {"ShortCluster", {"-cso", "x"}, {}, "x", true, true, {}},
        {"DashIsAnOperand", {"-", "--comma"}, {}, {}, true, false, {"-"}},
        {"DoubleDashEndsOptions", {"--", "--comma", "-o"}, {}, {}, false, false, {"--comma", "-o"}},
        {"LastValueWins", {"--table", "a", "--table", "b"}, "b", {}, false, false, {}},
    };
    // Each row gets its own Options from sample(), so nothing one row sets is seen by the next.
    for (const Row& row : rows) {
        tvcli::Options o = sample();
        QString error;
        ASSERT_TRUE(o.parse(row.args, &error)) << row.name << ": " << error.toStdString();
        EXPECT_EQ(o.value(QStringLiteral("table")), row.table) << row.name;
        EXPECT_EQ(o.value(QStringLiteral("output")), row.output) << row.name;
        EXPECT_EQ(o.isSet(QStringLiteral("comma")), row.comma) << row.name;
        EXPECT_EQ(o.isSet(QStringLiteral("seven")), row.seven) << row.name;
        EXPECT_EQ(o.positional(), row.positional) << row.name;
    }
    // "--table=" gives table an empty value. valueIfSet returns an empty but non-null string for
    // it and a null one for output, which was never given, so a caller can tell the two apart.
    tvcli::Options o = sample();
    QString error;
    ASSERT_TRUE(o.parse({QStringLiteral("--table=")}, &error));
    EXPECT_TRUE(o.valueIfSet(QStringLiteral("table")).isEmpty());
    EXPECT_FALSE(o.valueIfSet(QStringLiteral("table")).isNull())
        << "given empty is not the same as not given";
    EXPECT_TRUE(o.valueIfSet(QStringLiteral("output")).isNull());
}

TEST(CliOptions, RefusesWhatItDoesNotKnow) {
    struct Row {
        const char* name;
        QStringList args;
        const char* says;
    };
    // Each row names only a fragment that the error text must contain, not the whole message.
    const Row rows[] = {
        {"UnknownLong", {"--colour"}, "unknown option '--colour'"},
        {"UnknownShort", {"-x"}, "unknown option '-x'"},
        {"MissingValue", {"--table"}, "needs a value"},
        {"FlagWithValue", {"--comma=yes"}, "takes no value"},
    };
    for (const Row& row : rows) {
        tvcli::Options o = sample();
        QString error;
        EXPECT_FALSE(o.parse(row.args, &error)) << row.name;
        EXPECT_TRUE(error.contains(QLatin1String(row.says))) << row.name << ": " << error.toStdString();
    }
}

// Sixty copies of "word " make 300 characters of help for one option. They must be wrapped across
// lines to stay within 100 columns.
TEST(CliOptions, HelpListsEveryOptionWithinAHundredColumns) {
    const QString longHelp = QStringLiteral("word ").repeated(60);
    tvcli::Options o({{QStringLiteral("to"), 0, QStringLiteral("FORM"), longHelp, QStringLiteral("utf8")}});
    const QString help = o.helpText("prog", QStringLiteral("cmd [OPTIONS]"), QStringLiteral("Does things."));
    EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: prog cmd [OPTIONS]\nDoes things.\n")));
    EXPECT_TRUE(help.contains(QStringLiteral("--to FORM")));
    EXPECT_TRUE(help.contains(QStringLiteral("(default: utf8)")));
    // "-h, --help" appears although the table passed in does not declare it.
    EXPECT_TRUE(help.contains(QStringLiteral("-h, --help")));
    for (const QString& line : help.split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), 100) << line.toStdString();
    // Counting the words checks that wrapping dropped or split none of them.
    EXPECT_EQ(help.count(QStringLiteral("word")), 60) << "wrapping loses no word";
}

} // namespace
