#pragma once
// File > Import scans: tape read from pictures of it by the same reading as tarvel-cli scan, shown to the
// operator before it joins the capture. Each stretch stands beside the picture it was read from, drawn as
// the program draws tape, its doubtful holes outlined in red and listed, with the places where the pieces
// did not agree; nothing reaches the console unless the operator adds it.
#include "tape_scan.h"

#include <QDialog>
#include <QImage>
#include <QList>
#include <QString>

namespace tarvelapp {

// One picture and the stretch read from it.
struct ScannedStretch {
    QString path;
    tape::ScannedTape tape;
};

// The stretch as the program draws tape, each place in doubt outlined in red (the whole frame when the
// doubt is about it); scale: pixels per hundredth of an inch.
QImage drawScannedStretch(const tape::ScannedTape& t, double scale);

// The dialog: every stretch, the picture beside the drawing, its doubts, then the join's places.
// Accepted: the operator asked for the frames to be added to the console.
class TapeScanImportDialog : public QDialog {
    Q_OBJECT
public:
    TapeScanImportDialog(const QList<ScannedStretch>& stretches, const tape::JoinedTape& joined,
                         QWidget* parent = nullptr);
};

} // namespace tarvelapp
