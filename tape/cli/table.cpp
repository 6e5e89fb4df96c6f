// tarvel-cli table: a code table's view as the console shows it, or why the table is refused.
#include "cli_common.h"
#include "cli_commands.h"
#include "console_core.h"

namespace tapecli {

namespace {

int runTable(const QStringList& args) {
    Options p({});
    int status = ExitOk;
    if (!tvcli::parseCommand(
            p, kProgram, QStringLiteral("table"), args, QStringLiteral("table FILE"),
            QStringLiteral(
                "Loads a code table and prints its table view (UTF-8): the name, then the printable "
                "characters in the\norder of the file's lines, 64 to a line. Exits 2 with the reason "
                "when the table is refused."),
            &status))
        return status;
    const QStringList files = p.positional();
    if (files.size() != 1) {
        printError(QString(), QStringLiteral("table takes exactly one FILE (try 'tarvel-cli table --help')"));
        return ExitUsage;
    }
    tape::RecordingSink sink;
    tape::ConsoleCore core(&sink);
    QString why;
    if (!core.faitTable(files.first(), &why)) {
        printError(files.first(), QStringLiteral("code table refused: %1").arg(why));
        return ExitInput;
    }
    for (const QString& skipped : core.lastSkippedLines())
        printError(files.first(), skipped);
    core.voirTable();
    return writeOutput(QString(), sink.text().toUtf8());
}

const tvcli::CliRegistrar registrar({"table", "show a code table as the console does, or why it is refused",
                                     &runTable});

} // namespace

} // namespace tapecli
