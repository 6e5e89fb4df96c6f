/*
 * Chooses a command's output form from --to, the -o file's extension and a default, refusing a
 * --to that contradicts the extension unless --force is given.
 */
#include "output_form.h"

#include "cli_support.h"

#include <QFileInfo>

namespace tvcli {

QString formForExtension(const QString& path, const QList<FormExtension>& table) {
    // Standard output has no extension, so its form comes from --to or the default alone.
    if (path.isEmpty() || path == QLatin1String("-")) return {};
    const QString ext = QFileInfo(path).suffix();
    if (ext.isEmpty()) return {};
    for (const FormExtension& e : table)
        if (ext.compare(QLatin1String(e.extension), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(e.form);
    return {};
}

namespace {
// The second form of the extension of path, or an empty string.
QString alsoForExtension(const QString& path, const QList<FormExtension>& table) {
    const QString ext = QFileInfo(path).suffix();
    for (const FormExtension& e : table)
        if (e.also && ext.compare(QLatin1String(e.extension), Qt::CaseInsensitive) == 0)
            return QString::fromLatin1(e.also);
    return {};
}
} // namespace

bool chooseOutputForm(const char* program, const QString& to, const QString& output,
                      const QList<FormExtension>& table, bool force, const QString& fallback, QString* form) {
    const QString byName = formForExtension(output, table);
    // Null means --to was not given; a --to given as an empty value is not null and goes on to the
    // check below.
    if (to.isNull()) {
        *form = byName.isEmpty() ? fallback : byName;
        return true;
    }
    // Passes when the extension names no form, names --to itself, or lists --to as its also form:
    // under an extension with form X and also Y, --to Y needs no --force.
    if (!byName.isEmpty() && byName != to && alsoForExtension(output, table) != to && !force) {
        printError(program, QString(),
                   QStringLiteral("--to %1 contradicts the extension of '%2', which stands for %3; give "
                                  "--force to write %1 under that name")
                       .arg(to, output, byName));
        return false;
    }
    *form = to;
    return true;
}

} // namespace tvcli
