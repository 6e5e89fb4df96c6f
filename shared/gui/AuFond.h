#pragma once
// The main window's composed background: a tiled ground with a band along the bottom and one along
// the top, and, in the framed style, a piece at each corner. Composed again whenever the window changes
// size, so the bands stay on the edges.
#include <QImage>
#include <QSize>

class QWidget;

namespace tvcore {
class Bundle;
}

namespace tvgui {

enum class BackgroundStyle {
    Framed, // ground "leFond", bands between four corner pieces (the card reader's window)
    Banded, // ground "Ic128", bands across the full width, no corners (the tape reader's window)
};

struct BackgroundImages {
    QImage bottomLeft, bottomMiddle, bottomRight;
    QImage topLeft, topMiddle, topRight;
    QImage ground;
};

// The band images are never narrower than this, whatever the window.
inline constexpr int kBackgroundMinWidth = 300;

// The background for a window of the given size. The geometry follows y-up coordinates (origin at the
// bottom-left corner): the bottom band is as high as the bottom-left image and the top band as high as
// the top-left image in both styles. Where a band image is lower than its band, the ground shows above
// it. A missing (null) image draws nothing.
QImage composeBackground(QSize size, BackgroundStyle style, const BackgroundImages& images);

// The style's images by their resource names ("bottom_left", ..., "leFond" or "Ic128").
BackgroundImages loadBackgroundImages(BackgroundStyle style, const tvcore::Bundle& bundle);

// Makes the composition the window's background, composed for its size now and after every resize. A
// main window gets it on its content area (menus and status bar stay on plain ground); the content's
// layout keeps the bands' heights clear at the top and bottom so that no text sits on them.
void metLeFond(QWidget* window, BackgroundStyle style);
void metLeFond(QWidget* window, BackgroundStyle style, const BackgroundImages& images);

} // namespace tvgui
