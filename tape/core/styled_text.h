#pragma once
// Decoded tape text as runs of one style each, numbered as the code tables number them (TextStyle).
#include <QList>
#include <QString>

namespace tape {

// The styles of decoded text. A code table may give any number: every one outside 0..3 is oblique and
// underlined, and StyleOblique stands for all of them where one value is needed.
enum TextStyle : int {
    StylePlain = 0,
    StyleUnderlined = 1,
    StyleRed = 2,
    StyleUnderlinedRed = 3,
    StyleOblique = 4,
};

struct StyledRun {
    QString text;
    int style = 0;
    bool operator==(const StyledRun&) const = default;
};
using StyledText = QList<StyledRun>;

inline bool styleOblique(int style) {
    return style < StylePlain || style > StyleUnderlinedRed;
}
inline bool styleUnderlined(int style) {
    return style != StylePlain && style != StyleRed;
}
inline bool styleRed(int style) {
    return style == StyleRed || style == StyleUnderlinedRed;
}
// One of the five TextStyle values for any style number.
inline TextStyle textStyle(int style) {
    return styleOblique(style) ? StyleOblique : TextStyle(style);
}

inline QString plainText(const StyledText& t) {
    QString s;
    for (const StyledRun& r : t)
        s += r.text;
    return s;
}

} // namespace tape
