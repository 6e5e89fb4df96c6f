// zazozid-cli table: what the console shows for "show the table": the display name, then the table's
// test cards in text rendering.
#include "cli_common.h"
#include "cli_commands.h"

#include "console_core.h"

namespace zzcli {
namespace {

// Takes no options and exactly one table name or file, loaded as the other commands load --table.
// voirCodage is called before montrer, whose text is written as UTF-8. writeOutput gets an empty
// path, the value an absent -o gives in the other commands.
int runTable(const QStringList& args) {
    Options opts({});
    int status = ExitOk;
    if (!tvcli::parseCommand(
            opts, kProgram, QStringLiteral("table"), args, QStringLiteral("table NAME|FILE"),
            QStringLiteral(
                "Loads a card code table, shipped (by name: IBM029, IBM026-commercial,\n"
                "IBM026-FORTRAN, EBCDIC) or a file, and prints its name and its test cards, UTF-8.\n"
                "Exits 2 with the reason when the table is refused."),
            &status))
        return status;
    if (opts.positional().size() != 1) {
        printError(QStringLiteral("table: needs exactly one table NAME or FILE (see '%1 table --help')")
                       .arg(QLatin1String(kProgram)));
        return ExitUsage;
    }
    card::ConsoleCore core;
    if (const int rc = loadTable(core, opts.positional().first()); rc != ExitOk) return rc;
    core.voirCodage();
    return writeOutput(QString(), core.montrer().toUtf8());
}

} // namespace

// Registers table with its summary.
const tvcli::CliCommand tableCommand{
    "table", "show a card code table as the console does: its name and test cards", runTable};
} // namespace zzcli
