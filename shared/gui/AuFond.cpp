#include "AuFond.h"

#include "bundle.h"

#include <QBrush>
#include <QEvent>
#include <QPainter>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace tvgui {

namespace {

// Fills an image with a tile repeated from its bottom-left corner, as a pattern colour does in y-up
// coordinates: the lowest row of the image is the lowest row of a tile.
void fillWithPattern(QImage& target, const QImage& tile) {
    if (tile.isNull() || target.isNull()) return;
    QPainter p(&target);
    QBrush brush(tile);
    brush.setTransform(QTransform::fromTranslate(0, target.height()));
    p.fillRect(target.rect(), brush);
}

// Draws the part srcUp (y-up, in src's coordinates) of src with its bottom-left corner at destUp (y-up,
// in the target's coordinates), one to one. What lies outside src is not drawn.
void drawPart(QPainter& p, int targetHeight, const QImage& src, const QRect& srcUp, QPoint destUp) {
    if (src.isNull() || srcUp.width() <= 0 || srcUp.height() <= 0) return;
    const QRect clipped = srcUp.intersected(QRect(0, 0, src.width(), src.height()));
    if (clipped.isEmpty()) return;
    const QPoint shift = clipped.topLeft() - srcUp.topLeft(); // y-up: "top" here is the lower edge
    const QRect destUpRect(destUp + shift, clipped.size());
    const QRect srcQt(clipped.x(), src.height() - clipped.y() - clipped.height(), clipped.width(),
                      clipped.height());
    const QRect destQt(destUpRect.x(), targetHeight - destUpRect.y() - destUpRect.height(),
                       destUpRect.width(), destUpRect.height());
    p.drawImage(destQt, src, srcQt);
}

void drawWhole(QPainter& p, int targetHeight, const QImage& img, QPoint destUp) {
    if (!img.isNull()) drawPart(p, targetHeight, img, QRect(QPoint(0, 0), img.size()), destUp);
}

QImage band(const QImage& tile, int windowWidth) {
    if (tile.isNull()) return {};
    QImage img(std::max(windowWidth, kBackgroundMinWidth), tile.height(),
               QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    fillWithPattern(img, tile);
    return img;
}

} // namespace

QImage composeBackground(QSize size, BackgroundStyle style, const BackgroundImages& im) {
    const int W = std::max(size.width(), 1), H = std::max(size.height(), 1);
    QImage bg(W, H, QImage::Format_ARGB32_Premultiplied);
    bg.fill(Qt::transparent);
    const QImage topBand = band(im.topMiddle, W);
    const QImage bottomBand = band(im.bottomMiddle, W);
    fillWithPattern(bg, im.ground);

    QPainter p(&bg);
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    p.setOpacity(1.0);
    const int bottomH = im.bottomLeft.height(); // null image: 0
    const int topH = im.topLeft.height();
    if (style == BackgroundStyle::Framed) {
        const int blW = im.bottomLeft.width(), brW = im.bottomRight.width();
        const int tlW = im.topLeft.width(), trW = im.topRight.width();
        drawPart(p, H, bottomBand, QRect(0, 0, W - blW - brW, bottomH), QPoint(blW, 0));
        drawWhole(p, H, im.bottomLeft, QPoint(0, 0));
        drawWhole(p, H, im.bottomRight, QPoint(W - brW, 0));
        drawPart(p, H, topBand, QRect(0, 0, W - tlW - trW, topH), QPoint(tlW, H - topH));
        drawWhole(p, H, im.topLeft, QPoint(0, H - topH));
        drawWhole(p, H, im.topRight, QPoint(W - trW, H - im.topRight.height()));
    } else {
        drawPart(p, H, bottomBand, QRect(0, 0, W, bottomH), QPoint(0, 0));
        drawPart(p, H, topBand, QRect(0, 0, W, topH), QPoint(0, H - topH));
    }
    p.end();
    return bg;
}

BackgroundImages loadBackgroundImages(BackgroundStyle style, const tvcore::Bundle& bundle) {
    auto load = [&](const char* name) {
        const QString path = bundle.pathForImageResource(QString::fromLatin1(name));
        QImage img;
        if (path.isEmpty() || !img.load(path))
            qWarning("Background image \"%s\" is missing from %s", name, qPrintable(bundle.resourceFolder()));
        return img;
    };
    BackgroundImages im;
    im.bottomLeft = load("bottom_left");
    im.bottomMiddle = load("bottom_middle");
    im.topLeft = load("top_left");
    im.topMiddle = load("top_middle");
    if (style == BackgroundStyle::Framed) {
        im.bottomRight = load("bottom_right");
        im.topRight = load("top_right");
        im.ground = load("leFond");
    } else {
        im.ground = load("Ic128");
    }
    return im;
}

void metLeFond(QWidget* window, BackgroundStyle style) {
    metLeFond(window, style, loadBackgroundImages(style, tvcore::Bundle::main()));
}

namespace {

// Keeps the tiled background anchored at the window's bottom-left corner when the window changes
// size. Qt tiles a window's texture from its top-left corner and ignores a brush transform there, so
// the image's rows are rotated instead; the image itself is not composed again.
class BottomAnchor : public QObject {
public:
    BottomAnchor(QWidget* window, const QImage& bg) : QObject(window) {
        window->installEventFilter(this);
        setImage(window, bg);
    }
    void setImage(QWidget* w, const QImage& bg) {
        m_bg = bg;
        m_appliedHeight = -1;
        apply(w);
    }

protected:
    bool eventFilter(QObject* obj, QEvent* e) override {
        if ((e->type() == QEvent::Resize || e->type() == QEvent::Show) && obj == parent())
            apply(static_cast<QWidget*>(obj));
        return false;
    }

private:
    void apply(QWidget* w) {
        if (m_bg.isNull() || w->height() == m_appliedHeight) return;
        m_appliedHeight = w->height();
        const int h = m_bg.height();
        const int d = ((h - w->height()) % h + h) % h; // the image row shown at the window's top
        QImage rolled = m_bg;
        if (d != 0) {
            rolled = QImage(m_bg.size(), m_bg.format());
            QPainter p(&rolled);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(QPoint(0, 0), m_bg, QRect(0, d, m_bg.width(), h - d));
            p.drawImage(QPoint(0, h - d), m_bg, QRect(0, 0, m_bg.width(), d));
        }
        QPalette pal = w->palette();
        pal.setBrush(QPalette::Window, QBrush(rolled));
        w->setPalette(pal);
    }

    QImage m_bg;
    int m_appliedHeight = -1;
};

} // namespace

void metLeFond(QWidget* window, BackgroundStyle style, const BackgroundImages& images) {
    if (!window) return;
    const QSize frame = window->frameGeometry().size().expandedTo(window->size());
    const QImage bg = composeBackground(frame, style, images);
    window->setAutoFillBackground(true);
    // findChild<BottomAnchor*> would match any child: the class has no meta-object of its own, so the
    // type is checked here with dynamic_cast.
    for (QObject* child : window->children()) {
        if (auto* anchor = dynamic_cast<BottomAnchor*>(child)) {
            anchor->setImage(window, bg);
            return;
        }
    }
    new BottomAnchor(window, bg);
}

} // namespace tvgui
