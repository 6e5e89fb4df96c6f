/*
 * Keeps a list of recent paths, newest first and at most kMax long, as a newline-joined string
 * under one defaults key. Every change writes the store and then rebuilds the menu. A menu entry
 * hands its path to the open callback and then moves it to the front, or drops it when opening
 * fails.
 */
#include "recent_files.h"

#include "bundle.h"
#include "defaults.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace tvgui {

RecentFiles::RecentFiles(const QString& key, QMenu* menu, std::function<bool(const QString&)> open,
                         QObject* parent)
    : QObject(parent), m_key(key), m_menu(menu), m_open(std::move(open)) {
    // Empty entries are skipped, and only the first kMax stored paths are kept.
    if (const auto stored = tvcore::Defaults::standard().stringForKey(m_key))
        for (const QString& f : stored->split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (m_files.size() < kMax) m_files << f;
    rebuild();
}

void RecentFiles::add(const QString& path) {
    if (path.isEmpty()) return;
    // Paths are made absolute, so the same file reached by two relative forms is kept once. An
    // existing entry is moved to the front rather than repeated.
    const QString full = QFileInfo(path).absoluteFilePath();
    m_files.removeAll(full);
    m_files.prepend(full);
    while (m_files.size() > kMax)
        m_files.removeLast();
    store();
    rebuild();
}

void RecentFiles::clear() {
    m_files.clear();
    store();
    rebuild();
}

void RecentFiles::store() {
    tvcore::Defaults::standard().setString(m_key, m_files.join(QLatin1Char('\n')));
}

void RecentFiles::rebuild() {
    if (!m_menu) return;
    m_menu->clear();
    int n = 0;
    for (const QString& f : m_files) {
        ++n;
        QString label = QFileInfo(f).fileName();
        label.replace(QLatin1Char('&'), QLatin1String("&&"));
        // Only entries 1 to 9 get a keyboard mnemonic. A '&' in a file name is doubled so it is
        // shown rather than taken as a mnemonic.
        QAction* a = m_menu->addAction(n < 10 ? QStringLiteral("&%1  %2").arg(n).arg(label) : label);
        a->setToolTip(QDir::toNativeSeparators(f));
        a->setStatusTip(QDir::toNativeSeparators(f));
        connect(a, &QAction::triggered, this, [this, f] {
            // With no open callback, or when it succeeds, the path moves to the front through add.
            // A false answer removes it instead.
            if (m_open && !m_open(f)) {
                m_files.removeAll(f);
                store();
                rebuild();
            } else {
                add(f);
            }
        });
    }
    // An empty list leaves a disabled menu with no Clear entry.
    m_menu->setEnabled(!m_files.isEmpty());
    if (m_files.isEmpty()) return;
    m_menu->addSeparator();
    connect(m_menu->addAction(tvcore::tr_key(QStringLiteral("recentClear"))), &QAction::triggered, this,
            &RecentFiles::clear);
}

} // namespace tvgui
