/*
 * Gives both desktop programs the same Qt translations, command-line help and version text, and
 * About box. addHelpAndVersion must run on the parser first, because helpText checks its help-all
 * option to decide whether to append qtOptionsText. addAboutAction builds its dialog from
 * aboutText each time the action fires, and both use the string table through tvcore::tr_key.
 */
#include "program_setup.h"

#include "bundle.h"
#include "licence.h"

#include <QAction>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QMenu>
#include <QMessageBox>
#include <QTranslator>

namespace tvgui {

// The translator is parented to app, so app deletes it. When loading fails, it is deleted at once,
// nothing is installed, and nullptr is returned.
QTranslator* installQtTranslations(QCoreApplication* app, const QLocale& locale) {
    auto* texts = new QTranslator(app);
    if (!texts->load(locale, QStringLiteral("qt"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete texts;
        return nullptr;
    }
    QCoreApplication::installTranslator(texts);
    return texts;
}

// These are plain options and the parser acts on none of them, so the caller checks isSet for them
// and prints helpText itself. addVersionOption adds -v and --version.
void addHelpAndVersion(QCommandLineParser& parser) {
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Displays this help.")));
    parser.addOption(QCommandLineOption(
        QStringLiteral("help-all"),
        QStringLiteral("Displays this help and the options that every Qt program takes.")));
    parser.addVersionOption();
}

QString qtOptionsText() {
    // The options QApplication takes out of the arguments before the program sees them; Qt's parser
    // gives no public way to list them.
    static const char* const rows[][2] = {
        {"-platform NAME[:OPTIONS]", "Draws through the platform plug-in NAME (xcb, wayland, offscreen...)."},
        {"-platformpluginpath PATH", "Looks for platform plug-ins in PATH too."},
        {"-platformtheme THEME", "Uses the platform theme THEME."},
        {"-plugin PLUGIN", "Loads the extra plug-in PLUGIN (input devices)."},
        {"-qwindowgeometry GEOMETRY", "Places the first window at GEOMETRY (WIDTHxHEIGHT+X+Y)."},
        {"-qwindowicon ICON", "Gives the windows the icon ICON."},
        {"-qwindowtitle TITLE", "Gives the first window the title TITLE."},
        {"-reverse", "Lays the windows out right to left."},
        {"-session SESSION", "Restores the session SESSION of the session manager."},
        {"-display DISPLAY", "Opens the X11 display DISPLAY (xcb only)."},
        {"-geometry GEOMETRY", "Same as -qwindowgeometry (xcb only)."},
        {"-nograb", "Never grabs the mouse or the keyboard (xcb only)."},
        {"-dograb", "Grabs even under a debugger (xcb only)."},
        {"-style STYLE", "Draws the widgets in the style STYLE (Fusion, Windows...)."},
        {"-stylesheet FILE", "Applies the style sheet in FILE."},
        {"-widgetcount", "Prints how many widgets were made and left when the program ends."},
        {"-qmljsdebugger=PORT[,block]", "Starts the QML debugger on PORT."},
    };
    QString text = QStringLiteral("\nQt options (taken by every Qt program):\n");
    // A field width of -30 pads the option on the right to 30 characters so the descriptions line
    // up; a longer option pushes its description further right.
    for (const auto& row : rows)
        text += QStringLiteral("  %1  %2\n").arg(QLatin1String(row[0]), -30).arg(QLatin1String(row[1]));
    return text;
}

QString helpText(const QCommandLineParser& parser, const QString& program) {
    QString text = parser.helpText();
    // Qt's options are appended only for --help-all, after the parser's own help.
    if (parser.isSet(QStringLiteral("help-all"))) text += qtOptionsText();
    // Qt names the program by the path it was started by ("Usage: /usr/bin/tarvel [options]").
    const QString usage = QStringLiteral("Usage: ");
    // Example: "Usage: /usr/bin/tarvel [options]" has its space at index 22, so the 15 characters
    // from index 7 become program. With no space after the path, indexOf gives -1 and the text is
    // left alone.
    if (text.startsWith(usage)) {
        const qsizetype end = text.indexOf(QLatin1Char(' '), usage.size());
        if (end > 0) text.replace(usage.size(), end - usage.size(), program);
    }
    return text;
}

// The name and version, then the licence line, each ending in a newline.
QString versionText(const QString& program) {
    return QStringLiteral("%1 %2\n%3\n")
        .arg(program, QStringLiteral(TV_VERSION), QLatin1String(tvcore::kLicenceLine));
}

// Each piece is HTML-escaped after its own placeholders are filled, because the text is rich text.
// QT_VERSION_STR is the Qt the program was built with, and qVersion() is the Qt it runs on.
QString aboutText(const QString& name, const QString& whatKey) {
    return QStringLiteral("<h3>%1 %2</h3><p>%3</p><p>%4</p><p>%5</p>")
        .arg(name.toHtmlEscaped(), QStringLiteral(TV_VERSION), tvcore::tr_key(whatKey).toHtmlEscaped(),
             tvcore::tr_key(QStringLiteral("aboutLicence"))
                 .arg(QLatin1String(tvcore::kLicenceName))
                 .toHtmlEscaped(),
             tvcore::tr_key(QStringLiteral("aboutQt"))
                 .arg(QStringLiteral(QT_VERSION_STR), QString::fromLatin1(qVersion()))
                 .toHtmlEscaped());
}

QAction* addAboutAction(QMenu* help, QWidget* parent, const QString& name, const QString& whatKey) {
    const QString title = tvcore::tr_key(QStringLiteral("aboutMenu")).arg(name);
    auto* about = help->addAction(title);
    about->setObjectName(QStringLiteral("act_about"));
    // AboutRole lets Qt move the action to the application menu on macOS.
    about->setMenuRole(QAction::AboutRole);
    QObject::connect(about, &QAction::triggered, parent, [parent, title, name, whatKey] {
        // The title is copied before remove(), which changes the string in place. The mnemonic '&'
        // and the trailing ellipsis are dropped from the box's title. The connection is bound to
        // parent, so it ends when parent is destroyed.
        QMessageBox::about(parent, QString(title).remove(QLatin1Char('&')).remove(QStringLiteral("…")),
                           aboutText(name, whatKey));
    });
    return about;
}

} // namespace tvgui
