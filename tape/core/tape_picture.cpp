/*
 * Draws a punched paper tape as a picture, in painter units of a hundredth of an inch. Frames run
 * down the strip a tenth of an inch apart, with channels across it: one hole for each set bit,
 * beside a feed hole. frameLabels turns frames into the characters printed on the right, following
 * the code table's letters and figures shifts. tapeChannels, tapeHoleCentre and tapePictureSize
 * give the geometry that drawTape uses to paint a TapeStrip.
 */
#include "tape_picture.h"

#include <QFont>
#include <QPainter>

#include <algorithm>

namespace tape {

namespace {

constexpr double kPitch = 10;     // a tenth of an inch between frames and between channels
constexpr double kHole = 7.2;     // data hole diameter
constexpr double kFeedHole = 4.6; // feed hole diameter
constexpr double kNumbers = 44;   // room for the offsets on the left
constexpr double kLabels = 70;    // room for the characters on the right
constexpr double kEnd = 12;       // tape beyond the first and last frame

const char* const kControlNames[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                       "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                       "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                       "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};

double tapeWidth(int channels) {
    return channels == 5 ? 68.75 : 100; // 11/16 inch and one inch
}

// Positions across the tape counted from its right edge: bit 0 first, the feed hole after the low two
// (five-level) or three (eight-level) channels; so the holes read as the frame's binary value.
double channelX(int channels, int bit) {
    const int feedAfter = channels == 5 ? 2 : 3;
    // A bit at or past the feed hole moves one pitch further left, so the feed hole keeps its own
    // slot.
    const int pos = bit < feedAfter ? bit : bit + 1;
    // For eight channels: 100 - (100 - 80)/2 - 5 = 85, so bit 0 lies at 44 + 85 = 129, and bit 7
    // (position 8) lies at 49.
    const double right = tapeWidth(channels) - (tapeWidth(channels) - channels * kPitch) / 2 - kPitch / 2;
    return kNumbers + right - pos * kPitch;
}

void drawText(QPainter& p, const QRectF& box, int flags, const QString& text, double size) {
    constexpr int kPixels = 40;
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPixelSize(kPixels);
    // The text is set in a fixed 40-pixel font and scaled by size/40 (0.1625 for 6.5). The box is
    // divided by the same factor so that, once scaled, it covers the given box.
    const double k = size / kPixels;
    p.save();
    p.setFont(f);
    p.translate(box.topLeft());
    p.scale(k, k);
    p.drawText(QRectF(0, 0, box.width() / k, box.height() / k), flags, text);
    p.restore();
}

} // namespace

QStringList frameLabels(const CodeTable& t, const QByteArray& frames) {
    QStringList out;
    out.reserve(frames.size());
    // The shift state carries from frame to frame and starts in figures; only FIGS and LTRS change
    // it.
    bool letters = false;
    for (const char raw : frames) {
        const quint8 f = quint8(raw) & t.mask8();
        // Blank frames get an empty label, and the list keeps one entry per frame so that labels
        // match frames by index.
        if (f == 0) {
            out << QString();
        } else if (t.shiftHow != 0 && f == t.FIGu) {
            letters = false;
            out << QStringLiteral("FIGS");
        } else if (t.shiftHow != 0 && f == t.LETr) {
            letters = true;
            out << QStringLiteral("LTRS");
        } else {
            // In letters the index is offset by shiftHow: f = 3 reads entry 3 in figures and entry
            // 3 + shiftHow in letters.
            const quint16 c = t.tableCd[size_t(f + (letters ? t.shiftHow : 0))];
            if (c < 0x20)
                out << QLatin1String(kControlNames[c]);
            else if (c == 0x7F)
                out << QStringLiteral("DEL");
            else if (c == 0x20)
                out << QStringLiteral("SP");
            else
                out << QString(QChar(c));
        }
    }
    return out;
}

int tapeChannels(const CodeTable& table) {
    // Five channels only when the mask is nonzero and fits within 0x1F; a mask of 0x7F or 0 gives
    // eight.
    return (table.mask8() & ~0x1F) == 0 && table.mask8() != 0 ? 5 : 8;
}

QPointF tapeHoleCentre(int channels, qsizetype frame, int bit) {
    return {channelX(channels == 5 ? 5 : 8, bit), kEnd + (double(frame) + 0.5) * kPitch};
}

QSizeF tapePictureSize(int channels, qsizetype frames) {
    // Eight-level width is 44 + 100 + 70 = 214; the height is 24 plus 10 per frame.
    return {kNumbers + tapeWidth(channels) + kLabels, 2 * kEnd + double(frames) * kPitch};
}

void drawTape(QPainter& p, const TapeStrip& s) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const int channels = s.channels == 5 ? 5 : 8;
    const double width = tapeWidth(channels);
    const double length = 2 * kEnd + double(s.frames.size()) * kPitch;

    p.setPen(QPen(QColor(0x9a, 0x8c, 0x6a), 0.8));
    p.setBrush(QColor(0xf6, 0xee, 0xd2));
    p.drawRect(QRectF(kNumbers, 0, width, length));

    const quint8 bits = channels == 5 ? 0x1F : 0xFF;
    // The problems a format check found among the frames drawn: a red bar across the tape's edge.
    auto mark = std::lower_bound(s.marks.cbegin(), s.marks.cend(), s.firstOffset);
    for (qsizetype i = 0; i < s.frames.size(); ++i) {
        const double y = kEnd + (double(i) + 0.5) * kPitch;
        while (mark != s.marks.cend() && *mark < s.firstOffset + i)
            ++mark;
        if (mark != s.marks.cend() && *mark == s.firstOffset + i) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0xd0, 0x20, 0x20));
            p.drawRect(QRectF(kNumbers - 3, y - kPitch / 2, 3, kPitch));
        }
        const quint8 f = quint8(s.frames[i]) & bits;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x9a, 0x90, 0x78));
        // The feed hole sits midway between the channels on either side of it, in the slot
        // channelX leaves empty.
        const double feedX =
            (channelX(channels, channels == 5 ? 1 : 2) + channelX(channels, channels == 5 ? 2 : 3)) / 2;
        p.drawEllipse(QPointF(feedX, y), kFeedHole / 2, kFeedHole / 2);
        p.setBrush(QColor(0x20, 0x20, 0x28));
        for (int b = 0; b < channels; ++b)
            if (f & (1u << b)) p.drawEllipse(QPointF(channelX(channels, b), y), kHole / 2, kHole / 2);

        const qint64 offset = s.firstOffset + i;
        // Numbers appear every tenth frame of the capture, counted from firstOffset and not from
        // the strip's start.
        if (offset % 10 == 0) {
            p.setPen(QColor(0x60, 0x60, 0x60));
            drawText(p, QRectF(0, y - kPitch / 2, kNumbers - 4, kPitch), Qt::AlignRight | Qt::AlignVCenter,
                     QString::number(offset), 6.5);
        }
        if (i < s.labels.size() && !s.labels[i].isEmpty()) {
            // Multi-character labels (control names, FIGS, LTRS) print smaller and paler than
            // single characters; labels may be fewer than frames.
            const bool name = s.labels[i].size() > 1;
            p.setPen(name ? QColor(0x70, 0x70, 0x90) : QColor(0x10, 0x10, 0x40));
            drawText(p, QRectF(kNumbers + width + 6, y - kPitch / 2, kLabels - 6, kPitch),
                     Qt::AlignLeft | Qt::AlignVCenter, s.labels[i], name ? 6.5 : 8.5);
        }
    }
    p.restore();
}

} // namespace tape
