#pragma once
// The per-user defaults store: strings and integers under short keys, one store per program, kept in
// the XDG config folder (~/.config/<program>/<program>.conf). Tests point the store at a private file.
#include <QSettings>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tvcore {

// The largest settings file read: a few kilobytes in use; a larger one is refused and the defaults used.
inline constexpr qint64 kMaxSettingsBytes = qint64(4) << 20;

class Defaults {
public:
    static Defaults& standard();
    // Makes standard() use the settings file at path (tests); an empty path restores the user's store.
    static void useFileForTesting(const QString& path);
    // Program name used for the user's store; set once at start.
    static void setProgramName(const QString& name);

    std::optional<QString> stringForKey(const QString& key) const; // nullopt when absent or not a string
    qint64 integerForKey(const QString& key) const;                // 0 when absent or not a number
    bool hasKey(const QString& key) const;
    void setString(const QString& key, const QString& value);
    void setInteger(const QString& key, qint64 value);
    void remove(const QString& key);
    void clear();
    // Writes the store to its file. False when it could not be saved: the failure is written on standard
    // error and given to the handler set by onSaveFailure (a desktop program says it in its window).
    bool sync();
    // Called with the store's file and why, on the thread that synced, after each failed save.
    static void onSaveFailure(std::function<void(const QString& file, const QString& why)> handler);

private:
    explicit Defaults(std::unique_ptr<QSettings> s);
    std::unique_ptr<QSettings> m_settings;
};

} // namespace tvcore
