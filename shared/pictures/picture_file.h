#pragma once
// Pictures of the media as SVG or PNG, drawn by the same QPainter routine as the windows' panels.
#include <QByteArray>
#include <QSizeF>
#include <QString>

#include <functional>

class QPainter;

namespace tvcli {

enum class PictureForm { None, Svg, Png };

// The form named by the file's extension (svg or png, in any case).
PictureForm pictureFormFor(const QString& path);

// The picture's bytes: draw paints in drawing units within size; a PNG has pngScale pixels per unit, an
// SVG keeps the units as its user units.
QByteArray renderPicture(PictureForm form, const QSizeF& size, double pngScale,
                         const std::function<void(QPainter&)>& draw);

} // namespace tvcli
