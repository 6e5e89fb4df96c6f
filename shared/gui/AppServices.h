#pragma once
// Utility operations both programs share: path display forms, a file-or-folder chooser, item
// information, operator alerts, and the small text writers (strings-table entries, UTF-8 and UTF-16
// files). Stateless; texts are looked up in the program's string table (Bundle::main()).
#include <QByteArray>
#include <QFile>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tvgui {

// Item information flags answered by InfoFichier.
enum ItemFlag : qint32 {
    ItemPlainFile = 0x0001,
    ItemPackage = 0x0002,
    ItemApplication = 0x0004, // here: an executable regular file
    ItemFolder = 0x0008,
    ItemAlias = 0x0010,
    ItemBrokenSymlink = 0x0020,
    ItemInvisible = 0x0040, // name begins with "."
    ItemSymlink = 0x0080,   // a symbolic link whose target exists
    ItemNoInfo = 0x0800,
    ItemVolume = 0x1000, // a mount point
};

// What localpath asks of the file system; tests may give their own.
class FileManager {
public:
    virtual ~FileManager() = default;
    virtual bool fileExistsAtPath(const QString& path) const;
    // The display names of the path's components, the root "/" first. The default gives the absolute,
    // cleaned path split at "/" (Linux has neither localised folder names nor hidden extensions).
    virtual QStringList componentsToDisplayForPath(const QString& path) const;
    static FileManager& defaultManager();
};

class AppServices {
public:
    static AppServices& instance();

    // --- Path forms
    // The path without its last component: "/a/b/c" -> "/a/b", "/a/b/" -> "/a", "/a" -> "/", "c" -> "".
    static QString SaVoie(const QString& CeChemin);
    static QString localpath(const QString& celuila);
    static QString localpath(const QString& cuila, const FileManager& gerer);
    // The display form, "~" standing for the home folder when the path lies in it.
    static QString pathUser(const QString& celuici);
    // Percent-escaped for a URL: letters, digits and "-._~/" stay, everything else (UTF-8) is escaped.
    static QString lURL(const QString& CeChemin);

    // --- Chooser: a modal open panel (through UiHost). fichier: files, else folders. lesTypes: file
    // extensions without the dot ("code", "srt"); empty allows every file. pak: the panel starts in the
    // folder that contains it. Answers the chosen path, or an empty string on cancel.
    static QString prise_Dossier(const QString& titre, bool newFold, bool fichier,
                                 const QStringList& lesTypes);
    static QString prise_Dossier(const QString& titre, bool newFold, bool fichier,
                                 const QStringList& lesTypes, const QString& pak);

    // --- Item information
    static bool estDossier(const QString& leChemin);
    // Flags of ItemFlag; leType (optional) receives the kind text in UTF-8, at most 249 bytes so that with
    // its terminating zero it fits 250, cut at a character boundary.
    static qint32 InfoFichier(const QString& lechemin, const QString& leNom, QByteArray* leType);
    // 1 both empty, 2 equal, 3 chemin1 begins with chemin2, 4 chemin2 begins with chemin1, else 0.
    static qint32 relationChemin1(const QString& chemin1, const QString& chemin2);

    // --- The program's guide: "laide/index.html" of the resources, or "laide/fr.html" for a French reader
    // when there is one, opened in the desktop's viewer. When neither is there, an alert says so with the
    // string `sansAide` (its %1: the page looked for). Answers whether a page was opened.
    static bool ouvreAide(const QString& sansAide);

    // --- Alerts (modal, through UiHost). Each answers the index of the button pressed.
    static int auFeu(const QString& erreur, const QString& label);
    static int auFeu_defBouton_icon(const QString& erreur, const QString& label, const QIcon& licone);
    static int auFeu_bouton_icon(const QString& erreur, const QString& label, const QIcon& licone);
    static int auFeu(const QString& lerreur, const QString& titre, const QString& label0,
                     const QString& label1, const QString& label2, const QIcon& licone);
    // The string `key` with its "%@" standing for the file (in its display form).
    static QString aboutFile(const QString& key, const QString& path);
    // A file that could not be read, written or taken: that message, then why on its own line; "Ok".
    static void refuseFile(const QString& key, const QString& path, const QString& why);
    // From now on a settings file that cannot be saved is said in an alert (the string "reglagesPerdus",
    // its "%@" the file), once in the program's life: the operator would otherwise find the preferences
    // gone at the next start with nothing said but a line on standard error.
    static void alertUnsavedSettings();

    // --- Work read since the last save, about to be thrown away (quit, clear). The question (a key) is
    // asked with the detail "sauverInfo" and the buttons "bSauver" (default), "bAnnuler" (Escape) and
    // "bPerdre", as long as unsaved() holds: Save runs save(). Answers true when the work may go (saved,
    // or given up by the operator); false when the operator cancelled or the save did not succeed.
    static bool sauverAvant(const QString& question, const std::function<bool()>& unsaved,
                            const std::function<bool()>& save);

    // --- Strings-table writer: UTF-16 code units in the machine's byte order, no byte-order mark.
    static void stringTexte(const QString& xString, QByteArray& xtexte);
    static void stringTexte(const QString& xString, QByteArray& xtexte, bool xFlag);
    static void stringTexte(const QString& leString, QByteArray& letexte, bool leFlag,
                            const QString& comment);

    // --- File writers. handleInit answers an empty file open for writing (an existing file is
    // truncated), or nullptr. The two writers replace the file atomically: on failure the old file is
    // untouched and they answer false (error, when given, says why and names the file).
    static std::unique_ptr<QFile> handleInit(const QString& chemin);
    static bool ecritUtf16(const QString& chemin, const QString& letexte, QString* error = nullptr);
    static bool ecritUtf8(const QString& chemin, const QString& letexte, QString* error = nullptr);
};

} // namespace tvgui
