/*
 * Picks SVG or PNG from a path's extension and renders a painting callback into in-memory bytes of
 * that form. The callback paints in drawing units, which the SVG keeps as its user units and the
 * PNG scales to pixels.
 */
#include "picture_file.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

namespace tvcli {

PictureForm pictureFormFor(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("svg")) return PictureForm::Svg;
    if (ext == QLatin1String("png")) return PictureForm::Png;
    return PictureForm::None;
}

QByteArray renderPicture(PictureForm form, const QSizeF& size, double pngScale,
                         const std::function<void(QPainter&)>& draw) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (form == PictureForm::Svg) {
        QSvgGenerator svg;
        svg.setOutputDevice(&buffer);
        svg.setSize(size.toSize());
        svg.setViewBox(QRectF(QPointF(0, 0), size));
        svg.setResolution(100); // the drawing unit is a hundredth of an inch
        QPainter p(&svg);
        draw(p);
        p.end();
    } else if (form == PictureForm::Png) {
        // Example: 850 by 1100 units at pngScale 2 give a 1700 by 2200 image, and the painter's
        // scale maps the units onto it.
        QImage image((size * pngScale).toSize(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.scale(pngScale, pngScale);
        draw(p);
        p.end();
        if (!image.save(&buffer, "PNG")) return {};
    }
    // For PictureForm::None nothing is written to the buffer, so the bytes come back empty.
    return bytes;
}

} // namespace tvcli
