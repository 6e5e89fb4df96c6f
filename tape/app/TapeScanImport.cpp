/*
 * Builds the window that shows scanned tape before it is added, and the drawing of one scanned
 * stretch. drawScannedStretch paints the stretch with the shared tape drawing, then outlines each
 * doubt in red over it. The dialog gives every stretch a bold title, its scanned picture reduced
 * by shownPicture beside that drawing, and its list of doubts; then the places where the join
 * disagreed, a summary and the Add and Cancel buttons. The dialog only shows the scan: accepting
 * it hands the decision back to its caller.
 */
#include "TapeScanImport.h"

#include "bundle.h"
#include "tape_picture.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace tarvelapp {

namespace {

constexpr int kShownHeight = 900; // at most, pixels, for the picture and the drawing alike
constexpr double kScale = 0.9;    // pixels per hundredth of an inch in the drawing, for a short stretch

// Looks the key up in the program's string table.
QString text(const char* key) {
    return tvcore::tr_key(QString::fromLatin1(key));
}

// The picture as the operator scanned it, reduced to fit (decoded by the library the reading uses, so
// that every picture it reads can be shown). Null when it cannot be decoded.
QImage shownPicture(const QString& path) {
    const cv::Mat grey = cv::imread(path.toStdString(), cv::IMREAD_GRAYSCALE);
    if (grey.empty()) return {};
    // The smallest of 1 (never enlarged), the height limit and a 480-pixel width limit; a
    // 600-wide, 3000-high picture gives min(1, 0.3, 0.8) = 0.3, shown at 180 by 900.
    const double k = std::min({1.0, double(kShownHeight) / grey.rows, 480.0 / grey.cols});
    cv::Mat small;
    cv::resize(grey, small, cv::Size(), k, k, cv::INTER_AREA);
    // The QImage built on small.data only borrows that buffer, which goes with small at the end of
    // the function; copy() gives the returned image pixels of its own.
    return QImage(small.data, small.cols, small.rows, int(small.step), QImage::Format_Grayscale8).copy();
}

} // namespace

QImage drawScannedStretch(const tape::ScannedTape& t, double scale) {
    // Any channel count other than 5 is drawn as eight-channel tape.
    const int channels = t.channels == 5 ? 5 : 8;
    const QSizeF size = tape::tapePictureSize(channels, t.frames.size());
    // Rounded up, so that the scaled drawing is never cut off at the right or bottom edge.
    QImage image(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(scale, scale);
    tape::TapeStrip strip;
    strip.frames = t.frames;
    strip.channels = channels;
    // d.frame - 1 is the frame's offset in the strip; consecutive doubts about the same frame add
    // only one mark.
    for (const tape::TapeDoubt& d : t.doubts)
        if (strip.marks.isEmpty() || strip.marks.last() != d.frame - 1) strip.marks << d.frame - 1;
    tape::drawTape(p, strip);
    QPen red(QColor(220, 0, 0));
    red.setWidthF(1.4);
    p.setPen(red);
    p.setBrush(Qt::NoBrush);
    for (const tape::TapeDoubt& d : t.doubts) {
        // Channel 0 stands for the whole frame: a rectangle from its last hole to its first, 5
        // units wider on every side. Other channels count from 1 and get a circle of radius 5
        // round that hole; the units are hundredths of an inch, as the painter is scaled.
        if (d.channel == 0) {
            const QPointF a = tape::tapeHoleCentre(channels, d.frame - 1, channels - 1);
            const QPointF b = tape::tapeHoleCentre(channels, d.frame - 1, 0);
            p.drawRect(QRectF(a - QPointF(5, 5), b + QPointF(5, 5)));
        } else {
            p.drawEllipse(tape::tapeHoleCentre(channels, d.frame - 1, d.channel - 1), 5.0, 5.0);
        }
    }
    return image;
}

TapeScanImportDialog::TapeScanImportDialog(const QList<ScannedStretch>& stretches,
                                           const tape::JoinedTape& joined, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("scanImport"));
    setWindowTitle(text("fen_importTitre"));
    auto* layout = new QVBoxLayout(this);

    // Starts with the join's places; each stretch's doubts are added in the loop, for the summary.
    qint64 doubts = joined.places.size();
    auto* rows = new QWidget;
    auto* grid = new QGridLayout(rows);
    int row = 0;
    for (qsizetype i = 0; i < stretches.size(); ++i) {
        const ScannedStretch& s = stretches[i];
        // Object names count from 1: scanTitle_1, scanPicture_1 and so on.
        const int n = int(i) + 1;
        doubts += s.tape.doubts.size();
        auto* title = new QLabel(text("fen_importBout")
                                     .arg(QFileInfo(s.path).fileName())
                                     .arg(s.tape.frames.size())
                                     .arg(s.tape.channels));
        title->setObjectName(QStringLiteral("scanTitle_%1").arg(n));
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        grid->addWidget(title, row++, 0, 1, 2);
        auto* source = new QLabel;
        source->setObjectName(QStringLiteral("scanPicture_%1").arg(n));
        const QImage shown = shownPicture(s.path);
        if (shown.isNull())
            source->setText(text("fen_importSansImage"));
        else
            source->setPixmap(QPixmap::fromImage(shown));
        source->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        // A long stretch is drawn smaller, so that it stays within the height of its picture.
        const double length = tape::tapePictureSize(s.tape.channels, s.tape.frames.size()).height();
        // With a 900-pixel limit, a stretch 2000 long gets 0.45 and one 500 long would get 1.8,
        // held to 0.9. The 0.05 floor keeps a very long stretch visible; the max with 1 avoids
        // dividing by zero for a stretch with no frames.
        const double scale = std::min(kScale, std::max(0.05, kShownHeight / std::max(1.0, length)));
        auto* drawn = new QLabel;
        drawn->setObjectName(QStringLiteral("scanDrawing_%1").arg(n));
        drawn->setPixmap(QPixmap::fromImage(drawScannedStretch(s.tape, scale)));
        drawn->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        grid->addWidget(source, row, 0);
        grid->addWidget(drawn, row++, 1);
        QStringList lines;
        for (const tape::TapeDoubt& d : s.tape.doubts)
            lines << tape::describeDoubt(d);
        auto* list =
            new QLabel(lines.isEmpty() ? text("fen_importSansDoute") : lines.join(QLatin1Char('\n')));
        list->setObjectName(QStringLiteral("scanDoubts_%1").arg(n));
        list->setTextInteractionFlags(Qt::TextSelectableByMouse);
        if (!lines.isEmpty()) list->setStyleSheet(QStringLiteral("color: #b00000"));
        grid->addWidget(list, row++, 0, 1, 2);
    }
    if (!joined.places.isEmpty()) {
        QStringList lines;
        for (const tape::JoinPlace& place : joined.places)
            lines << text("fen_importJoint")
                         .arg(QFileInfo(stretches[place.piece - 1].path).fileName())
                         .arg(place.frame)
                         .arg(place.why);
        auto* list = new QLabel(lines.join(QLatin1Char('\n')));
        list->setObjectName(QStringLiteral("scanJoin"));
        list->setStyleSheet(QStringLiteral("color: #b00000"));
        grid->addWidget(list, row++, 0, 1, 2);
    }
    grid->setRowStretch(row, 1); // the stretches stay together at the top when they do not fill the view

    auto* summary =
        new QLabel(text("fen_importResume").arg(joined.frames.size()).arg(stretches.size()).arg(doubts));
    summary->setObjectName(QStringLiteral("scanSummary"));
    summary->setWordWrap(true);
    layout->addWidget(summary);

    auto* scroll = new QScrollArea;
    scroll->setWidget(rows);
    // Lets the rows widen with the scroll area rather than keep their own width.
    scroll->setWidgetResizable(true);
    scroll->setMinimumSize(760, 480);
    layout->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox;
    QPushButton* add = buttons->addButton(text("fen_importAjouter"), QDialogButtonBox::AcceptRole);
    add->setObjectName(QStringLiteral("scanAdd"));
    add->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(tvcore::tr_key(QStringLiteral("bAnnuler")), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("scanCancel"));
    // Add accepts the dialog and Cancel rejects it; the caller tells them apart by exec's result.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace tarvelapp
