/*
 * Picks a console font by trying candidates in order and keeping the first that passes
 * isFixedPitch, the single measured test every candidate goes through, so the result does not
 * depend on what a font claims about itself.
 */
#include "console_font.h"

#include <QFontDatabase>
#include <QFontMetricsF>

namespace tvgui {

bool isFixedPitch(const QFont& font) {
    const QFontMetricsF m(font);
    // A proportional font gives 'W' a much wider advance than 'i', so advances that compare equal
    // within qFuzzyCompare's relative tolerance mark the font as fixed-pitch.
    return qFuzzyCompare(m.horizontalAdvance(QLatin1Char('i')), m.horizontalAdvance(QLatin1Char('W')));
}

QFont consoleFont(int pointSize, std::initializer_list<const char*> preferred) {
    for (const char* family : preferred) {
        const QString f = QString::fromLatin1(family);
        if (QFontDatabase::hasFamily(f)) {
            QFont font(f, pointSize);
            if (isFixedPitch(font)) return font;
        }
    }
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(pointSize);
    if (isFixedPitch(font)) return font;
    for (const char* family : {"DejaVu Sans Mono", "Noto Mono", "Noto Sans Mono", "Nimbus Mono PS"}) {
        QFont candidate(QString::fromLatin1(family), pointSize);
        candidate.setStyleHint(QFont::Monospace);
        // QFont keeps the requested family name, so hasFamily on it tells whether that family is
        // installed before the candidate is measured.
        if (QFontDatabase::hasFamily(candidate.family()) && isFixedPitch(candidate)) return candidate;
    }
    font.setStyleHint(QFont::Monospace);
    return font;
}

} // namespace tvgui
