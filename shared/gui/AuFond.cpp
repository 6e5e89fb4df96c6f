#include "AuFond.h"

#include "bundle.h"

#include <QBrush>
#include <QEvent>
#include <QLayout>
#include <QMainWindow>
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

// Keeps the background composed for the widget's current size, so that the bands follow the edges when
// the window grows or shrinks instead of crossing the controls. Composing for the exact size keeps the
// ground anchored at the bottom-left corner (the composition tiles it from there).
class Recomposer : public QObject {
public:
    Recomposer(QWidget* target, BackgroundStyle style, const BackgroundImages& images) : QObject(target) {
        target->installEventFilter(this);
        set(target, style, images);
    }
    void set(QWidget* target, BackgroundStyle style, const BackgroundImages& images) {
        m_style = style;
        m_images = images;
        m_applied = QSize();
        apply(target);
    }

protected:
    bool eventFilter(QObject* obj, QEvent* e) override {
        if ((e->type() == QEvent::Resize || e->type() == QEvent::Show) && obj == parent())
            apply(static_cast<QWidget*>(obj));
        return false;
    }

private:
    void apply(QWidget* w) {
        const QSize size = w->size();
        if (size == m_applied || size.isEmpty()) return;
        m_applied = size;
        const QImage bg = composeBackground(size, m_style, m_images);
        QPalette pal = w->palette();
        pal.setBrush(QPalette::Window, QBrush(bg));
        w->setPalette(pal);
    }

    BackgroundStyle m_style = BackgroundStyle::Banded;
    BackgroundImages m_images;
    QSize m_applied;
};

// Text never sits on the bands: the layout keeps at least the bands' heights clear at the top and bottom.
void keepBandsClear(QWidget* target, const BackgroundImages& images) {
    QLayout* layout = target->layout();
    if (!layout) return;
    QMargins m = layout->contentsMargins();
    m.setTop(std::max(m.top(), images.topLeft.height() + 2));
    m.setBottom(std::max(m.bottom(), images.bottomLeft.height() + 2));
    layout->setContentsMargins(m);
}

} // namespace

void metLeFond(QWidget* window, BackgroundStyle style, const BackgroundImages& images) {
    if (!window) return;
    // A main window gets the decoration on its content area, so that its menus and status bar stay
    // on plain ground.
    QWidget* target = window;
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget())
        target = main->centralWidget();
    target->setAutoFillBackground(true);
    keepBandsClear(target, images);
    // findChild<Recomposer*> would match any child: the class has no meta-object of its own, so the type
    // is checked here with dynamic_cast.
    for (QObject* child : target->children()) {
        if (auto* recomposer = dynamic_cast<Recomposer*>(child)) {
            recomposer->set(target, style, images);
            return;
        }
    }
    new Recomposer(target, style, images);
}

} // namespace tvgui
