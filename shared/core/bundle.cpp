/*
 * Locates a program's resource folder, resolves resource files with a fallback by language, and
 * serves localised texts from .strings tables that are cached per language and table. One
 * process-wide main bundle sits behind a single mutex. That mutex also guards every bundle's
 * language and table cache, so lookups from worker threads see one consistent state. Until
 * setupMain runs, main() hands out a bundle with no folder.
 */
#include "bundle.h"

#include "atomic_file.h"
#include "plist.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include <memory>
#include <mutex>

#ifndef TV_SOURCE_RESOURCES
#define TV_SOURCE_RESOURCES ""
#endif

namespace tvcore {

namespace {

// Guards the main bundle pointer and every bundle's table cache: worker threads look texts up too
// (a reading names the device it failed on).
std::mutex& bundleMutex() {
    static std::mutex m;
    return m;
}

std::unique_ptr<Bundle>& mainBundle() {
    static std::unique_ptr<Bundle> b;
    return b;
}

QString findResourceFolder(const QString& program) {
    // For program "tarvel" this reads TV_RESOURCES_TARVEL; a value that is set wins even when that
    // folder does not exist.
    const QByteArray envName = "TV_RESOURCES_" + program.toUpper().toLatin1();
    const QString fromEnv = qEnvironmentVariable(envName.constData());
    if (!fromEnv.isEmpty()) return QDir(fromEnv).absolutePath();
    QStringList candidates;
    // Without an application object the executable's folder is unknown, so only the build-tree
    // place is tried.
    const QString exeDir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
    if (!exeDir.isEmpty()) candidates << exeDir + QStringLiteral("/../share/") + program;
    candidates << QStringLiteral(TV_SOURCE_RESOURCES "/") + program;
    for (const QString& c : candidates)
        if (QFileInfo(c).isDir()) return QDir(c).canonicalPath();
    // Nothing found: keep the build-tree place so that messages name a real expectation.
    return candidates.last();
}

} // namespace

void Bundle::setupMain(const QString& programName, const QString& defaultTable) {
    // The folder is searched before the lock is taken, so the file-system checks do not hold up
    // other lookups.
    Bundle fresh(findResourceFolder(programName), defaultTable);
    std::lock_guard lock(bundleMutex());
    // Keep the same object, so that a reference taken from main() earlier stays valid.
    if (mainBundle())
        *mainBundle() = std::move(fresh);
    else
        mainBundle() = std::make_unique<Bundle>(std::move(fresh));
}

Bundle& Bundle::main() {
    std::lock_guard lock(bundleMutex());
    auto& b = mainBundle();
    // An empty folder makes later lookups answer empty paths and untranslated keys instead of
    // failing.
    if (!b) b = std::make_unique<Bundle>(QString());
    return *b;
}

Bundle::Bundle(const QString& folder, const QString& defaultTable)
    : m_folder(folder), m_defaultTable(defaultTable) {}

QString Bundle::pathForResource(const QString& name, const QString& type, const QString& subdir) const {
    if (m_folder.isEmpty() || name.isEmpty()) return {};
    const QString file = type.isEmpty() ? name : name + u'.' + type;
    const QString sub = subdir.isEmpty() ? QString() : subdir + u'/';
    // Tried in order: for "BELL" with type "mp3" in French, <folder>/BELL.mp3, then
    // <folder>/fr.lproj/BELL.mp3, then <folder>/en.lproj/BELL.mp3.
    QStringList places{m_folder + u'/' + sub + file};
    const QString lang = language();
    places << m_folder + u'/' + lang + QStringLiteral(".lproj/") + sub + file;
    if (lang != QLatin1String("en")) places << m_folder + QStringLiteral("/en.lproj/") + sub + file;
    for (const QString& p : places) {
        const QFileInfo fi(p);
        if (fi.exists()) return fi.absoluteFilePath();
    }
    return {};
}

QString Bundle::pathForImageResource(const QString& name) const {
    // "trp125b.png" is tried as it stands first; "Ic128" has no suffix and goes straight to the
    // extension list, where the first extension found wins.
    if (QFileInfo(name).suffix().size() > 0) {
        const QString direct = pathForResource(name);
        if (!direct.isEmpty()) return direct;
    }
    for (const char* ext : {"png", "jpg", "jpeg", "bmp", "gif", "svg", "xpm", "tif", "tiff", "icns"}) {
        const QString p = pathForResource(name, QString::fromLatin1(ext));
        if (!p.isEmpty()) return p;
    }
    return {};
}

// The caller holds bundleMutex. A table that is missing, unreadable or unparsable is cached empty,
// so it is neither read nor warned about again.
const QHash<QString, QString>& Bundle::table(const QString& lang, const QString& name) const {
    // The key is "fr/device" for a localised table and "/device" for the one read from
    // <folder>/device.strings.
    const QString cacheKey = lang + u'/' + name;
    auto it = m_tables.constFind(cacheKey);
    if (it != m_tables.constEnd()) return it.value();
    QHash<QString, QString> entries;
    const QString path = lang.isEmpty() ? m_folder + u'/' + name + QStringLiteral(".strings")
                                        : m_folder + u'/' + lang + QStringLiteral(".lproj/") + name +
                                              QStringLiteral(".strings");
    if (!m_folder.isEmpty() && QFileInfo::exists(path)) {
        QByteArray bytes;
        QString why;
        if (!readWholeFile(path, &bytes, &why)) {
            qWarning("%s", qPrintable(why));
        } else {
            const plist::ParseResult r = plist::parseStrings(bytes);
            if (!r.ok) {
                qWarning("String table %s: %s (line %d, column %d)", qPrintable(path),
                         qPrintable(r.error.message), r.error.line, r.error.column);
            } else if (const plist::PlistDict* d = plist::asDict(r.value)) {
                // Only string values are kept; other values in the table are dropped.
                for (const auto& kv : d->items())
                    if (kv.second.typeId() == QMetaType::QString)
                        entries.insert(kv.first, kv.second.toString());
            }
        }
    }
    return *m_tables.insert(cacheKey, entries);
}

QString Bundle::localizedString(const QString& key, const QString& table) const {
    const QString name = table.isEmpty() ? m_defaultTable : table;
    if (name.isEmpty() || m_folder.isEmpty()) return key;
    // This is read before locking because language() takes the same non-recursive mutex itself.
    const QString lang = language();
    std::lock_guard lock(bundleMutex());
    // For "fr" the search is fr, then en, then the language-independent table; for "en" it is en,
    // then that table.
    QStringList langs{lang};
    if (lang != QLatin1String("en")) langs << QStringLiteral("en");
    langs << QString(); // a table that does not depend on the language
    for (const QString& l : langs) {
        const auto& t = this->table(l, name);
        auto it = t.constFind(key);
        if (it != t.constEnd()) return it.value();
    }
    return key;
}

void Bundle::setLanguage(const QString& lang) {
    std::lock_guard lock(bundleMutex());
    m_language = lang;
}

QString Bundle::language() const {
    {
        std::lock_guard lock(bundleMutex());
        if (!m_language.isEmpty()) return m_language;
    }
    // An explicit choice wins; otherwise only a French system locale gives "fr", and every other
    // locale gives "en".
    return QLocale::system().language() == QLocale::French ? QStringLiteral("fr") : QStringLiteral("en");
}

QString tr_key(const QString& key, const QString& table) {
    return Bundle::main().localizedString(key, table);
}

} // namespace tvcore
