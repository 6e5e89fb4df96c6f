// zazozid-cli decode: card decks re-read one after another, in add mode, into a fresh console, and
// written in one of the console's forms.
#include "cli_common.h"
#include "cli_commands.h"

#include "console_core.h"
#include "deck_stream.h"
#include "output_stream.h"

namespace zzcli {
namespace {

card::DeckForm deckForm(Form form) {
    switch (form) {
    case Form::Utf8: return card::DeckForm::Utf8;
    case Form::Text: return card::DeckForm::Text;
    case Form::Hex: return card::DeckForm::Hex;
    case Form::Brt: return card::DeckForm::Brt;
    case Form::Cbn: return card::DeckForm::Cbn;
    case Form::Ascii: return card::DeckForm::Ascii;
    }
    return card::DeckForm::Utf8;
}

int runDecode(const QStringList& args) {
    Options opts(
        {{QStringLiteral("table"), 0, QStringLiteral("FILE"),
          QStringLiteral("the card code table, or a shipped table by name"),
          QStringLiteral("the built-in IBM029.code")},
         {QStringLiteral("from"), 0, QStringLiteral("brt|cbn|text"),
          QStringLiteral("input form: raw card capture, column binary, or text punched through the table"),
          QStringLiteral("by extension (cbn; txt, text), else brt")},
         {QStringLiteral("to"), 0, QStringLiteral("FORM"),
          QStringLiteral("utf8: text, one line per card, UTF-8; text: the console's text file (UTF-16 "
                         "with byte-order mark); hex: hexadecimal patterns, UTF-8; brt: raw card capture; "
                         "cbn: column binary; ascii: one line per card, trailing blanks removed"),
          QStringLiteral("utf8, or the form of the -o file's extension (brt, cbn, txt, hex, asc)")},
         forceOption(),
         {QStringLiteral("mark-unknown"), 0, QString(),
          QStringLiteral("show a punched column the table does not define as \u00A4 instead of a blank"),
          QStringLiteral("off")},
         {QStringLiteral("output"), 'o', QStringLiteral("FILE"),
          QStringLiteral("write to FILE, replaced atomically"), QStringLiteral("standard output")}});
    int status = ExitOk;
    if (!tvcli::parseCommand(
            opts, kProgram, QStringLiteral("decode"), args, QStringLiteral("decode [OPTIONS] [DECK...]"),
            QStringLiteral("Decodes card decks as the console shows them after re-reading them one after\n"
                           "another in add mode. '-' or no DECK: standard input."),
            &status))
        return status;
    Form form = Form::Utf8;
    if (const int rc = chooseForm(opts, Form::Utf8, &form); rc != ExitOk) return rc;
    const QString from = opts.value(QStringLiteral("from"));
    if (opts.isSet(QStringLiteral("from")) && from != QLatin1String("brt") && from != QLatin1String("cbn") &&
        from != QLatin1String("text")) {
        printError(QStringLiteral("--from takes brt, cbn or text, not '%1'").arg(from));
        return ExitUsage;
    }

    card::ConsoleCore core;
    if (const int rc = loadTable(core, opts.value(QStringLiteral("table"))); rc != ExitOk) return rc;
    core.setMarkUnknown(opts.isSet(QStringLiteral("mark-unknown")));

    QStringList decks = opts.positional();
    if (decks.isEmpty()) decks << QStringLiteral("-");
    for (const QString& deck : std::as_const(decks))
        if (tvcli::sameFile(deck, opts.value(QStringLiteral("output")))) {
            printError(
                opts.value(QStringLiteral("output")),
                QStringLiteral("the output would replace the input it is made from; choose another name"));
            return ExitUsage;
        }
    // The deck is read once, as column words; the console's own deck and views are not built, the chosen
    // form is rendered once, card by card, straight into the output.
    QByteArray words;
    for (const QString& deck : decks)
        if (const int rc = readDeckWords(core, deck, from, &words); rc != ExitOk) return rc;
    const QString named = decks.size() == 1 ? inputName(decks.first()) : QStringLiteral("input");
    if (words.size() < card::kCardBytes) {
        printError(named, QStringLiteral("holds no whole card (80 columns)"));
        return ExitInput;
    }
    warnUnknown(card::unknownColumns(core, words), core.markUnknown(), named);
    tvcli::StreamedOutput out(kProgram);
    if (!out.open(opts.value(QStringLiteral("output")))) return ExitOutput;
    card::writeDeck(core, words, deckForm(form), out.out());
    return out.finish();
}

const tvcli::CliRegistrar reg({"decode", "decode card decks into text, hexadecimal or another deck form",
                               runDecode});

} // namespace
} // namespace zzcli
