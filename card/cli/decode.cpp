// zazozid-cli decode: card decks re-read one after another, in add mode, into a fresh console, and
// written in one of the console's forms.
#include "cli_common.h"
#include "cli_commands.h"

#include "console_core.h"

namespace zzcli {
namespace {

int runDecode(const QStringList& args) {
    Options opts(
        {{QStringLiteral("table"), 0, QStringLiteral("FILE"), QStringLiteral("the card code table"),
          QStringLiteral("the built-in IBM029.code")},
         {QStringLiteral("to"), 0, QStringLiteral("FORM"),
          QStringLiteral("utf8: text, one line per card, UTF-8; text: the console's text file (UTF-16 "
                         "with byte-order mark); hex: hexadecimal patterns, UTF-8; brt: raw card capture"),
          QStringLiteral("utf8")},
         {QStringLiteral("output"), 'o', QStringLiteral("FILE"),
          QStringLiteral("write to FILE, replaced atomically"), QStringLiteral("standard output")}});
    int status = ExitOk;
    if (!tvcli::parseCommand(
            opts, kProgram, QStringLiteral("decode"), args, QStringLiteral("decode [OPTIONS] [DECK...]"),
            QStringLiteral("Decodes raw card captures (.brt) as the console shows them after re-reading\n"
                           "them one after another in add mode. '-' or no DECK: standard input."),
            &status))
        return status;
    Form form = Form::Utf8;
    if (opts.isSet(QStringLiteral("to")) && !parseForm(opts.value(QStringLiteral("to")), &form)) {
        printError(QStringLiteral("decode: unknown form '%1' for --to (utf8, text, hex or brt)")
                       .arg(opts.value(QStringLiteral("to"))));
        return ExitUsage;
    }

    card::ConsoleCore core;
    if (const int rc = loadTable(core, opts.value(QStringLiteral("table"))); rc != ExitOk) return rc;

    QStringList decks = opts.positional();
    if (decks.isEmpty()) decks << QStringLiteral("-");
    for (const QString& deck : std::as_const(decks))
        if (tvcli::sameFile(deck, opts.value(QStringLiteral("output")))) {
            printError(
                opts.value(QStringLiteral("output")),
                QStringLiteral("the output would replace the input it is made from; choose another name"));
            return ExitUsage;
        }
    QString error;
    for (const QString& deck : decks) {
        QByteArray bytes;
        if (!readInput(deck, &bytes, &error)) {
            printError(inputName(deck), error);
            return ExitInput;
        }
        // The console passes over such a file without a word; here that would turn a wrong file name
        // into an empty or shorter deck, so it is refused.
        if (bytes.size() < card::kCardBytes) {
            printError(inputName(deck),
                       QStringLiteral("only %1 bytes: too short for a raw card capture (at least %2)")
                           .arg(bytes.size())
                           .arg(card::kCardBytes));
            return ExitInput;
        }
        card::ConsoleCore::ReReadReport report;
        if (!core.relire(bytes, /*replace*/ false, &report)) {
            printError(inputName(deck), QStringLiteral("holds no whole card (80 columns)"));
            return ExitInput;
        }
        // The console keeps whole cards only; what it leaves out is said once, with where it began.
        if (report.droppedColumns > 0)
            printError(
                inputName(deck),
                QStringLiteral("warning: the last %1 columns (%2 bytes from byte %3 on) are not a whole "
                               "card and were left out")
                    .arg(report.droppedColumns)
                    .arg(report.droppedBytes)
                    .arg(report.droppedFrom + 1));
    }
    if (core.wholeCards() == 0) {
        printError(decks.size() == 1 ? inputName(decks.first()) : QStringLiteral("input"),
                   QStringLiteral("holds no whole card (80 columns)"));
        return ExitInput;
    }
    return writeOutput(opts.value(QStringLiteral("output")), renderDeck(core, form));
}

const tvcli::CliRegistrar reg({"decode", "decode raw card captures into text, hexadecimal or another capture",
                               runDecode});

} // namespace
} // namespace zzcli
