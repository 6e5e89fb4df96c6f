// zazozid-cli table: what the console shows for "show the table": the display name, then the table's
// test cards in text rendering.
#include "cli_common.h"
#include "command.h"

#include "console_core.h"

namespace zzcli {
namespace {

int runTable(const QStringList& args) {
    Options opts({});
    QString error;
    if (!opts.parse(args, &error)) {
        printError(QStringLiteral("table: %1 (see '%2 table --help')").arg(error, QLatin1String(kProgram)));
        return ExitUsage;
    }
    if (opts.helpRequested()) {
        const QByteArray h =
            opts.helpText(
                    QStringLiteral("table FILE"),
                    QStringLiteral("Loads the card code table FILE (or a built-in table by name, such as\n"
                                   "IBM029.code) and prints its name and its test cards, UTF-8."))
                .toUtf8();
        std::fwrite(h.constData(), 1, size_t(h.size()), stdout);
        return ExitOk;
    }
    if (opts.positional().size() != 1) {
        printError(QStringLiteral("table: needs exactly one table FILE (see '%1 table --help')")
                       .arg(QLatin1String(kProgram)));
        return ExitUsage;
    }
    card::ConsoleCore core;
    if (const int rc = loadTable(core, opts.positional().first()); rc != ExitOk) return rc;
    core.voirCodage();
    return writeOutput(QString(), core.montrer().toUtf8());
}

CliRegistrar reg({"table", "show a card code table as the console does: its name and test cards", runTable});

} // namespace
} // namespace zzcli
