// zazozid-cli decode: card decks re-read one after another, in add mode, into a fresh console, and
// written in one of the console's forms.
#include "cli_common.h"
#include "cli_commands.h"

#include "console_core.h"
#include "deck_stream.h"
#include "capture_record.h"
#include "label_notes.h"
#include "output_stream.h"

#include "sha256.h"

#include <QFile>
#include <QFileInfo>

#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace zzcli {
namespace {

constexpr qsizetype kPieceBytes = qsizetype(1) << 20;

struct Deck {
    QString path;
    bool streamed = false; // a raw capture file, read in pieces; else words holds the deck
    QByteArray words;
    qint64 cards = 0;
    qsizetype unknown = 0; // punched columns the table does not define
    QString sha256;        // of the bytes read by the pass that wrote the deck, when a record wants it
};

// Where passOver puts the whole cards of a raw capture file.
struct PassTarget {
    // Checking: none, the cards and the columns the table does not define are only counted into the deck.
    card::DeckWriter* writer = nullptr;
    // Checking and writing at once (one deck alone): asked for the writer when the first whole card is
    // found, once the file is known to be long enough; answers none when the output cannot be opened.
    std::function<card::DeckWriter*()> open;
    // The bytes read are hashed into the deck's sha256 (a pass that writes, for the record).
    bool digest = false;
};

// Reads a raw capture file piece by piece by the re-read rule: its whole cards go to the target's writer,
// or are counted (cards, and the columns the table does not define) into d, or both.
bool passOver(Deck& d, PassTarget target, const card::ConsoleCore* core, QString* error) {
    // Words held (a card not yet whole, or the fewer than kCardBytes words of a file not yet known to be
    // long enough), then the words of one piece (at most one a byte, one more at the end).
    const std::unique_ptr<quint16[]> buffer(new quint16[size_t(card::kCardBytes + kPieceBytes + 1)]);
    quint16* const words = buffer.get();
    qsizetype held = 0;
    card::CaptureWordReader reader;
    qint64 total = 0;
    const bool checking = target.writer == nullptr;
    card::DeckWriter* writer = target.writer;
    // Writing a checked file: the whole cards found when it was checked (it may have grown since).
    qint64 cardsLeft = checking ? std::numeric_limits<qint64>::max() : d.cards;
    const QVector<bool>* defined = core ? &core->defined() : nullptr;
    bool cannotWrite = false;
    std::optional<tvcore::PipelinedSha256> hash;
    if (target.digest) hash.emplace();
    auto take = [&](qsizetype added) {
        const qsizetype all = held + added;
        const qsizetype whole = all / card::kColumns;
        if (!writer && target.open && whole > 0 && !cannotWrite) {
            // A file shorter than a card is refused whole, even when its words make one: until the file is
            // known to be long enough, its words are held and nothing is opened.
            if (total < card::kCardBytes) {
                held = all;
                return;
            }
            writer = target.open();
            cannotWrite = writer == nullptr;
        }
        if (writer) {
            const qint64 n = qMin<qint64>(whole, cardsLeft);
            writer->cards(reinterpret_cast<const char*>(words), n);
            cardsLeft -= n;
        }
        // Only whole cards count; the words of one not yet whole are held and counted once it is.
        if (checking && !defined->isEmpty()) {
            const bool* def = defined->constData();
            const qsizetype n = whole * card::kColumns;
            qsizetype unknown = 0;
            for (qsizetype i = 0; i < n; ++i) {
                const int pattern = words[i] & card::kPatternMask;
                unknown += pattern != 0 && !def[pattern];
            }
            d.unknown += unknown;
        }
        held = all - whole * card::kColumns;
        std::copy(words + whole * card::kColumns, words + all, words);
    };
    const auto takePiece = [&](const char* piece, qint64 n, qint64 readSoFar) {
        total = readSoFar;
        if (hash) hash->add(piece, std::size_t(n));
        take(reader.feed(piece, n, words + held));
        if (cannotWrite) return false;
        if (reader.failed()) {
            *error = reader.why();
            return false;
        }
        return true;
    };
    if (!tvcli::readInPieces(d.path, kPieceBytes, takePiece, error)) return false;
    take(reader.finish(words + held));
    if (cannotWrite) return false;
    if (hash) d.sha256 = hash->hex();
    if (!checking) return true;
    // The same refusals and warning as a deck read whole.
    if (total < card::kCardBytes) {
        *error = QStringLiteral("only %1 bytes: too short for a raw card capture (at least %2)")
                     .arg(total)
                     .arg(card::kCardBytes);
        return false;
    }
    d.cards = reader.words() / card::kColumns;
    if (d.cards == 0) {
        *error = QStringLiteral("holds no whole card (80 columns)");
        return false;
    }
    const qint64 droppedColumns = reader.words() % card::kColumns;
    if (droppedColumns > 0)
        printError(inputName(d.path),
                   QStringLiteral("warning: the last %1 columns (%2 bytes from byte %3 on) are not a whole "
                                  "card and were left out")
                       .arg(droppedColumns)
                       .arg(total - reader.wholeCardBytes())
                       .arg(reader.wholeCardBytes() + 1));
    return true;
}

// A raw capture named as a regular file: the input read in pieces, never held whole.
bool rawCaptureFile(const QString& from, const QString& path) {
    const QString form = from.isEmpty() ? deckInputForm(path) : from;
    return path != QLatin1String("-") && form == QLatin1String("brt") && QFileInfo(path).isFile();
}

// Checks one deck before anything is written: a raw capture file is read through and counted, any other
// input read whole into d.words.
int checkDeck(const card::ConsoleCore& core, const QString& from, Deck& d) {
    if (rawCaptureFile(from, d.path)) {
        QString error;
        if (!tvcli::checkInputFile(d.path, &error) || !passOver(d, {}, &core, &error)) {
            printError(inputName(d.path), error);
            return ExitInput;
        }
        d.streamed = true;
        return ExitOk;
    }
    if (const int rc = readDeckWords(core, d.path, from, &d.words); rc != ExitOk) return rc;
    d.cards = d.words.size() / card::kCardBytes;
    d.unknown = card::unknownColumns(core, d.words);
    return ExitOk;
}

card::DeckForm deckForm(Form form) {
    switch (form) {
    case Form::Utf8:
        return card::DeckForm::Utf8;
    case Form::Text:
        return card::DeckForm::Text;
    case Form::Hex:
        return card::DeckForm::Hex;
    case Form::Brt:
        return card::DeckForm::Brt;
    case Form::Cbn:
        return card::DeckForm::Cbn;
    case Form::Ascii:
        return card::DeckForm::Ascii;
    }
    return card::DeckForm::Utf8;
}

// Puts the written deck in place with the record of the files it was made from beside it.
int finishWithRecord(const Options& opts, tvcli::StreamedOutput& out, const card::ConsoleCore& core,
                     Form form, const QList<Deck>& decks, qint64 cards) {
    const QString path = opts.value(QStringLiteral("output"));
    tvcli::PairWrite pair(kProgram, path);
    if (const int finished = out.finish(); finished != ExitOk) {
        pair.failed();
        return finished;
    }
    if (opts.isSet(QStringLiteral("no-provenance")) || !pair.beside()) return pair.record(nullptr, QString());
    // A deck read whole in another form than a raw capture is read again for its digest.
    QList<tvcore::Provenance::Source> sources;
    for (const Deck& d : decks)
        sources << tvcli::sourceRead(d.path, d.sha256);
    tvcore::Provenance record = tvcli::derivedRecord(kProgram, QStringLiteral("cards"), sources,
                                                     tablePath(opts.value(QStringLiteral("table"))),
                                                     core.displayName(), formName(form), cards);
    // The label and notes were checked when the command began.
    if (tvcli::LabelNotes given; tvcli::labelNotesOf(opts, kProgram, &given))
        tvcli::addToRecord(given, &record);
    return pair.record(&record, out.sha256());
}

int runDecode(const QStringList& args) {
    Options opts(
        QList<tvcli::OptionDef>{
            {QStringLiteral("table"), 0, QStringLiteral("FILE"),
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
             QStringLiteral("write to FILE, replaced atomically"), QStringLiteral("standard output")},
            {QStringLiteral("no-provenance"), 0, QString(),
             QStringLiteral(
                 "write no FILE.json record (of the files the output was made from) beside the -o FILE"),
             QStringLiteral("the record is written")}} +
        tvcli::labelNoteOptions());
    int status = ExitOk;
    if (!tvcli::parseCommand(
            opts, kProgram, QStringLiteral("decode"), args, QStringLiteral("decode [OPTIONS] [DECK...]"),
            QStringLiteral("Decodes card decks as the console shows them after re-reading them one after\n"
                           "another in add mode. '-' or no DECK: standard input."),
            &status))
        return status;
    tvcli::LabelNotes given;
    if (!tvcli::labelNotesOf(opts, kProgram, &given)) return ExitUsage;
    Form form = Form::Utf8;
    if (const int rc = chooseForm(opts, Form::Utf8, &form); rc != ExitOk) return rc;
    QString from;
    card::ConsoleCore core;
    if (const int rc = prepareDeckCommand(opts, &core, &from); rc != ExitOk) return rc;

    QStringList decks = opts.positional();
    if (decks.isEmpty()) decks << QStringLiteral("-");
    for (const QString& deck : std::as_const(decks))
        if (tvcli::sameFile(deck, opts.value(QStringLiteral("output")))) {
            printError(
                opts.value(QStringLiteral("output")),
                QStringLiteral("the output would replace the input it is made from; choose another name"));
            return ExitUsage;
        }
    // A digest is found only for a record that will hold it.
    const bool recorded = !opts.isSet(QStringLiteral("no-provenance")) &&
                          tvcli::recordsBeside(opts.value(QStringLiteral("output")));
    // A raw capture file alone is read once: it is checked as it is written, and what the check refuses
    // (a file too short, or without a whole card) is known before its first card is written.
    if (decks.size() == 1 && rawCaptureFile(from, decks.first())) {
        Deck d;
        d.path = decks.first();
        QString error;
        if (!tvcli::checkInputFile(d.path, &error)) {
            printError(inputName(d.path), error);
            return ExitInput;
        }
        tvcli::StreamedOutput out(kProgram);
        std::unique_ptr<card::DeckWriter> writer;
        bool outputFailed = false;
        PassTarget target;
        target.digest = recorded;
        target.open = [&]() -> card::DeckWriter* {
            if (!out.open(opts.value(QStringLiteral("output")), recorded)) {
                outputFailed = true;
                return nullptr;
            }
            writer = std::make_unique<card::DeckWriter>(core, deckForm(form), out.out());
            return writer.get();
        };
        if (!passOver(d, target, &core, &error)) {
            if (outputFailed) return ExitOutput;
            out.cancel();
            printError(inputName(d.path), error);
            return ExitInput;
        }
        warnUnknown(d.unknown, core.markUnknown(), inputName(d.path));
        // A file that passed holds a whole card and is a card long: its writer was opened.
        Q_ASSERT(writer);
        if (writer) writer->finish();
        return finishWithRecord(opts, out, core, form, {d}, d.cards);
    }

    // Each deck is read once as column words (a raw capture file twice: checked and counted first, then
    // read again as it is written, so that it is never held whole); the console's own deck and views are
    // not built, and the chosen form is rendered once, card by card, straight into the output.
    QList<Deck> inputs;
    qint64 cards = 0;
    qsizetype unknown = 0;
    for (const QString& deck : decks) {
        Deck d;
        d.path = deck;
        if (const int rc = checkDeck(core, from, d); rc != ExitOk) return rc;
        cards += d.cards;
        unknown += d.unknown;
        inputs << std::move(d);
    }
    const QString named = decks.size() == 1 ? inputName(decks.first()) : QStringLiteral("input");
    if (cards == 0) {
        printError(named, QStringLiteral("holds no whole card (80 columns)"));
        return ExitInput;
    }
    warnUnknown(unknown, core.markUnknown(), named);
    tvcli::StreamedOutput out(kProgram);
    if (!out.open(opts.value(QStringLiteral("output")), recorded)) return ExitOutput;
    card::DeckWriter writer(core, deckForm(form), out.out());
    for (Deck& d : inputs) {
        if (!d.streamed) {
            writer.cards(d.words.constData(), d.words.size() / card::kCardBytes);
            d.words = QByteArray();
            continue;
        }
        QString error;
        if (!passOver(d, {&writer, {}, recorded}, nullptr, &error)) {
            out.cancel();
            printError(d.path, error);
            return ExitInput;
        }
    }
    writer.finish();
    return finishWithRecord(opts, out, core, form, inputs, cards);
}

} // namespace

const tvcli::CliCommand decodeCommand{
    "decode", "decode card decks into text, hexadecimal or another deck form", runDecode};
} // namespace zzcli
