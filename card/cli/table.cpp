// zazozid-cli table: what the console shows for "show the table": the display name, then the table's
// test cards in text rendering.
#include "cli_common.h"
#include "cli_commands.h"

#include "console_core.h"

namespace zzcli {
namespace {

int runTable(const QStringList& args) {
    Options opts({});
    int status = ExitOk;
    if (!tvcli::parseCommand(
            opts, kProgram, QStringLiteral("table"), args, QStringLiteral("table FILE"),
            QStringLiteral("Loads the card code table FILE (or a built-in table by name, such as\n"
                           "IBM029.code) and prints its name and its test cards, UTF-8."),
            &status))
        return status;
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

const tvcli::CliRegistrar reg({"table", "show a card code table as the console does: its name and test cards",
                               runTable});

} // namespace
} // namespace zzcli
