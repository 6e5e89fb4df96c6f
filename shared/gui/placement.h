#pragma once
// Windows that open where the operator can see them: within the available area of a screen (never
// partly off a small one), where they were left last time when that still fits.
#include <QPoint>
#include <QRect>
#include <QSize>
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

// Where a program's two windows go so that neither covers the other on a small screen: second beside
// first (right of it, else below it), shrunk towards its minimum size when there is not room enough, and
// first shrunk towards its own minimum when that is still not enough; side by side is tried before one
// above the other. Sizes are those of the frames (decorations included). When even the minimum sizes do
// not fit, both are only fitted within available. Pure geometry, so that it can be checked without a screen.
struct PairPlaces {
    QRect first;
    QRect second;
};
PairPlaces placePair(const QRect& first, const QSize& firstMin, const QSize& second, const QSize& secondMin,
                     const QRect& available, int gap = 12);

// The second window of a program (Tarvel's console) beside its first one, both on the screen and neither
// over the other: where they were left when that still holds, else as placePair lays them out, the first
// window (the controls) kept at its size where the screen allows. first must have been placed
// (placeWindow) already. Remembers second's place as placeWindow does.
void placeBeside(QWidget* first, QWidget* second, const QString& key);

// Where an alert of frame size box goes so that it covers nothing of avoid (the console's text): beside
// it, right, then left, below, above, within available; a null rectangle when no side has room (the alert
// then goes where the system puts it). Pure geometry, so that it can be checked without a screen.
QRect besideNotOver(const QSize& box, const QRect& avoid, const QRect& available, int gap = 12);

} // namespace tvgui
