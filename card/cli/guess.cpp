// zazozid-cli guess: which card code table a deck was punched in. The ranking is the core's (guess.h).
#include "bundle.h"
#include "cli_common.h"
#include "cli_commands.h"
#include "guess.h"

#include "card_code.h"
#include "console_core.h"

#include <QDir>

#include <cstdio>

namespace zzcli {
namespace {

// Parses the options, requires exactly one deck, reads it as column words, then ranks the shipped
// tables together with any given with --table and prints one line of the ranking per output line
// on standard output.
int runGuess(const QStringList& args) {
    Options opts({{QStringLiteral("table"), 0, QStringLiteral("FILE"),
                   QStringLiteral("also rank this table (a file, or a shipped table by name); repeatable"),
                   QStringLiteral("the shipped tables only")},
                  deckFromOption()});
    int status = ExitOk;
    if (!tvcli::parseCommand(
            opts, kProgram, QStringLiteral("guess"), args, QStringLiteral("guess [OPTIONS] DECK"),
            QStringLiteral(
                "Ranks the shipped card code tables (and any given) for a raw card capture (.brt). The\n"
                "score is the share of the deck's punched columns whose hole pattern the table defines\n"
                "(100 %: every punched column means something in it); on a tie, the table that defines\n"
                "fewer patterns comes first, since it says more. Each line also shows the first card\n"
                "decoded under the table. Tables that define as many columns as the best one are a\n"
                "tie, which the verdict names with the hole patterns that would tell them apart.\n"
                "A text deck is punched through the built-in IBM029.code.\n") +
                deckInputHelp(),
            &status))
        return status;
    // No deck and two or more decks are both usage errors; a missing deck does not default to
    // standard input here.
    if (opts.positional().size() != 1) {
        printError(QStringLiteral("guess takes one deck"));
        return ExitUsage;
    }
    const QString path = opts.positional().first();
    QByteArray deck;
    {
        // An unset --from leaves from empty and is not checked, so the choice of form is left to
        // readDeckWords; only a value actually given must be brt, cbn or text.
        QString from = opts.value(QStringLiteral("from"));
        if (opts.isSet(QStringLiteral("from")) && from != QLatin1String("brt") &&
            from != QLatin1String("cbn") && from != QLatin1String("text")) {
            printError(QStringLiteral("--from takes brt, cbn or text, not '%1'").arg(from));
            return ExitUsage;
        }
        // The core lives only in this block: it serves to read the deck under the built-in table
        // (loadTable with no name) and is gone before the ranking. Any failure of either call
        // exits with ExitInput, whatever status the call returned.
        card::ConsoleCore core;
        if (loadTable(core, QString()) != ExitOk) return ExitInput;
        if (readDeckWords(core, path, from, &deck) != ExitOk) return ExitInput;
        // A deck with no whole card stops here, so the ranking is only run on a deck that holds at
        // least one card.
        if (deck.isEmpty()) {
            printError(inputName(path), QStringLiteral("holds no whole card (80 columns)"));
            return ExitInput;
        }
    }
    QStringList tables;
    // Only regular files ending in .code are listed, sorted by name, so the shipped tables keep
    // the same order from run to run.
    const QDir shipped(tvcore::Bundle::main().resourceFolder());
    for (const QString& name : shipped.entryList({QStringLiteral("*.code")}, QDir::Files, QDir::Name))
        tables << shipped.filePath(name);
    // A table is added only if its resolved path is not already listed: naming the same table
    // twice, or naming a shipped table whose resolved path is the same string, ranks it once.
    for (const QString& arg : opts.values(QStringLiteral("table"))) {
        const QString file = tablePath(arg);
        if (!tables.contains(file)) tables << file;
    }
    // The lines are joined with newlines, one more is added at the end, and they are written as
    // UTF-8. The status is ExitOk whatever the ranking found.
    const QString out =
        card::describeDeckGuess(deck, card::guessDeckTables(deck, tables)).join(QLatin1Char('\n')) +
        QLatin1Char('\n');
    std::fputs(out.toUtf8().constData(), stdout);
    return ExitOk;
}

} // namespace

const tvcli::CliCommand guessCommand{
    "guess", "rank the card code tables by the share of punched columns each defines", runGuess};
} // namespace zzcli
