#include "placement.h"

#include "defaults.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace tvgui {

QRect fitWithin(const QRect& wanted, const QRect& available) {
    if (available.isEmpty()) return wanted;
    const int w = std::min(wanted.width(), available.width());
    const int h = std::min(wanted.height(), available.height());
    const int x = std::clamp(wanted.x(), available.left(), available.left() + available.width() - w);
    const int y = std::clamp(wanted.y(), available.top(), available.top() + available.height() - h);
    return QRect(x, y, w, h);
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
