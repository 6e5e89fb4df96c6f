#pragma once
// A small RTF writer for decoded tape text: the console font, single underline, red foreground and a slant
// (written as italic, the way RTF readers show an oblique face). Everything outside printable ASCII goes out
// as \uN? (N the signed 16-bit code unit) or, for the controls kept by the decoder, as \'hh.
#include "styled_text.h"

#include <QByteArray>
#include <QString>

namespace tape {

struct RtfFont {
    QString family;
    double pointSize = 13.0;
};

QByteArray writeRtf(const StyledText& text, const RtfFont& font);

} // namespace tape
