#pragma once
// Windows that open where the operator can see them: within the available area of a screen (never
// partly off a small one), where they were left last time when that still fits.
#include <QPoint>
#include <QRect>
#include <QString>

class QWidget;

namespace tvgui {

// The rectangle of a frame size placed at wanted, moved (and shrunk when it is larger) to lie within
// available. Pure geometry, so that it can be checked without a screen.
QRect fitWithin(const QRect& wanted, const QRect& available);

// Restores the window's last place and size from the program's defaults under key (one key per window),
// or moves it to firstPlace when there is none (a null point: where it is), fitted within the available
// area of the screen it lands on; then remembers its place whenever it moves or changes size. Call before
// the window is first shown.
void placeWindow(QWidget* window, const QString& key, QPoint firstPlace = QPoint());

} // namespace tvgui
