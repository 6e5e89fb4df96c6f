#pragma once
// What both desktop programs set up alike: Qt's own texts (file panels, standard buttons) in the
// operator's language, their --help and --version, and Help ▸ About.
#include <QLocale>
#include <QString>

class QCommandLineParser;
class QCoreApplication;
class QMenu;
class QAction;
class QTranslator;
class QWidget;

namespace tvgui {

// Loads Qt's translations for locale (the "qt" catalogue, which gathers qtbase, qtmultimedia and the
// rest) from Qt's translations folder and installs them in app, which owns them. Answers them, or nullptr
// when there are none: for English, or when the system's Qt translations are not installed.
QTranslator* installQtTranslations(QCoreApplication* app, const QLocale& locale = QLocale());

// Adds -h/--help, --help-all (the help and Qt's own options, which the programs take) and -v/--version.
void addHelpAndVersion(QCommandLineParser& parser);

// The options every Qt program takes (-platform, -style...), as --help-all lists them.
QString qtOptionsText();

// What --help and --version print for a desktop program: the parser's help with the program's name in
// place of the path it was started by (and Qt's options after it for --help-all), and the version
// followed by the licence.
QString helpText(const QCommandLineParser& parser, const QString& program);
QString versionText(const QString& program);

// The About box's text: the program's name and version, what it does (the string-table key what), the
// licence, and the Qt version it was built with and runs on.
QString aboutText(const QString& name, const QString& whatKey);

// Adds "About NAME" at the end of the help menu; it shows the About box over parent.
QAction* addAboutAction(QMenu* help, QWidget* parent, const QString& name, const QString& whatKey);

} // namespace tvgui
