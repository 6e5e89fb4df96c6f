#pragma once
// The output form of a command: --to when given, else the form the -o file's extension names in the
// command's table (compared without regard to case), else the command's default. A --to that contradicts
// a listed extension is refused unless --force is given, so that "deck.cbn" never silently holds text.
#include <QList>
#include <QString>

namespace tvcli {

struct FormExtension {
    const char* extension;      // without the dot, lower case
    const char* form;           // the form the extension gives when --to is not given
    const char* also = nullptr; // another form --to may ask for under this extension without --force
};

// The form listed for the extension of path, or an empty string.
QString formForExtension(const QString& path, const QList<FormExtension>& table);

// to: the value of --to, or a null string when not given. On a contradiction prints
// "PROGRAM: --to X contradicts ..." and answers false (the command exits with ExitUsage).
bool chooseOutputForm(const char* program, const QString& to, const QString& output,
                      const QList<FormExtension>& table, bool force, const QString& fallback, QString* form);

} // namespace tvcli
