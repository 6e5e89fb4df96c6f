#pragma once
// Cards read from pictures of them: scans and photographs, at any quarter turn, face up or down, skewed by
// a few degrees, 100 to 600 dpi. Each card is found by its outline, laid flat by its rectangle, turned by
// its cut corner, and each of its 960 hole places measured against the paper around it. A place that is
// neither clearly punched nor clearly blank is a doubt: it is listed and left blank, never guessed.
//
// Geometry from the card's published dimensions: 7 3/8 x 3 1/4 in; column 1's centre 0.251 in from the
// left edge, columns 0.087 in apart; row 12's centre 0.25 in from the top edge, rows 0.25 in apart; holes
// 0.055 x 0.125 in; the corner cut at the top left.
#include "card_code.h"

#include <QList>
#include <QString>

#include <array>

#include <opencv2/core.hpp>

namespace card {

namespace scan {
constexpr double kWidthIn = 7.375;
constexpr double kHeightIn = 3.25;
constexpr double kColumn1In = 0.251;
constexpr double kColumnPitchIn = 0.087;
constexpr double kRow12In = 0.25;
constexpr double kRowPitchIn = 0.25;
constexpr double kHoleWidthIn = 0.055;
constexpr double kHoleHeightIn = 0.125;
constexpr int kRows = 12;
} // namespace scan

// The row printed on a card for a row index from the top (0 = row 12, 1 = row 11, 2 = row 0 ... 11 = row 9),
// and its bit in a column word.
int rowName(int topIndex);
quint16 rowBit(int topIndex);

// One hole place in doubt: the card (from 1, within its image), the column (1-80) and the row's index from
// the top (see rowName); why it is in doubt.
struct HoleDoubt {
    int card = 0;
    int column = 0;
    int row = 0; // index from the top; -1 for the whole column, or the whole card with column 0
    QString why;
};

struct ScannedCard {
    Card columns{};                  // the holes found punched for certain
    std::array<quint16, 80> doubt{}; // the places in doubt (left out of columns)
    double dpi = 0;                  // the scale found, pixels per inch along the card
    double angle = 0;      // the direction from column 1 to 80 in the picture, degrees anticlockwise
    bool faceDown = false; // the picture shows the back
    bool oriented = true;  // false: no single cut corner told how the card lies (all in doubt)
    cv::Point2f centre;    // where the card lies in the picture
};

struct ImageScan {
    QList<ScannedCard> cards; // in reading order (top to bottom, then left to right)
    QList<HoleDoubt> doubts;  // of every card, in card, column, row order
};

// Reads the cards of one picture (any depth or channels; it is read as grey). No card found: cards is empty.
ImageScan scanCards(const cv::Mat& picture);

// The same from a file (PNG, JPEG, TIFF, PNM...). False with the reason when it cannot be decoded.
bool scanCardFile(const QString& path, ImageScan* out, QString* why);

// Front and back of one card (the back is seen face down): the reading where both agree or one side is
// in doubt and the other certain; a hole where the two certain readings differ is a doubt (row given).
struct PairReading {
    Card columns{};
    std::array<quint16, 80> doubt{};
    QList<HoleDoubt> doubts; // card numbers as given
};
PairReading combineSides(const ScannedCard& front, const ScannedCard& back, int cardNumber);

// "card 3, column 17, row 12: why" for one doubt.
QString describeDoubt(const HoleDoubt& d);

} // namespace card
