#pragma once
// Helpers shared by the card console tests: temporary table files, cards punched from text.
#include "card_code.h"
#include "test_files.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

namespace cardtest {

inline QString quote(const QString& s) {
    QString q = s;
    q.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// Old-style property list text of a table; the display name is left out when name is null.
inline QByteArray tableText(const QString& name, const QList<QPair<QString, QString>>& entries) {
    QString t = QStringLiteral("{\n");
    if (!name.isNull()) t += QStringLiteral("  \"affiche\" = %1;\n").arg(quote(name));
    for (const auto& [k, v] : entries)
        t += QStringLiteral("  %1 = %2;\n").arg(quote(k), quote(v));
    t += QStringLiteral("}\n");
    return t.toUtf8();
}

using testsupport::writeFile;

// A job's text as the ASCII deck form keeps it: LF line ends, no blanks at the ends of lines, nothing after
// the last line end.
inline QByteArray asAsciiDeck(const QByteArray& job) {
    QByteArray out;
    for (QByteArray line : job.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        while (line.endsWith(' '))
            line.chop(1);
        out += line + '\n';
    }
    out.chop(1);
    return out;
}

// The rows of a pattern as a key, top row first.
inline QString rowsOf(unsigned pattern) {
    static const int rows[12] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12};
    QStringList parts;
    for (int bit = 11; bit >= 0; --bit)
        if (pattern & (1u << bit)) parts << QString::number(rows[bit]);
    return parts.join(QLatin1Char(','));
}

// n patterns with distinct one-character texts in the same order as their patterns.
inline QList<QPair<QString, QString>> syntheticEntries(int n, char16_t firstChar = u'!',
                                                       unsigned firstPattern = 1) {
    QList<QPair<QString, QString>> e;
    for (int i = 0; i < n; ++i)
        e.append({rowsOf(firstPattern + unsigned(i)), QString(QChar(char16_t(firstChar + i)))});
    return e;
}

inline card::Card cardOf(std::initializer_list<quint16> words) {
    card::Card c{};
    int i = 0;
    for (quint16 w : words)
        c[size_t(i++)] = w;
    return c;
}

} // namespace cardtest
