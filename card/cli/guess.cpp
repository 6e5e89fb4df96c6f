// zazozid-cli guess: which card code table a deck was punched in. The ranking is the core's (guess.h).
#include "bundle.h"
#include "cli_common.h"
#include "cli_commands.h"
#include "guess.h"

#include "card_code.h"

#include <QDir>

#include <cstdio>

namespace zzcli {
namespace {

int runGuess(const QStringList& args) {
    Options opts({{QStringLiteral("table"), 0, QStringLiteral("FILE"),
                   QStringLiteral("also rank this table (a file, or a shipped table by name); repeatable"),
                   QStringLiteral("the shipped tables only")}});
    int status = ExitOk;
    if (!tvcli::parseCommand(
            opts, kProgram, QStringLiteral("guess"), args, QStringLiteral("guess [OPTIONS] DECK"),
            QStringLiteral(
                "Ranks the shipped card code tables (and any given) for a raw card capture (.brt). The\n"
                "score is the share of the deck's punched columns whose hole pattern the table defines\n"
                "(100 %: every punched column means something in it); on a tie, the table that defines\n"
                "fewer patterns comes first, since it says more. Each line also shows the first card\n"
                "decoded under the table."),
            &status))
        return status;
    if (opts.positional().size() != 1) {
        printError(QStringLiteral("guess takes one deck"));
        return ExitUsage;
    }
    const QString path = opts.positional().first();
    QByteArray deck;
    if (!readDeck(path, &deck)) return ExitInput;
    QStringList tables;
    const QDir shipped(tvcore::Bundle::main().resourceFolder());
    for (const QString& name : shipped.entryList({QStringLiteral("*.code")}, QDir::Files, QDir::Name))
        tables << shipped.filePath(name);
    for (const QString& arg : opts.values(QStringLiteral("table"))) {
        const QString file = tablePath(arg);
        if (!tables.contains(file)) tables << file;
    }
    QString out;
    for (const card::DeckTableGuess& g : card::guessDeckTables(deck, tables)) {
        if (g.refused)
            out += QStringLiteral("   --  %1  refused: %2\n").arg(g.name, g.why);
        else
            out += QStringLiteral("%1 %  %2  %3\n")
                       .arg(100.0 * g.share(), 5, 'f', 1)
                       .arg(g.name, -24)
                       .arg(g.firstCard);
    }
    out += QStringLiteral("%1 cards\n").arg(deck.size() / card::kCardBytes);
    std::fputs(out.toUtf8().constData(), stdout);
    return ExitOk;
}

const tvcli::CliRegistrar
    reg({"guess", "rank the card code tables by the share of punched columns each defines", runGuess});

} // namespace
} // namespace zzcli
