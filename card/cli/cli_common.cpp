/*
 * Shared helpers behind zazozid-cli's deck commands, each answering an Exit code after printing
 * any message with the program's name. A command usually calls prepareDeckCommand first, which
 * checks --from, loads the code table into a ConsoleCore and sets --mark-unknown. It then reads
 * each deck through addDeck or readDeckWords, which pick brt, cbn or text from --from or the file
 * name. Finally chooseForm settles the output Form, renderDeck turns the console's deck into bytes
 * in that form, and writeOutput writes them. readDeck runs the same reading path on a console of
 * its own, loaded with the built-in table.
 */
#include "cli_common.h"

#include "atomic_file.h"
#include "cli_support.h"
#include "bundle.h"
#include "console_core.h"
#include "deck_forms.h"
#include "output_form.h"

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

// The table has to be loaded before any text deck is read, because text lines are punched through
// it.
int loadTable(card::ConsoleCore& core, const QString& arg) {
    const QString path = tablePath(arg);
    QString reason;
    // The message names the resolved path rather than the bare --table argument, so the operator
    // sees which file was refused.
    if (!core.tableCodage(path, &reason)) {
        printError(path, reason);
        return ExitInput;
    }
    // Keys that were left out do not fail the load: each one only prints a warning, and the result
    // stays ExitOk.
    for (const QString& key : core.skippedKeys())
        printError(path, QStringLiteral(
                             "warning: key \"%1\" adds up to pattern %2, beyond the table; it was left out")
                             .arg(key)
                             .arg(card::patternValue(key)));
    return ExitOk;
}

bool parseForm(const QString& name, Form* form) {
    static const QList<QPair<QString, Form>> forms{
        {QStringLiteral("utf8"), Form::Utf8}, {QStringLiteral("text"), Form::Text},
        {QStringLiteral("hex"), Form::Hex},   {QStringLiteral("brt"), Form::Brt},
        {QStringLiteral("cbn"), Form::Cbn},   {QStringLiteral("ascii"), Form::Ascii}};
    // Matching uses exact, case-sensitive QString equality.
    for (const auto& [n, f] : forms)
        if (n == name) {
            *form = f;
            return true;
        }
    // On false, *form is left untouched, so a caller can set a default in it beforehand, as
    // chooseForm does with the fallback.
    return false;
}

namespace {
const QList<tvcli::FormExtension>& extensions() {
    // Built once and returned by reference on every chooseForm call.
    static const QList<tvcli::FormExtension> table{
        {"brt", "brt"}, {"cbn", "cbn"}, {"txt", "utf8", "text"}, {"hex", "hex"}, {"asc", "ascii"}};
    return table;
}
} // namespace

OptionDef forceOption() {
    return {QStringLiteral("force"), 0, QString(),
            QStringLiteral("write the --to form even when the -o file's extension names another"),
            QStringLiteral("off")};
}

int chooseForm(const Options& opts, Form fallback, Form* form) {
    // Indexed by int(Form), so its order must match the enum's: Form::Brt is 3, and names[3] is
    // "brt".
    static const char* names[] = {"utf8", "text", "hex", "brt", "cbn", "ascii"};
    // valueIfSet answers a null string when --to is absent, so isNull tells "not given" apart from
    // any given value.
    const QString to = opts.valueIfSet(QStringLiteral("to"));
    Form given = fallback;
    // An unknown --to is refused here, before the extension rules in chooseOutputForm run.
    if (!to.isNull() && !parseForm(to, &given)) {
        printError(QStringLiteral("unknown form '%1' for --to (utf8, text, hex, brt, cbn or ascii)").arg(to));
        return ExitUsage;
    }
    QString chosen;
    // Reconciles --to, the -o file's extension and the fallback name, and prints its own reason
    // when it refuses.
    if (!tvcli::chooseOutputForm(kProgram, to, opts.value(QStringLiteral("output")), extensions(),
                                 opts.isSet(QStringLiteral("force")), QLatin1String(names[int(fallback)]),
                                 &chosen))
        return ExitUsage;
    // Turns the chosen name back into a Form.
    parseForm(chosen, form);
    return ExitOk;
}

OptionDef deckFromOption() {
    return {QStringLiteral("from"), 0, QStringLiteral("brt|cbn|text"),
            QStringLiteral("input form: raw card capture, column binary, or text punched through the table"),
            QStringLiteral("by extension (cbn; txt, text, asc), else brt")};
}

QString deckInputHelp() {
    return QStringLiteral(
        "A deck is read by its extension unless --from says otherwise: .cbn column binary; .txt, .text\n"
        "and .asc a text deck, one card per line punched through the table; anything else (.brt) a raw\n"
        "card capture. '-' reads standard input.");
}

int addDeck(card::ConsoleCore& core, const QString& path, const QString& from) {
    QByteArray words;
    if (const int rc = readDeckWords(core, path, from, &words); rc != ExitOk) return rc;
    // Hands the deck to the console one kCardBytes slice at a time; a shorter last slice is passed
    // on as it is, since mid returns only what remains.
    for (qsizetype at = 0; at < words.size(); at += card::kCardBytes)
        core.prendre(words.mid(at, card::kCardBytes));
    return ExitOk;
}

int prepareDeckCommand(const Options& opts, card::ConsoleCore* core, QString* from) {
    *from = opts.value(QStringLiteral("from"));
    // Only checked when --from is given.
    if (opts.isSet(QStringLiteral("from")) && *from != QLatin1String("brt") &&
        *from != QLatin1String("cbn") && *from != QLatin1String("text")) {
        printError(QStringLiteral("--from takes brt, cbn or text, not '%1'").arg(*from));
        return ExitUsage;
    }
    // The table is loaded before --mark-unknown is set, and both happen before any deck is read.
    if (const int rc = loadTable(*core, opts.value(QStringLiteral("table"))); rc != ExitOk) return rc;
    core->setMarkUnknown(opts.isSet(QStringLiteral("mark-unknown")));
    return ExitOk;
}

QString deckInputForm(const QString& path) {
    // Every kind other than Cbn and Text, Brt included, ends as "brt".
    switch (card::deckInputForName(path)) {
    case card::DeckInput::Cbn:
        return QStringLiteral("cbn");
    case card::DeckInput::Text:
        return QStringLiteral("text");
    case card::DeckInput::Brt:
        break;
    }
    return QStringLiteral("brt");
}

int readDeckWords(const card::ConsoleCore& core, const QString& path, const QString& from,
                  QByteArray* words) {
    QByteArray bytes;
    QString error;
    if (!readInput(path, &bytes, &error)) {
        printError(inputName(path), error);
        return ExitInput;
    }
    // An explicit --from takes precedence over what the file name says.
    const QString form = from.isEmpty() ? deckInputForm(path) : from;
    if (form == QLatin1String("brt")) {
        // The console passes over such a file without a word; here that would turn a wrong file name
        // into an empty or shorter deck, so it is refused.
        if (bytes.size() < card::kCardBytes) {
            printError(inputName(path),
                       QStringLiteral("only %1 bytes: too short for a raw card capture (at least %2)")
                           .arg(bytes.size())
                           .arg(card::kCardBytes));
            return ExitInput;
        }
        // A non-empty answer is the reason the bytes are not a capture, and it is printed as it
        // stands.
        if (const QString why = card::captureProblem(bytes); !why.isEmpty()) {
            printError(inputName(path), why);
            return ExitInput;
        }
        // The console's re-read rule: whole cards only.
        qsizetype wholeBytes = 0;
        // wholeBytes receives how many input bytes went into parsed; it is used below to say where
        // the leftover begins.
        const QByteArray parsed = card::parseCapture(bytes, &wholeBytes);
        // Integer division rounds down to whole cards, so a trailing partial card is dropped.
        const qsizetype keep = parsed.size() / card::kCardBytes * card::kCardBytes;
        if (keep == 0) {
            printError(inputName(path), QStringLiteral("holds no whole card (80 columns)"));
            return ExitInput;
        }
        // What the console leaves out is said once, with where it began.
        const qsizetype droppedColumns = (parsed.size() - keep) / 2;
        if (droppedColumns > 0)
            printError(
                inputName(path),
                QStringLiteral("warning: the last %1 columns (%2 bytes from byte %3 on) are not a whole "
                               "card and were left out")
                    .arg(droppedColumns)
                    .arg(bytes.size() - wholeBytes)
                    .arg(wholeBytes + 1));
        // Appends rather than replaces, so a caller can gather several decks in one buffer.
        words->append(parsed.constData(), keep);
        return ExitOk;
    }
    QByteArray deck;
    bool ok = false;
    if (form == QLatin1String("cbn")) {
        ok = card::fromColumnBinary(bytes, &deck, &error);
    } else {
        // The inverse of the loaded table, which is why this function needs the console even
        // though it does not add cards to it.
        const card::KeypunchInverse punch(core.tableCode(), core.defined());
        ok = card::fromTextDeck(bytes, punch, &deck, &error);
    }
    if (!ok) {
        printError(inputName(path), error);
        return ExitInput;
    }
    // cbn and text decks are appended as converted, with no whole-card trimming here.
    words->append(deck);
    return ExitOk;
}

bool readDeck(const QString& path, QByteArray* deck) {
    // A fresh console; the empty table argument selects the built-in table.
    card::ConsoleCore core;
    if (loadTable(core, QString()) != ExitOk || addDeck(core, path, QString()) != ExitOk) return false;
    if (core.wholeCards() == 0) {
        printError(inputName(path), QStringLiteral("holds no whole card (80 columns)"));
        return false;
    }
    *deck = core.paquets().left(core.wholeCards() * card::kCardBytes);
    return true;
}

void warnUnknown(const card::ConsoleCore& core, const QString& file) {
    warnUnknown(core.unknownColumns(), core.markUnknown(), file);
}

void warnUnknown(qsizetype n, bool marked, const QString& file) {
    // Nothing is printed when every punched column is defined.
    if (n == 0) return;
    printError(file, QStringLiteral("warning: %1 punched column(s) with a pattern the table does not define, "
                                    "shown as %2")
                         .arg(n)
                         .arg(marked ? QStringLiteral("\u00A4") : QStringLiteral("its blank")));
}

QByteArray renderDeck(card::ConsoleCore& core, Form form) {
    if (form == Form::Brt) {
        // The raw capture form comes from the console's hexadecimal rendering.
        core.faitHexa();
        return core.montrex();
    }
    // Only whole cards go into the column binary.
    if (form == Form::Cbn)
        return card::toColumnBinary(core.paquets().left(core.wholeCards() * card::kCardBytes));
    if (form == Form::Ascii) {
        // The ASCII deck is built from the text view, so hexadecimal mode is turned off first.
        if (core.lhexa()) core.metLhexa(false);
        core.faitTexte();
        return card::toAsciiDeck(core.montrer());
    }
    // Hex wants the console's hexadecimal mode on, while Utf8 and Text want it off; the mode is
    // only switched when it differs, and it stays switched afterwards.
    if (core.lhexa() != (form == Form::Hex)) core.metLhexa(form == Form::Hex);
    core.faitTexte();
    const QString& t = core.montrer();
    // Both Utf8 and Hex come back as UTF-8 bytes.
    if (form != Form::Text) return t.toUtf8();
    QByteArray data;
    const char16_t bom = 0xFEFF; // host order, as the text
    data.append(reinterpret_cast<const char*>(&bom), 2);
    // QString::size counts 16-bit units, so the byte count is twice that.
    data.append(reinterpret_cast<const char*>(t.utf16()), t.size() * 2);
    return data;
}

QString formName(Form form) {
    switch (form) {
    case Form::Utf8:
        return QStringLiteral("utf8");
    case Form::Text:
        return QStringLiteral("text");
    case Form::Hex:
        return QStringLiteral("hex");
    case Form::Brt:
        return QStringLiteral("brt");
    case Form::Cbn:
        return QStringLiteral("cbn");
    case Form::Ascii:
        return QStringLiteral("ascii");
    }
    // Reached only by a value outside the enum, which yields an empty name.
    return QString();
}

} // namespace zzcli
