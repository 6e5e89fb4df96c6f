#pragma once
// A card drawn as a card: the twelve rows and eighty columns of an 80-column card with its printed row
// digits, the punched holes, the characters a keypunch prints along the top edge, the corner cut and the
// card's number. One routine for the window's panel and for the PNG and SVG pictures of zazozid-cli.
#include "card_code.h"

#include <QSizeF>
#include <QString>

class QPainter;

namespace card {

// The card's size in drawing units (a hundredth of an inch): 7 3/8 by 3 1/4 inches.
QSizeF cardPictureSize();

// Draws the card with its top-left corner at the painter's origin, in drawing units (scale the painter to
// fit). printed: the characters to print above the columns (column 1 first; an empty string prints
// nothing). number: shown in the card's lower left corner when above 0, as numberLabel says it (its %1
// the number; the window gives its own language's "card %1").
void drawCard(QPainter& painter, const Card& card, const QString& printed, int number,
              const QString& numberLabel = QStringLiteral("card %1"));

} // namespace card
