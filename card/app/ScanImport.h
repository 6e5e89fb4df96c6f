#pragma once
// File > Import scans: cards read from pictures of them by the same reading as zazozid-cli scan, shown to
// the operator before they join the deck. Each card stands beside the picture it was read from, drawn as
// the program draws cards, its doubtful places outlined in red and listed; nothing reaches the console
// unless the operator adds it.
#include "card_scan.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QString>

namespace zazozidapp {

// One picture and what was read from it.
struct ScannedPicture {
    QString path;
    card::ImageScan scan;
};

// The card as the program draws it, each place in doubt outlined in red (a whole column, or the whole
// card, when the doubt is about it). width: the image's width in pixels.
QImage drawScannedCard(const card::ScannedCard& c, const QList<card::HoleDoubt>& doubts, int number,
                       int width);

// The dialog: every card of every picture, the picture beside the drawing, the doubts under them.
// Accepted: the operator asked for the cards to be added to the console.
class ScanImportDialog : public QDialog {
    Q_OBJECT
public:
    ScanImportDialog(const QList<ScannedPicture>& pictures, QWidget* parent = nullptr);
};

} // namespace zazozidapp
