#include "placement.h"

#include "defaults.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <utility>

namespace tvgui {

QRect fitWithin(const QRect& wanted, const QRect& available) {
    if (available.isEmpty()) return wanted;
    const int w = std::min(wanted.width(), available.width());
    const int h = std::min(wanted.height(), available.height());
    const int x = std::clamp(wanted.x(), available.left(), available.left() + available.width() - w);
    const int y = std::clamp(wanted.y(), available.top(), available.top() + available.height() - h);
    return QRect(x, y, w, h);
}

QRect besideNotOver(const QSize& box, const QRect& avoid, const QRect& available, int gap) {
    if (avoid.isEmpty() || available.isEmpty()) return {};
    // Level with the middle of what it avoids, as near to it as the screen allows.
    const int midY = avoid.center().y() - box.height() / 2;
    const int midX = avoid.center().x() - box.width() / 2;
    const QRect tries[] = {
        QRect(QPoint(avoid.right() + 1 + gap, midY), box),
        QRect(QPoint(avoid.left() - gap - box.width(), midY), box),
        QRect(QPoint(midX, avoid.bottom() + 1 + gap), box),
        QRect(QPoint(midX, avoid.top() - gap - box.height()), box),
    };
    for (const QRect& wanted : tries) {
        const QRect placed = fitWithin(wanted, available);
        if (placed.size() == box && !placed.intersects(avoid)) return placed;
    }
    return {};
}

namespace {

// Stored as "x,y,width,height" of the window's frame: readable in the settings file, and nothing that a
// hand-edited file can make harmful (a bad value is ignored).
QRect storedRect(const QString& key) {
    const std::optional<QString> text = tvcore::Defaults::standard().stringForKey(key);
    if (!text) return QRect();
    const QStringList parts = text->split(QLatin1Char(','));
    if (parts.size() != 4) return QRect();
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok) return QRect();
    }
    if (v[2] <= 0 || v[3] <= 0) return QRect();
    return QRect(v[0], v[1], v[2], v[3]);
}

QRect availableAround(const QRect& r) {
    QScreen* screen = QGuiApplication::screenAt(r.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

// Remembers the window's frame whenever it moves or changes size, once it has been shown (the moves of
// its first layout are not the operator's).
class PlaceKeeper : public QObject {
public:
    PlaceKeeper(QWidget* window, const QString& key) : QObject(window), m_key(key) {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* obj, QEvent* e) override {
        auto* w = static_cast<QWidget*>(obj);
        if (obj != parent()) return false;
        if (e->type() == QEvent::Show) m_shown = true;
        if (m_shown &&
            (e->type() == QEvent::Move || e->type() == QEvent::Resize || e->type() == QEvent::Hide)) {
            const QRect f(w->pos(), w->size());
            tvcore::Defaults::standard().setString(
                m_key, QStringLiteral("%1,%2,%3,%4").arg(f.x()).arg(f.y()).arg(f.width()).arg(f.height()));
        }
        return false;
    }

private:
    QString m_key;
    bool m_shown = false;
};

} // namespace

PairPlaces placePair(const QRect& first, const QSize& firstMin, const QSize& second, const QSize& secondMin,
                     const QRect& available, int gap) {
    const QRect a = fitWithin(first, available);
    const int right = available.left() + available.width();
    const int bottom = available.top() + available.height();
    // Room as they are: beside, then below.
    if (right - (a.left() + a.width()) - gap >= second.width())
        return {a, fitWithin(QRect(QPoint(a.left() + a.width() + gap, a.top()), second), available)};
    if (bottom - (a.top() + a.height()) - gap >= second.height())
        return {a, fitWithin(QRect(QPoint(a.left(), a.top() + a.height() + gap), second), available)};
    // Side by side from the left edge, then one above the other from the top edge: the room missing is
    // taken from both windows in proportion to what each can give up above its minimum.
    const auto share = [](int missing, int roomA, int roomB) {
        const int fromA = roomA + roomB > 0 ? int(qint64(missing) * roomA / (roomA + roomB)) : 0;
        return std::pair{fromA, missing - fromA};
    };
    const int minA = std::min(firstMin.width(), a.width());
    const int minB = std::min(secondMin.width(), second.width());
    if (minA + gap + minB <= available.width()) {
        const auto [fromA, fromB] = share(a.width() + gap + second.width() - available.width(),
                                          a.width() - minA, second.width() - minB);
        const int wa = a.width() - fromA;
        const QRect fa(available.left(), a.top(), wa, a.height());
        const QRect fb(available.left() + wa + gap, a.top(), second.width() - fromB,
                       std::min(second.height(), available.height()));
        return {fitWithin(fa, available), fitWithin(fb, available)};
    }
    const int minHA = std::min(firstMin.height(), a.height());
    const int minHB = std::min(secondMin.height(), second.height());
    if (minHA + gap + minHB <= available.height()) {
        const auto [fromA, fromB] = share(a.height() + gap + second.height() - available.height(),
                                          a.height() - minHA, second.height() - minHB);
        const int ha = a.height() - fromA;
        const QRect fa(a.left(), available.top(), a.width(), ha);
        const QRect fb(a.left(), available.top() + ha + gap, std::min(second.width(), available.width()),
                       second.height() - fromB);
        return {fitWithin(fa, available), fitWithin(fb, available)};
    }
    return {a, fitWithin(QRect(QPoint(a.left() + a.width() + gap, a.top()), second), available)};
}

void placeBeside(QWidget* first, QWidget* second, const QString& key) {
    if (!first || !second) return;
    // Before the windows are shown the window manager has not framed them yet: its decorations (a title
    // bar, borders) are allowed for, so that frames placed edge to edge do not overlap once framed.
    const QSize decoration(8, 32);
    const QRect available = availableAround(QRect(first->pos(), first->size()));
    const QRect firstFrame(first->pos(), first->size() + decoration);
    const QRect stored = storedRect(key);
    if (!stored.isNull()) {
        const QRect fitted = fitWithin(QRect(stored.topLeft(), stored.size() + decoration), available);
        if (!fitted.intersects(firstFrame)) {
            second->resize(fitted.size() - decoration);
            second->move(fitted.topLeft());
            new PlaceKeeper(second, key);
            return;
        }
    }
    // The first window holds the controls, sized by the program to show its panels, whose labels Qt would
    // clip below that size: it keeps it, and the second window (text that scrolls) gives up room.
    const QSize firstMin = first->size() + decoration;
    const QSize secondMin = second->minimumSizeHint().expandedTo(second->minimumSize()) + decoration;
    const PairPlaces p = placePair(firstFrame, firstMin, second->size() + decoration, secondMin, available);
    first->resize(p.first.size() - decoration);
    first->move(p.first.topLeft());
    second->resize(p.second.size() - decoration);
    second->move(p.second.topLeft());
    new PlaceKeeper(second, key);
}

void placeWindow(QWidget* window, const QString& key, QPoint firstPlace) {
    if (!window) return;
    QRect wanted = storedRect(key);
    if (wanted.isNull()) {
        wanted = QRect(window->pos(), window->size());
        if (!firstPlace.isNull()) wanted.moveTopLeft(firstPlace);
    }
    const QRect fitted = fitWithin(wanted, availableAround(wanted));
    window->resize(fitted.size());
    window->move(fitted.topLeft());
    new PlaceKeeper(window, key);
}

} // namespace tvgui
