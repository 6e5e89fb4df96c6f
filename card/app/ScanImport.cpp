/*
 * Builds the import dialog and the card drawings it shows. For each picture, OpenCV decodes it and
 * shrinks it to the shown width. Each card read from that picture then gets a title, the picture
 * beside the card's drawing with its own doubts outlined, and the list of those doubts. The cards
 * and doubts counted along the way fill the summary above the scrolled rows. Add accepts the
 * dialog and Cancel rejects it.
 */
#include "ScanImport.h"

#include "card_picture.h"
#include "bundle.h"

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

namespace zazozidapp {

namespace {

// The scroll area's minimum width is twice this plus 60, so the picture and the drawing fit side
// by side.
constexpr int kShownWidth = 420; // pixels, for the picture and the drawing alike

QString text(const char* key) {
    return tvcore::tr_key(QString::fromLatin1(key));
}

// The picture as the operator scanned it, reduced to width (decoded by the library the reading uses, so
// that every picture it reads can be shown). Null when it cannot be decoded.
QImage shownPicture(const QString& path, int width) {
    // imread gives an empty matrix when the file cannot be read or decoded, which the next line
    // turns into a null image.
    const cv::Mat grey = cv::imread(path.toStdString(), cv::IMREAD_GRAYSCALE);
    if (grey.empty() || grey.cols <= 0) return {};
    // The scale is capped at 1, so pictures are only ever reduced: a 1000-column scan gets k =
    // 0.42 and becomes 420 pixels wide, while a 300-column scan stays at 300.
    const double k = std::min(1.0, double(width) / grey.cols);
    cv::Mat small;
    cv::resize(grey, small, cv::Size(), k, k, cv::INTER_AREA);
    // The QImage only wraps the buffer of small, which is freed on return, so the copy is what
    // keeps the pixels.
    return QImage(small.data, small.cols, small.rows, int(small.step), QImage::Format_Grayscale8).copy();
}

} // namespace

QImage drawScannedCard(const card::ScannedCard& c, const QList<card::HoleDoubt>& doubts, int number,
                       int width) {
    const QSizeF size = card::cardPictureSize();
    // k turns drawing units into pixels, and the height is rounded up so the scaled card is never
    // cut off.
    const double k = width / size.width();
    QImage image(width, int(std::ceil(size.height() * k)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(k, k);
    card::drawCard(p, c.columns, QString(), number, text("win_carteNumero"));
    // Places in doubt, in drawing units (a hundredth of an inch), from the card's published dimensions.
    QPen red(QColor(220, 0, 0));
    red.setWidthF(1.6);
    p.setPen(red);
    p.setBrush(Qt::NoBrush);
    const double hw = card::scan::kHoleWidthIn * 100, hh = card::scan::kHoleHeightIn * 100;
    for (const card::HoleDoubt& d : doubts) {
        // Column 0 stands for a doubt about the whole card, so the whole card is framed, inset by
        // one unit.
        if (d.column == 0) {
            p.drawRect(QRectF(QPointF(1, 1), size - QSizeF(2, 2)));
            continue;
        }
        const double x = (card::scan::kColumn1In + card::scan::kColumnPitchIn * (d.column - 1)) * 100;
        // A negative row means the whole column is in doubt: a band twice the hole width, 10 units
        // in from the top and bottom edges.
        if (d.row < 0) {
            p.drawRect(QRectF(x - hw, 10, 2 * hw, size.height() - 20));
            continue;
        }
        // Rows are counted from row 12's position, and the outline stands 2 units clear of the
        // hole on every side.
        const double y = (card::scan::kRow12In + card::scan::kRowPitchIn * d.row) * 100;
        p.drawRect(QRectF(x - hw / 2 - 2, y - hh / 2 - 2, hw + 4, hh + 4));
    }
    return image;
}

ScanImportDialog::ScanImportDialog(const QList<ScannedPicture>& pictures, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("scanImport"));
    setWindowTitle(text("win_importTitre"));
    auto* layout = new QVBoxLayout(this);

    int cards = 0;
    int doubts = 0;
    auto* rows = new QWidget;
    auto* grid = new QGridLayout(rows);
    int row = 0;
    for (const ScannedPicture& picture : pictures) {
        const QString name = QFileInfo(picture.path).fileName();
        const QImage shown = shownPicture(picture.path, kShownWidth);
        // A whole-picture doubt (no way up found) belongs to its card; a card's own doubts are under it.
        for (qsizetype i = 0; i < picture.scan.cards.size(); ++i) {
            // number is the card's place within its own picture, matched against each doubt's
            // card. cards is the running count over all pictures, which makes the object names
            // unique and gives the number drawn on the card.
            const int number = int(i) + 1;
            QList<card::HoleDoubt> own;
            for (const card::HoleDoubt& d : picture.scan.doubts)
                if (d.card == number) own << d;
            ++cards;
            doubts += int(own.size());
            auto* title = new QLabel(text("win_importCarte").arg(name).arg(number));
            title->setObjectName(QStringLiteral("scanTitle_%1").arg(cards));
            QFont bold = title->font();
            bold.setBold(true);
            title->setFont(bold);
            grid->addWidget(title, row++, 0, 1, 2);
            auto* source = new QLabel;
            source->setObjectName(QStringLiteral("scanPicture_%1").arg(cards));
            // A picture that cannot be decoded is replaced by a note, while the card's drawing is
            // still shown beside it.
            if (shown.isNull())
                source->setText(text("win_importSansImage"));
            else
                source->setPixmap(QPixmap::fromImage(shown));
            source->setAlignment(Qt::AlignCenter);
            auto* drawn = new QLabel;
            drawn->setObjectName(QStringLiteral("scanDrawing_%1").arg(cards));
            drawn->setPixmap(
                QPixmap::fromImage(drawScannedCard(picture.scan.cards[i], own, cards, kShownWidth)));
            grid->addWidget(source, row, 0);
            grid->addWidget(drawn, row++, 1);
            QStringList lines;
            for (const card::HoleDoubt& d : own)
                lines << card::describeDoubt(d);
            auto* list =
                new QLabel(lines.isEmpty() ? text("win_importSansDoute") : lines.join(QLatin1Char('\n')));
            list->setObjectName(QStringLiteral("scanDoubts_%1").arg(cards));
            list->setTextInteractionFlags(Qt::TextSelectableByMouse);
            if (!lines.isEmpty()) list->setStyleSheet(QStringLiteral("color: #b00000"));
            grid->addWidget(list, row++, 0, 1, 2);
        }
    }
    grid->setRowStretch(row, 1); // the cards stay together at the top when they do not fill the view
    // The placeholders are filled in order: the cards, the pictures, then the doubts.
    auto* summary = new QLabel(text("win_importResume").arg(cards).arg(pictures.size()).arg(doubts));
    summary->setObjectName(QStringLiteral("scanSummary"));
    summary->setWordWrap(true);
    layout->addWidget(summary);

    auto* scroll = new QScrollArea;
    scroll->setWidget(rows);
    // Resizable, so the rows widget follows the width of the scroll area.
    scroll->setWidgetResizable(true);
    scroll->setMinimumSize(2 * kShownWidth + 60, 420);
    layout->addWidget(scroll, 1);

    auto* buttons = new QDialogButtonBox;
    QPushButton* add = buttons->addButton(text("win_importAjouter"), QDialogButtonBox::AcceptRole);
    add->setObjectName(QStringLiteral("scanAdd"));
    // As the default button, Add is what Enter presses.
    add->setDefault(true);
    QPushButton* cancel =
        buttons->addButton(tvcore::tr_key(QStringLiteral("bAnnuler")), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("scanCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

} // namespace zazozidapp
