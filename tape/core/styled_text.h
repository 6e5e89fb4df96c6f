#pragma once
// Decoded tape text as runs of one style each. Style numbers: 0 plain, 1 underlined, 2 red, 3 underlined and
// red, any other value oblique and underlined.
#include <QList>
#include <QString>

namespace tape {

struct StyledRun {
    QString text;
    int style = 0;
    bool operator==(const StyledRun&) const = default;
};
using StyledText = QList<StyledRun>;

inline bool styleUnderlined(int style) {
    return style != 0 && style != 2;
}
inline bool styleRed(int style) {
    return style == 2 || style == 3;
}
inline bool styleOblique(int style) {
    return style < 0 || style > 3;
}

inline QString plainText(const StyledText& t) {
    QString s;
    for (const StyledRun& r : t)
        s += r.text;
    return s;
}

} // namespace tape
