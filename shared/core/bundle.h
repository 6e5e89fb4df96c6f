#pragma once
// The application's resources, found by name, and its string tables. A program has one bundle folder:
// resources/<program> in the source tree while it runs from the build tree, <prefix>/share/<program>
// once installed, or the folder named by the environment variable TV_RESOURCES_<PROGRAM> (upper case).
//
// Layout of a bundle folder:
//   <name>.<type>                       any resource (ASCII7b.code, BELL.mp3, trp125b.png)
//   <subdir>/<name>.<type>              resources in a folder (laide/index.html)
//   <lang>.lproj/<table>.strings        localised string tables (en, fr)
//   <table>.strings                     tables that do not depend on the language ("device")
#include <QHash>
#include <QString>
#include <QStringList>

namespace tvcore {

class Bundle {
public:
    // The program's bundle; programName is "tarvel" or "zazozid". Call once at start, before any lookup.
    static void setupMain(const QString& programName, const QString& defaultTable);
    static Bundle& main();

    explicit Bundle(const QString& folder, const QString& defaultTable = QString());

    QString resourceFolder() const { return m_folder; }
    // Full path of an existing resource, or an empty string. type may be empty when name has its
    // extension already ("IBM029.code"), subdir may be empty.
    QString pathForResource(const QString& name, const QString& type = QString(),
                            const QString& subdir = QString()) const;

    // Full path of an image resource named without its extension ("Ic128", "top_left"), trying the
    // usual image extensions; a name with an extension is tried as it stands first.
    QString pathForImageResource(const QString& name) const;

    // The text of key in the string table (the program's default table when table is empty), in the
    // user's language (English or French, from the system locale), else English, else the key itself.
    QString localizedString(const QString& key, const QString& table = QString()) const;

    // Chooses the language explicitly (tests, command line); empty restores the system's choice.
    void setLanguage(const QString& lang);
    QString language() const;

private:
    const QHash<QString, QString>& table(const QString& lang, const QString& name) const;

    QString m_folder;
    QString m_defaultTable;
    QString m_language;
    mutable QHash<QString, QHash<QString, QString>> m_tables; // "<lang>/<table>" -> entries
};

// Shorthand for Bundle::main().localizedString(key).
QString tr_key(const QString& key, const QString& table = QString());

} // namespace tvcore
