#include "card_picture.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

namespace card {

namespace {

// Geometry of a standard card, in hundredths of an inch.
constexpr double kWidth = 737.5;
constexpr double kHeight = 325;
constexpr double kColumnPitch = 8.7;
constexpr double kFirstColumn = 25.1; // centre of column 1 from the left edge
constexpr double kRowPitch = 25;
constexpr double kFirstRow = 25; // centre of row 12 from the top edge
constexpr double kHoleWidth = 5.5;
constexpr double kHoleHeight = 12.5;
constexpr double kCornerCut = 25;

// Rows from the top of the card, as bits of a column word.
constexpr int kRowBits[12] = {11, 10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

QPointF holeCentre(int column, int rowIndex) {
    return {kFirstColumn + column * kColumnPitch, kFirstRow + rowIndex * kRowPitch};
}

// Text of a given height in drawing units, the same on a screen, a QImage and an SVG page whatever their
// resolutions: a fixed pixel size drawn through a scale.
void drawText(QPainter& p, const QRectF& box, int flags, const QString& text, double size,
              bool bold = false) {
    constexpr int kPixels = 40;
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::TypeWriter);
    f.setPixelSize(kPixels);
    f.setBold(bold);
    const double k = size / kPixels;
    p.save();
    p.setFont(f);
    p.translate(box.topLeft());
    p.scale(k, k);
    p.drawText(QRectF(0, 0, box.width() / k, box.height() / k), flags, text);
    p.restore();
}

} // namespace

QSizeF cardPictureSize() {
    return {kWidth, kHeight};
}

void drawCard(QPainter& p, const Card& card, const QString& printed, int number, const QString& numberLabel) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);

    // The card stock with its upper left corner cut.
    QPainterPath outline;
    outline.moveTo(kCornerCut, 0);
    outline.lineTo(kWidth, 0);
    outline.lineTo(kWidth, kHeight);
    outline.lineTo(0, kHeight);
    outline.lineTo(0, kCornerCut * 0.6);
    outline.closeSubpath();
    p.setPen(QPen(QColor(0x8a, 0x7f, 0x5c), 1.0));
    p.setBrush(QColor(0xf3, 0xe9, 0xc6));
    p.drawPath(outline);

    // Printed row digits 0 to 9 in every column, as on the usual stock.
    p.setPen(QColor(0xb0, 0x9a, 0x6a));
    for (int r = 2; r < 12; ++r)
        for (int c = 0; c < kColumns; ++c) {
            const QPointF at = holeCentre(c, r);
            drawText(p,
                     QRectF(at.x() - kColumnPitch / 2, at.y() - kHoleHeight / 2, kColumnPitch, kHoleHeight),
                     Qt::AlignCenter, QString::number(r - 2), 6.5);
        }
    // Column numbers under rows 0 and 9, every tenth column.
    for (int c = 0; c < kColumns; c += 10)
        for (int r : {2, 11})
            drawText(p,
                     QRectF(holeCentre(c, r).x() - kColumnPitch, holeCentre(c, r).y() + kHoleHeight / 2 - 1,
                            2 * kColumnPitch, 6),
                     Qt::AlignCenter, QString::number(c + 1), 4.2);

    // The holes: rectangles punched through, dark.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x20, 0x28));
    for (int c = 0; c < kColumns; ++c) {
        const quint16 w = card[size_t(c)] & kPatternMask;
        if (w == 0) continue;
        for (int r = 0; r < 12; ++r)
            if (w & (1u << kRowBits[r])) {
                const QPointF at = holeCentre(c, r);
                p.drawRect(
                    QRectF(at.x() - kHoleWidth / 2, at.y() - kHoleHeight / 2, kHoleWidth, kHoleHeight));
            }
    }

    // What the keypunch printed along the top edge, one character over each column.
    p.setPen(QColor(0x1a, 0x1a, 0x40));
    for (int c = 0; c < kColumns && c < printed.size(); ++c) {
        const QChar ch = printed.at(c);
        if (ch.isSpace()) continue;
        const double x = kFirstColumn + c * kColumnPitch;
        drawText(p, QRectF(x - kColumnPitch / 2 - 1, 1, kColumnPitch + 2, 11), Qt::AlignCenter, QString(ch),
                 9.5, true);
    }

    if (number > 0) {
        p.setPen(QColor(0x6a, 0x5a, 0x3a));
        drawText(p, QRectF(8, kHeight - 13, 120, 11), Qt::AlignLeft | Qt::AlignVCenter,
                 QString(numberLabel).arg(number), 8);
    }
    p.restore();
}

} // namespace card
