#pragma once
// Named notifications with a dictionary of values. Observers run at once, on the thread that posts.
#include <QString>
#include <QVariantMap>
#include <functional>
#include <mutex>
#include <vector>

namespace tvcore {

struct Notification {
    QString name;
    QVariantMap userInfo;
};

class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;
    static NotificationCenter& defaultCenter();

    // Answers a token for removeObserver. An empty name observes every notification.
    int addObserver(const QString& name, Observer observer);
    // After it returns, later posts no longer call the observer; a post already under way on another
    // thread may still be calling it, so stop the posting threads (cancel and wait for the operation
    // queue) before destroying what the observer uses.
    void removeObserver(int token);
    // Calls every matching observer synchronously, in registration order, outside the centre's lock
    // (an observer may post or add observers itself).
    void postNotification(const QString& name, const QVariantMap& userInfo = {});

private:
    struct Entry {
        int token;
        QString name;
        std::shared_ptr<Observer> observer;
    };
    std::mutex m_mutex;
    std::vector<Entry> m_entries;
    int m_next = 1;
};

} // namespace tvcore
