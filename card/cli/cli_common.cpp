#include "cli_common.h"

#include "atomic_file.h"
#include "cli_support.h"
#include "bundle.h"
#include "console_core.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace zzcli {

void printError(const QString& file, const QString& what) {
    tvcli::printError(kProgram, file, what);
}

void printError(const QString& what) {
    tvcli::printError(kProgram, QString(), what);
}

int writeOutput(const QString& path, const QByteArray& data) {
    return tvcli::writeOutput(kProgram, path, data);
}

QString tablePath(const QString& arg) {
    return tvcli::tablePath(arg, QStringLiteral("IBM029.code"));
}

int loadTable(card::ConsoleCore& core, const QString& arg) {
    const QString path = tablePath(arg);
    QString reason;
    if (!core.tableCodage(path, &reason)) {
        printError(path, reason);
        return ExitInput;
    }
    for (const QString& key : core.skippedKeys())
        printError(path, QStringLiteral(
                             "warning: key \"%1\" adds up to pattern %2, beyond the table; it was left out")
                             .arg(key)
                             .arg(card::patternValue(key)));
    return ExitOk;
}

bool parseForm(const QString& name, Form* form) {
    static const QList<QPair<QString, Form>> forms{{QStringLiteral("utf8"), Form::Utf8},
                                                   {QStringLiteral("text"), Form::Text},
                                                   {QStringLiteral("hex"), Form::Hex},
                                                   {QStringLiteral("brt"), Form::Brt}};
    for (const auto& [n, f] : forms)
        if (n == name) {
            *form = f;
            return true;
        }
    return false;
}

QByteArray renderDeck(card::ConsoleCore& core, Form form) {
    if (form == Form::Brt) {
        core.faitHexa();
        return core.montrex();
    }
    if (core.lhexa() != (form == Form::Hex)) core.metLhexa(form == Form::Hex);
    core.faitTexte();
    const QString& t = core.montrer();
    if (form != Form::Text) return t.toUtf8();
    QByteArray data;
    const char16_t bom = 0xFEFF; // host order, as the text
    data.append(reinterpret_cast<const char*>(&bom), 2);
    data.append(reinterpret_cast<const char*>(t.utf16()), t.size() * 2);
    return data;
}

} // namespace zzcli
