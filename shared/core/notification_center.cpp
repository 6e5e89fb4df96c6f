/*
 * Keeps registrations as token, name and shared observer in one vector under a mutex; a post
 * copies the matching observers' shared pointers while locked and calls them unlocked, so an
 * observer removed mid-post stays alive until that call returns.
 */
#include "notification_center.h"

namespace tvcore {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Initialised once, even if several threads make the first call together.
    static NotificationCenter center;
    return center;
}

int NotificationCenter::addObserver(const QString& name, Observer observer) {
    std::lock_guard lock(m_mutex);
    const int token = m_next++;
    m_entries.push_back(Entry{token, name, std::make_shared<Observer>(std::move(observer))});
    return token;
}

void NotificationCenter::removeObserver(int token) {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_entries, [token](const Entry& e) { return e.token == token; });
}

void NotificationCenter::postNotification(const QString& name, const QVariantMap& userInfo) {
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard lock(m_mutex);
        for (const Entry& e : m_entries)
            if (e.name.isEmpty() || e.name == name) targets.push_back(e.observer);
    }
    const Notification n{name, userInfo};
    for (const auto& obs : targets)
        (*obs)(n);
}

} // namespace tvcore
