#pragma once
// The recently used files of a program, newest first, kept in its defaults store and shown in a menu:
// choosing one opens it again; a file that has gone since is dropped from the list when chosen.
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>

class QMenu;

namespace tvgui {

class RecentFiles : public QObject {
    Q_OBJECT
public:
    static constexpr int kMax = 8;
    // key: the defaults key of the list; menu: filled now and whenever the list changes; open: called
    // with a chosen path (answers false when the file could not be opened, which drops it).
    RecentFiles(const QString& key, QMenu* menu, std::function<bool(const QString&)> open,
                QObject* parent = nullptr);

    void add(const QString& path);
    void clear();
    QStringList files() const { return m_files; }

private:
    void store();
    void rebuild();

    QString m_key;
    QPointer<QMenu> m_menu;
    std::function<bool(const QString&)> m_open;
    QStringList m_files;
};

} // namespace tvgui
