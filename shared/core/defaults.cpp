#include "defaults.h"

#include "plist.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <mutex>
#include <sys/stat.h>

namespace tvcore {

namespace {

// QSettings objects are reentrant but not thread-safe; the store is shared by the whole program.
std::recursive_mutex& storeMutex() {
    static std::recursive_mutex m;
    return m;
}

QString& programName() {
    static QString name = QStringLiteral("tarvel");
    return name;
}

QString& testFile() {
    static QString path;
    return path;
}

// Why the settings file at path is not read, or empty when it may be. Looked at without opening it: a pipe
// (FIFO) there would hold the program in open() before any window, with nothing said, and a device or a
// huge file would be read without end or at great cost.
QString settingsFileProblem(const QString& path) {
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return QString(); // none yet: made on saving
    if (S_ISFIFO(st.st_mode)) return QStringLiteral("it is a pipe (FIFO), not a file");
    if (S_ISDIR(st.st_mode)) return QStringLiteral("it is a folder");
    if (!S_ISREG(st.st_mode)) return QStringLiteral("it is a device or a socket, not a file");
    if (st.st_size > kMaxSettingsBytes)
        return QStringLiteral("it is %1 bytes long, more than settings can be (at most %2)")
            .arg(qint64(st.st_size))
            .arg(kMaxSettingsBytes);
    return QString();
}

std::unique_ptr<QSettings> makeSettings() {
    // Native format on Linux is an INI file: ~/.config/<program>/<program>.conf
    const QString path = !testFile().isEmpty()
                             ? testFile()
                             : QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                                   .filePath(QStringLiteral("%1/%1.conf").arg(programName()));
    const QString problem = settingsFileProblem(path);
    if (problem.isEmpty()) {
        if (!testFile().isEmpty()) return std::make_unique<QSettings>(testFile(), QSettings::IniFormat);
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, programName(),
                                           programName());
    }
    // The program starts with its defaults, and what changes stays in a file of its own that goes with
    // it: the file in the settings' place is neither read nor replaced.
    qWarning("The settings file %s is not read: %s. The defaults are used, and changes are not saved.",
             qPrintable(path), qPrintable(problem));
    static QTemporaryDir stand;
    static int made = 0;
    return std::make_unique<QSettings>(stand.filePath(QStringLiteral("settings-%1.conf").arg(++made)),
                                       QSettings::IniFormat);
}

bool isScalar(const QVariant& v) {
    const int t = v.typeId();
    return t != QMetaType::QVariantList && t != QMetaType::QStringList && t != QMetaType::QVariantMap &&
           t != QMetaType::QVariantHash && v.canConvert<QString>();
}

} // namespace

Defaults::Defaults(std::unique_ptr<QSettings> s) : m_settings(std::move(s)) {}

Defaults& Defaults::standard() {
    std::lock_guard lock(storeMutex());
    // Destroyed at exit, and QSettings writes what is pending when it goes: a value stored just before
    // the program ends is not lost even if nobody called sync().
    static Defaults store(makeSettings());
    return store;
}

void Defaults::useFileForTesting(const QString& path) {
    Defaults& d = standard();
    std::lock_guard lock(storeMutex());
    d.m_settings->sync();
    testFile() = path;
    d.m_settings = makeSettings();
}

void Defaults::setProgramName(const QString& name) {
    Defaults& d = standard();
    std::lock_guard lock(storeMutex());
    if (name == programName()) return;
    d.m_settings->sync();
    programName() = name;
    d.m_settings = makeSettings();
}

std::optional<QString> Defaults::stringForKey(const QString& key) const {
    std::lock_guard lock(storeMutex());
    const QVariant v = m_settings->value(key);
    if (!v.isValid() || !isScalar(v)) return std::nullopt;
    return v.toString();
}

qint64 Defaults::integerForKey(const QString& key) const {
    std::lock_guard lock(storeMutex());
    const QVariant v = m_settings->value(key);
    if (!v.isValid() || !isScalar(v)) return 0;
    // The INI file keeps every value as text; read it the way a stored number was written.
    return plist::intValue(v.toString());
}

bool Defaults::hasKey(const QString& key) const {
    std::lock_guard lock(storeMutex());
    return m_settings->contains(key);
}

void Defaults::setString(const QString& key, const QString& value) {
    std::lock_guard lock(storeMutex());
    m_settings->setValue(key, value);
}

void Defaults::setInteger(const QString& key, qint64 value) {
    std::lock_guard lock(storeMutex());
    m_settings->setValue(key, value);
}

void Defaults::remove(const QString& key) {
    std::lock_guard lock(storeMutex());
    m_settings->remove(key);
}

void Defaults::clear() {
    std::lock_guard lock(storeMutex());
    m_settings->clear();
}

namespace {
std::function<void(const QString&, const QString&)>& saveFailureHandler() {
    static std::function<void(const QString&, const QString&)> handler;
    return handler;
}
} // namespace

void Defaults::onSaveFailure(std::function<void(const QString& file, const QString& why)> handler) {
    std::lock_guard lock(storeMutex());
    saveFailureHandler() = std::move(handler);
}

bool Defaults::sync() {
    QString file;
    QString why;
    std::function<void(const QString&, const QString&)> handler;
    {
        std::lock_guard lock(storeMutex());
        m_settings->sync();
        if (m_settings->status() == QSettings::NoError) return true;
        file = m_settings->fileName();
        why = m_settings->status() == QSettings::AccessError
                  ? QStringLiteral("the file or its folder cannot be written")
                  : QStringLiteral("the file is not in the settings format");
        handler = saveFailureHandler();
    }
    qWarning("Settings could not be saved to %s", qPrintable(file));
    // Outside the lock: the handler may well read the settings.
    if (handler) handler(file, why);
    return false;
}

} // namespace tvcore
