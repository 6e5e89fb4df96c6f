/*
 * Gathers static helpers for the GUI: path display forms, an open panel, item flags, alerts, and
 * string-table and text-file writers. localpath resolves the existing part of a path through a
 * FileManager and keeps the rest as typed. pathUser shortens that result with "~", and aboutFile
 * and refuseFile put that form into alerts. Every visible text is fetched from the program's
 * string table by key before it reaches UiHost, which runs the modal panels and alerts. The
 * strings-table writer appends UTF-16 code units to a caller's byte array, while ecritUtf16 and
 * ecritUtf8 hand a whole text to the atomic file writer.
 */
#include "AppServices.h"

#include "atomic_file.h"
#include "bundle.h"
#include "defaults.h"
#include "uihost.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSysInfo>
#include <QThread>
#include <QUrl>

#include <sys/stat.h>

namespace tvgui {

namespace {

// Every label, title and message below passes through this lookup, so callers give string-table
// keys rather than display text.
QString lookUp(const QString& key) {
    return tvcore::Bundle::main().localizedString(key);
}

// The last component as the path functions see it ("/a/b/" -> "b").
QString lastComponent(const QString& path) {
    // Trailing slashes are dropped but never the leading one: "//" comes down to "/", which is
    // answered whole. A name without any slash is its own last component.
    QString p = path;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    if (p == QLatin1String("/")) return p;
    const qsizetype slash = p.lastIndexOf(u'/');
    return slash < 0 ? p : p.mid(slash + 1);
}

// Joins a folder and a component the way path strings join: nothing is added to an empty folder.
QString appendComponent(const QString& folder, const QString& component) {
    if (folder.isEmpty()) return component;
    // With "/" as folder the component follows directly ("/" + "tmp" gives "/tmp"); otherwise one
    // slash is inserted between them.
    if (folder.endsWith(u'/')) return folder + component;
    return folder + u'/' + component;
}

// Rebuilds a path from FileManager components: ["/", "home", "ann"] gives "/", then "/home", then
// "/home/ann". A "/" component counts as the root only when nothing precedes it.
QString pathWithComponents(const QStringList& components) {
    QString out;
    for (const QString& c : components) {
        if (c == QLatin1String("/") && out.isEmpty())
            out = c;
        else
            out = appendComponent(out, c);
    }
    return out;
}

bool isMountPoint(const QString& path) {
    const QByteArray p = QFile::encodeName(path);
    struct stat self {
    }, parent{};
    // If either stat fails (missing path, no access) the folder is not reported as a volume.
    if (::stat(p.constData(), &self) != 0) return false;
    if (::stat((p + "/..").constData(), &parent) != 0) return false;
    // A different device, or the root of the file system (its parent is itself).
    return self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// File manager

bool FileManager::fileExistsAtPath(const QString& path) const {
    // An empty path answers false without touching the file system.
    return !path.isEmpty() && QFileInfo::exists(path);
}

QStringList FileManager::componentsToDisplayForPath(const QString& path) const {
    if (path.isEmpty()) return {};
    // Relative paths are taken from the current folder and "." and ".." are folded away, but
    // symbolic links are not resolved.
    const QString abs = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList parts{QStringLiteral("/")};
    for (const QString& c : abs.split(u'/', Qt::SkipEmptyParts))
        parts.append(c);
    return parts;
}

FileManager& FileManager::defaultManager() {
    // One shared instance, built on first use; the one-argument localpath uses it.
    static FileManager fm;
    return fm;
}

// ---------------------------------------------------------------------------------------------------
// Path forms

AppServices& AppServices::instance() {
    static AppServices s;
    return s;
}

QString AppServices::SaVoie(const QString& CeChemin) {
    QString p = CeChemin;
    while (p.size() > 1 && p.endsWith(u'/'))
        p.chop(1);
    if (p == QLatin1String("/")) return p;
    const qsizetype slash = p.lastIndexOf(u'/');
    // A path with no slash has no folder: "c" and "c/" both answer the empty string.
    if (slash < 0) return {};
    if (slash == 0) return QStringLiteral("/");
    // "/a//b" finds its last slash at index 3, giving "/a/", which the chop below turns into "/a".
    QString folder = p.left(slash);
    while (folder.size() > 1 && folder.endsWith(u'/'))
        folder.chop(1);
    return folder;
}

QString AppServices::localpath(const QString& celuila) {
    return localpath(celuila, FileManager::defaultManager());
}

QString AppServices::localpath(const QString& cuila, const FileManager& gerer) {
    if (cuila.isEmpty()) return {};
    // Existing paths are rebuilt from the manager's components, so the result is absolute and
    // cleaned.
    if (gerer.fileExistsAtPath(cuila)) return pathWithComponents(gerer.componentsToDisplayForPath(cuila));
    // A tail that does not exist yet (a file about to be saved) is kept as typed.
    const QString folder = SaVoie(cuila);
    if (folder == cuila) return cuila; // "/" that does not exist: nothing shorter to try
    // The folder goes through the same resolution, so only the missing tail stays as typed. A
    // relative "x" that does not exist reaches localpath("") == "" and comes back as "x".
    return appendComponent(localpath(folder, gerer), lastComponent(cuila));
}

QString AppServices::pathUser(const QString& celuici) {
    const QString ici = localpath(celuici);
    if (ici.isEmpty()) return {};
    // The home folder is resolved the same way so that both sides are compared in the same form.
    const QString chemin = localpath(QDir::homePath());
    if (chemin.isEmpty()) return ici;
    // Whole components only: /home/ann must not turn /home/anna/x into "~a/x".
    if (ici == chemin) return QStringLiteral("~");
    const QString prefix = chemin.endsWith(u'/') ? chemin : chemin + u'/';
    // With home "/home/ann", "/home/ann/notes/a.txt" becomes "~/notes/a.txt".
    if (ici.startsWith(prefix)) return QStringLiteral("~/") + ici.mid(prefix.size());
    return ici;
}

QString AppServices::lURL(const QString& CeChemin) {
    // "/" is excluded from escaping so folder separators survive: "/a b/é" becomes
    // "/a%20b/%C3%A9".
    return QString::fromLatin1(QUrl::toPercentEncoding(CeChemin, QByteArrayLiteral("/")));
}

// ---------------------------------------------------------------------------------------------------
// Chooser

QString AppServices::prise_Dossier(const QString& titre, bool newFold, bool fichier,
                                   const QStringList& lesTypes) {
    return prise_Dossier(titre, newFold, fichier, lesTypes, QString());
}

QString AppServices::prise_Dossier(const QString& titre, bool newFold, bool fichier,
                                   const QStringList& lesTypes, const QString& pak) {
    FilePanelSpec spec;
    spec.kind = FilePanelSpec::Open;
    spec.message = lookUp(titre);
    spec.chooseFiles = fichier;
    spec.canCreateFolders = newFold;
    if (fichier && !lesTypes.isEmpty()) {
        QStringList globs;
        for (const QString& t : lesTypes) {
            // A leading dot is optional: ".srt" and "srt" both give "*.srt". An entry that is
            // empty or only "." adds no pattern.
            const QString ext = t.startsWith(u'.') ? t.mid(1) : t;
            if (!ext.isEmpty()) globs << QStringLiteral("*.") + ext;
        }
        // The filter is named by the program's string table ("filtreChoix", its %1 the patterns), so that
        // the panel does not offer a bare list of patterns.
        const QString key = QStringLiteral("filtreChoix");
        const QString named = lookUp(key);
        // If no entry gave a pattern, no filter is set and every file can be chosen. If the lookup
        // answers the key unchanged, the patterns are shown in parentheses, e.g. "(*.code *.srt)".
        if (!globs.isEmpty())
            spec.nameFilters << (named == key ? QStringLiteral("(%1)") : named).arg(globs.join(u' '));
    }
    // The panel starts in the folder holding pak: "/a/b/film.code" starts it in "/a/b".
    if (!pak.isEmpty()) spec.startFolder = SaVoie(pak);
    return UiHost::instance().runFilePanel(spec);
}

// ---------------------------------------------------------------------------------------------------
// Item information

qint32 AppServices::InfoFichier(const QString& lechemin, const QString& leNom, QByteArray* leType) {
    // Cleared first, so leType is empty on every answer that carries no kind, the early returns
    // included.
    if (leType) leType->clear();
    if (lechemin.isEmpty()) return ItemNoInfo;
    const QFileInfo fi(lechemin);
    // A link is judged before its target: it answers only link flags, and its invisibility comes
    // from the name the caller passed, not from the path.
    if (fi.isSymLink()) {
        qint32 flags = fi.exists() ? ItemSymlink : ItemBrokenSymlink;
        if (leNom.startsWith(u'.')) flags |= ItemInvisible;
        return flags;
    }
    if (!fi.exists()) return ItemNoInfo;
    qint32 flags = 0;
    if (fi.isDir()) {
        flags |= ItemFolder;
        if (isMountPoint(fi.absoluteFilePath())) flags |= ItemVolume;
    } else if (fi.isFile()) {
        flags |= ItemPlainFile;
        if (fi.isExecutable()) flags |= ItemApplication;
    }
    // Cleaning first means a path written with a trailing slash still yields its real name, so
    // "/a/.cache/" is invisible.
    const QString name = QFileInfo(QDir::cleanPath(fi.absoluteFilePath())).fileName();
    if (name.startsWith(u'.')) flags |= ItemInvisible;
    if (leType) {
        // The database is built once, on the first call that asks for a kind.
        static const QMimeDatabase db;
        QByteArray kind = db.mimeTypeForFile(fi).comment().toUtf8();
        if (kind.size() > 249) {
            qsizetype cut = 249;
            // A byte whose top two bits are 10 continues a UTF-8 character. If a three-byte
            // character occupies bytes 248 to 250, byte 249 is a continuation and cut falls back
            // to 248, its lead byte. Truncating to 248 then drops the whole character.
            while (cut > 0 && (static_cast<unsigned char>(kind.at(cut)) & 0xC0) == 0x80)
                --cut; // do not split a multi-byte character
            kind.truncate(cut);
        }
        *leType = kind;
    }
    // The mask keeps ItemVolume, ItemInvisible and the five lowest flags, which covers every flag
    // this path can set.
    return flags & 0x105F;
}

bool AppServices::estDossier(const QString& leChemin) {
    // The low four bits must be exactly ItemFolder. A symbolic link to a folder answers its link
    // flag instead, so it gives false.
    return (InfoFichier(leChemin, lastComponent(leChemin), nullptr) & 0x000F) == ItemFolder;
}

qint32 AppServices::relationChemin1(const QString& chemin1, const QString& chemin2) {
    if (chemin1.isEmpty() && chemin2.isEmpty()) return 1;
    if (chemin1 == chemin2) return 2;
    // Prefixes compare as strings, not by components: "/a/bc" against "/a/b" answers 3. Equality
    // is tested first, so 3 and 4 mean a strictly longer string.
    if (!chemin2.isEmpty() && chemin1.startsWith(chemin2)) return 3;
    if (!chemin1.isEmpty() && chemin2.startsWith(chemin1)) return 4;
    return 0;
}

// ---------------------------------------------------------------------------------------------------
// Alerts

int AppServices::auFeu(const QString& erreur, const QString& label) {
    // The error text becomes the detail under the default title "defoTitre", with label as the
    // single button.
    return auFeu(erreur, QString(), label, QString(), QString(), QIcon());
}

QString AppServices::aboutFile(const QString& key, const QString& path) {
    // Every "%@" in the string is replaced by the path in its "~" form.
    return tvcore::tr_key(key).replace(QStringLiteral("%@"), pathUser(path));
}

void AppServices::refuseFile(const QString& key, const QString& path, const QString& why) {
    // The message and the reason, joined by a newline, form the detail; the title is the default
    // one.
    auFeu(aboutFile(key, path) + QLatin1Char('\n') + why, QStringLiteral("Ok"));
}

void AppServices::alertUnsavedSettings() {
    // The handler runs for each failed settings save. Because "said" is a static of the single
    // lambda body, the alert appears at most once in the process, even if this is called again.
    tvcore::Defaults::onSaveFailure([](const QString& file, const QString& why) {
        static bool said = false;
        // Not while the program winds down (a save from a destructor), nor off the window's thread.
        QCoreApplication* app = QCoreApplication::instance();
        if (said || !app || QCoreApplication::closingDown() || QThread::currentThread() != app->thread())
            return;
        // Set before the alert is shown, so a save that fails while the alert is open does not
        // raise a second one.
        said = true;
        refuseFile(QStringLiteral("reglagesPerdus"), file, why);
    });
}

int AppServices::auFeu_defBouton_icon(const QString& erreur, const QString& label, const QIcon& licone) {
    return auFeu(erreur, QString(), label, QString(), QString(), licone);
}

int AppServices::auFeu_bouton_icon(const QString& erreur, const QString& label, const QIcon& licone) {
    // Here the error text is the title key and the detail is left empty, which auFeu turns into a
    // single space.
    return auFeu(QString(), erreur, label, QString(), QString(), licone);
}

int AppServices::auFeu(const QString& lerreur, const QString& titre, const QString& label0,
                       const QString& label1, const QString& label2, const QIcon& licone) {
    AlertSpec spec;
    // An empty title falls back to "defoTitre" and an empty first label to "Ok".
    spec.message = lookUp(titre.isEmpty() ? QStringLiteral("defoTitre") : titre);
    spec.buttons << lookUp(label0.isEmpty() ? QStringLiteral("Ok") : label0);
    // Empty labels are skipped, so button indexes stay consecutive: with label1 empty and label2
    // set, label2's button is index 1.
    if (!label1.isEmpty()) spec.buttons << lookUp(label1);
    if (!label2.isEmpty()) spec.buttons << lookUp(label2);
    spec.informative = lerreur.isEmpty() ? QStringLiteral(" ") : lerreur;
    spec.icon = licone;
    return UiHost::instance().runAlert(spec);
}

bool AppServices::sauverAvant(const QString& question, const std::function<bool()>& unsaved,
                              const std::function<bool()>& save) {
    enum { Save = 0, Cancel = 1, Discard = 2 }; // the order the alert gives its buttons
    // Asked again after a save: frames or cards may have come in while its dialog was open.
    while (unsaved && unsaved()) {
        AlertSpec spec;
        spec.message = lookUp(question);
        spec.informative = lookUp(QStringLiteral("sauverInfo"));
        spec.buttons = {lookUp(QStringLiteral("bSauver")), lookUp(QStringLiteral("bAnnuler")),
                        lookUp(QStringLiteral("bPerdre"))};
        switch (UiHost::instance().runAlert(spec)) {
        case Save:
            // A failed or missing save stops here with false, leaving the work in place; a
            // successful one loops to check again.
            if (!save || !save()) return false;
            break;
        case Discard:
            return true;
        // Cancel, and any answer other than Save or Discard, keeps the work.
        default:
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Strings-table writer

namespace {

void appendUnits(QByteArray& out, const char16_t* units, qsizetype n) {
    // The machine's own byte order: the code units' bytes as they lie in memory.
    out.append(reinterpret_cast<const char*>(units), n * qsizetype(sizeof(char16_t)));
}

void appendLatin1(QByteArray& out, const char* text) {
    // Latin-1 literals are widened to UTF-16 so the separators match the content's encoding.
    const QString s = QString::fromLatin1(text);
    appendUnits(out, reinterpret_cast<const char16_t*>(s.utf16()), s.size());
}

} // namespace

// The letter written after a backslash for the characters a strings file escapes, or 0.
static char16_t escapeLetter(char16_t c) {
    // A tab is written as "\t" and a quote as "\"". Characters that map to 0 are written as they
    // are.
    switch (c) {
    case 0x0008:
        return u'b';
    case 0x0009:
        return u't';
    case 0x000A:
        return u'n';
    case 0x000C:
        return u'f';
    case 0x000D:
        return u'r';
    case 0x0022:
        return u'"';
    case 0x0027:
        return u'\'';
    case 0x005C:
        return u'\\';
    case 0x2028: // line and paragraph separators end a line like a carriage return
    case 0x2029:
        return u'r';
    default:
        return 0;
    }
}

void AppServices::stringTexte(const QString& xString, QByteArray& xtexte) {
    // No length limit: the string is appended whole whatever its length.
    if (xString.isEmpty()) return;
    // Units are copied raw, with no quotes and no escaping.
    appendUnits(xtexte, reinterpret_cast<const char16_t*>(xString.utf16()), xString.size());
}

void AppServices::stringTexte(const QString& xString, QByteArray& xtexte, bool xFlag) {
    stringTexte(xString, xtexte, xFlag, QString());
}

void AppServices::stringTexte(const QString& leString, QByteArray& letexte, bool leFlag,
                              const QString& comment) {
    if (leString.isEmpty()) return;
    // With leFlag the text is a value, written as = "value" ;\r. Without it the text is a key,
    // written as "key" and a space, so a key call followed by a value call makes one line.
    if (leFlag) appendLatin1(letexte, "= ");
    // Escaped characters go through a small buffer that is flushed before it can overflow.
    constexpr qsizetype kCapacity = 256, kFlushAt = 230;
    char16_t buf[kCapacity];
    qsizetype n = 0;
    auto put = [&](char16_t u) { buf[n++] = u; };
    put(u'"');
    for (const QChar ch : leString) {
        const char16_t c = ch.unicode();
        if (c == 0x0000) continue; // dropped
        if (const char16_t e = escapeLetter(c)) {
            put(u'\\');
            put(e);
        } else {
            put(c);
        }
        // Each character adds at most two units, and the buffer is flushed once it holds 230, so
        // at most 231 of its 256 places are used. For example, at 229 an escaped quote brings it
        // to 231 and triggers the flush.
        if (n >= kFlushAt) {
            appendUnits(letexte, buf, n);
            n = 0;
        }
    }
    // The closing quote is not buffered; the appendLatin1 calls below write it.
    appendUnits(letexte, buf, n);
    if (!leFlag) {
        appendLatin1(letexte, "\" ");
    } else if (!comment.isEmpty()) {
        // The comment follows the value after "//" on the same line, then "\r" ends the line.
        appendLatin1(letexte, "\" ;   //");
        // A line break inside the comment would end it early and leave its rest as broken syntax.
        QString c = comment;
        for (QChar& ch : c)
            if (ch == u'\n' || ch == u'\r' || ch == QChar(0x2028) || ch == QChar(0x2029)) ch = u' ';
        appendUnits(letexte, reinterpret_cast<const char16_t*>(c.utf16()), c.size());
        appendLatin1(letexte, "\r");
    } else {
        appendLatin1(letexte, "\" ;\r");
    }
}

// ---------------------------------------------------------------------------------------------------
// File writers

std::unique_ptr<QFile> AppServices::handleInit(const QString& chemin) {
    // Answers nullptr for an empty path or an open that fails; the caller owns the returned file.
    if (chemin.isEmpty()) return nullptr;
    auto f = std::make_unique<QFile>(chemin);
    if (!f->open(QIODevice::WriteOnly | QIODevice::Truncate)) return nullptr;
    return f;
}

bool AppServices::ecritUtf16(const QString& chemin, const QString& letexte, QString* error) {
    QByteArray bytes;
    const char16_t bom = 0xFEFF;
    // The byte-order mark is written in the machine's order like the text, so a reader can tell
    // which order that was.
    appendUnits(bytes, &bom, 1);
    appendUnits(bytes, reinterpret_cast<const char16_t*>(letexte.utf16()), letexte.size());
    return tvcore::writeFileAtomically(chemin, bytes, error);
}

bool AppServices::ecritUtf8(const QString& chemin, const QString& letexte, QString* error) {
    // UTF-8 with no byte-order mark.
    return tvcore::writeFileAtomically(chemin, letexte.toUtf8(), error);
}

// ---------------------------------------------------------------------------------------------------
// The guide

bool AppServices::ouvreAide(const QString& sansAide) {
    const tvcore::Bundle& bundle = tvcore::Bundle::main();
    const QString laide = QStringLiteral("laide");
    QString page;
    // A French reader gets "laide/fr.html" when the bundle has it. Otherwise, and for any other
    // language, "laide/index.html" is used.
    if (bundle.language() == QLatin1String("fr"))
        page = bundle.pathForResource(QStringLiteral("fr"), QStringLiteral("html"), laide);
    if (page.isEmpty()) page = bundle.pathForResource(QStringLiteral("index"), QStringLiteral("html"), laide);
    if (page.isEmpty()) {
        AlertSpec spec;
        spec.message = lookUp(QStringLiteral("defoTitre"));
        spec.informative =
            lookUp(sansAide).arg(bundle.resourceFolder() + QStringLiteral("/laide/index.html"));
        spec.buttons = {lookUp(QStringLiteral("Ok"))};
        UiHost::instance().runAlert(spec);
        return false;
    }
    // Without a browser (a bare window manager, a remote session) the desktop cannot open the page: the
    // operator is told where it is rather than left with a key that does nothing.
    if (!UiHost::instance().openUrl(QUrl::fromLocalFile(page))) {
        AlertSpec spec;
        spec.message = lookUp(QStringLiteral("defoTitre"));
        spec.informative = lookUp(QStringLiteral("aideAilleurs")).arg(page);
        spec.buttons = {lookUp(QStringLiteral("Ok"))};
        UiHost::instance().runAlert(spec);
        return false;
    }
    return true;
}

} // namespace tvgui
