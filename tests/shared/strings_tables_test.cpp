// The shipped string tables: a key written twice silently takes the later text, so a window would show a
// text meant for another place. Every table holds each key once, and English and French have the same
// keys.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace {

QStringList keysOf(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    static const QRegularExpression key(QStringLiteral("^\"((?:[^\"\\\\]|\\\\.)*)\"\\s*="));
    QStringList keys;
    for (const QString& line : QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'))) {
        const auto m = key.match(line.trimmed());
        if (m.hasMatch()) keys << m.captured(1);
    }
    return keys;
}

TEST(StringTables, EachKeyOnceAndTheSameKeysInEveryLanguage) {
    const QString root = QStringLiteral(TV_SOURCE_RESOURCES);
    for (const char* table : {"tarvel/%1.lproj/Localisable.strings", "zazozid/%1.lproj/Localized.strings"}) {
        QSet<QString> english;
        for (const char* lang : {"en", "fr"}) {
            const QString path =
                root + QLatin1Char('/') + QString::fromLatin1(table).arg(QLatin1String(lang));
            const QStringList keys = keysOf(path);
            ASSERT_FALSE(keys.isEmpty()) << path.toStdString();
            QSet<QString> seen;
            for (const QString& k : keys) {
                EXPECT_FALSE(seen.contains(k))
                    << path.toStdString() << ": \"" << k.toStdString() << "\" twice";
                seen.insert(k);
            }
            if (QLatin1String(lang) == QLatin1String("en"))
                english = seen;
            else
                EXPECT_EQ(seen, english) << path.toStdString() << " has other keys than the English table";
        }
    }
}

} // namespace
