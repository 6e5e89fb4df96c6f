// zazozid-cli scan: cards read from pictures of them. The reading is the core's (card_scan.h); this file
// turns its doubts into lines on standard error and an exit status, and writes the deck with its record.
#include "cli_common.h"
#include "cli_commands.h"

#include "capture_record.h"
#include "label_notes.h"
#include "card_scan.h"
#include "console_core.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>

namespace zzcli {
namespace {

// Rounds dpi to one decimal and the angle to two: dpi 299.96 becomes round(2999.6)/10 = 300, and
// angle 1.2345 becomes round(123.45)/100 = 1.23. faceDown and oriented are copied as they are.
QJsonObject cardRecord(const card::ScannedCard& c) {
    return QJsonObject{{QStringLiteral("dpi"), std::round(c.dpi * 10) / 10},
                       {QStringLiteral("angle"), std::round(c.angle * 100) / 100},
                       {QStringLiteral("face_down"), c.faceDown},
                       {QStringLiteral("oriented"), c.oriented}};
}

// Gets its exit status in order: it checks the options and names, loads the table, and reads every
// picture before any output is made. It then turns the cards, paired or single, into one capture
// text, loads that into the core as the deck, and writes the deck in the chosen form with its
// record. Doubts are printed as they are met and counted, and that count decides between exit 0
// and ExitDifferent.
int runScan(const QStringList& args) {
    Options opts(
        QList<tvcli::OptionDef>{
            {QStringLiteral("pairs"), 0, QString(),
             QStringLiteral("take the pictures two by two as the front and the back of each card"),
             QStringLiteral("each picture is a card's front or back on its own")},
            {QStringLiteral("table"), 0, QStringLiteral("FILE"),
             QStringLiteral("the card code table of the text forms, or a shipped table by name"),
             QStringLiteral("the built-in IBM029.code")},
            {QStringLiteral("to"), 0, QStringLiteral("FORM"),
             QStringLiteral("utf8, text, hex, brt, cbn or ascii, as for decode"),
             QStringLiteral("brt, or the form of the -o file's extension (brt, cbn, txt, hex, asc)")},
            forceOption(),
            {QStringLiteral("output"), 'o', QStringLiteral("FILE"),
             QStringLiteral("write to FILE, replaced atomically"), QStringLiteral("standard output")},
            {QStringLiteral("no-provenance"), 0, QString(),
             QStringLiteral("write no record FILE.json beside the output (and remove one of ours left "
                            "there)"),
             QStringLiteral("a record is written")}} +
        tvcli::labelNoteOptions());
    // Filled by parseCommand when it stops the run, and then returned as it stands.
    int status = ExitOk;
    if (!tvcli::parseCommand(
            opts, kProgram, QStringLiteral("scan"), args, QStringLiteral("scan [OPTIONS] IMAGE... -o FILE"),
            QStringLiteral(
                "Reads cards from pictures of them (PNG, JPEG, TIFF, PNM): scans or photographs, one or "
                "more\n"
                "cards a picture, in any quarter turn, face up or down, skewed by a few degrees, 100 to\n"
                "600 dpi, holes dark or light against the paper. The card's outline gives its scale and\n"
                "angle, its cut corner how it lies; each hole place is measured against the paper around\n"
                "it. A place neither clearly punched nor clearly blank is a doubt: it is listed on standard\n"
                "error (picture, card, column, row), left blank in the deck, and never guessed. With\n"
                "--pairs the pictures are the front and the back of each card, two by two (a duplex\n"
                "scanner's output); a hole certain on one side and in doubt on the other is taken from the\n"
                "side that is certain, and one the two sides read differently is a doubt. Cards come in\n"
                "the pictures' order, each picture's from top to bottom, then left to right. With -o, a\n"
                "record FILE.json names the pictures (SHA-256), the scale and angle found for each card\n"
                "and the number of doubts. Exit 0 when every hole is certain, 5 when a doubt is listed,\n"
                "2 when a picture cannot be read or holds no card.\n"),
            &status))
        return status;
    tvcli::LabelNotes given;
    // The label note options become given, which is added to the record just before it is written;
    // a refusal here is a usage error.
    if (!tvcli::labelNotesOf(opts, kProgram, &given)) return ExitUsage;
    const QStringList images = opts.positional();
    if (images.isEmpty()) {
        printError(QStringLiteral("scan takes one or more pictures of cards"));
        return ExitUsage;
    }
    const bool pairs = opts.isSet(QStringLiteral("pairs"));
    // With --pairs, an odd count such as three pictures leaves a front without a back, so it is
    // refused before any picture is read.
    if (pairs && images.size() % 2 != 0) {
        printError(QStringLiteral("--pairs takes the pictures two by two (front, back), not %1 of them")
                       .arg(images.size()));
        return ExitUsage;
    }
    Form form = Form::Brt;
    // Brt unless --to or the output's extension chooses another form.
    if (const int rc = chooseForm(opts, Form::Brt, &form); rc != ExitOk) return rc;
    const QString output = opts.value(QStringLiteral("output"));
    // Each picture is compared with the output before any is read, because the output is replaced
    // as a whole.
    for (const QString& in : images)
        if (tvcli::sameFile(in, output)) {
            printError(output, QStringLiteral("the output would replace a picture it is read from; choose "
                                              "another name"));
            return ExitUsage;
        }
    card::ConsoleCore core;
    // The table is loaded before scanning; it is what the text forms of the deck are rendered
    // through.
    if (const int rc = loadTable(core, opts.value(QStringLiteral("table"))); rc != ExitOk) return rc;

    // Every picture is scanned before anything is written, so a single unreadable picture, or one
    // with no card, ends the run with ExitInput and no output.
    QList<card::ImageScan> scans;
    for (const QString& image : images) {
        card::ImageScan s;
        QString why;
        // On failure scanCardFile leaves the reason in why, which is printed under the picture's
        // name.
        if (!card::scanCardFile(image, &s, &why)) {
            printError(inputName(image), why);
            return ExitInput;
        }
        if (s.cards.isEmpty()) {
            printError(inputName(image), QStringLiteral("no card found in the picture"));
            return ExitInput;
        }
        scans << s;
    }

    QByteArray capture;
    // cards counts the cards written; doubts counts every doubt reported, for the summary, the
    // record and the exit status.
    qint64 cards = 0;
    qint64 doubts = 0;
    // Prints one doubt under the name given, the picture's or "front + back", and counts it.
    const auto report = [&](const QString& image, const card::HoleDoubt& d) {
        printError(inputName(image), card::describeDoubt(d));
        ++doubts;
    };
    if (pairs) {
        for (qsizetype i = 0; i < scans.size(); i += 2) {
            const card::ImageScan& front = scans[i];
            const card::ImageScan& back = scans[i + 1];
            // The sides are matched card by card by their index in each picture, so both pictures
            // must hold the same number of cards.
            if (front.cards.size() != back.cards.size()) {
                printError(inputName(images[i + 1]),
                           QStringLiteral("holds %1 card(s), its front %2 holds %3: the sides do not pair")
                               .arg(back.cards.size())
                               .arg(inputName(images[i]))
                               .arg(front.cards.size()));
                return ExitInput;
            }
            // A side whose way up could not be told cannot be compared hole by hole with the other.
            for (const card::ImageScan* side : {&front, &back})
                for (const card::HoleDoubt& d : side->doubts)
                    if (d.column == 0) report(images[side == &front ? i : i + 1], d);
            for (qsizetype c = 0; c < front.cards.size(); ++c) {
                // c + 1 is the card's number within this pair of pictures, counted from 1.
                const card::PairReading p = card::combineSides(front.cards[c], back.cards[c], int(c) + 1);
                for (const card::HoleDoubt& d : p.doubts)
                    report(images[i] + QStringLiteral(" + ") + inputName(images[i + 1]), d);
                // The combined columns, not either side's own, make the card in the deck.
                card::appendCaptureCard(capture, p.columns);
                ++cards;
            }
        }
    } else {
        for (qsizetype i = 0; i < scans.size(); ++i) {
            // Without --pairs, each picture's doubts are reported, then its cards are appended in
            // the order the scan found them.
            for (const card::HoleDoubt& d : scans[i].doubts)
                report(images[i], d);
            for (const card::ScannedCard& c : scans[i].cards) {
                card::appendCaptureCard(capture, c.columns);
                ++cards;
            }
        }
    }
    // The capture text built above becomes the core's deck, replacing whatever it held, so
    // renderDeck writes exactly the scanned cards.
    core.relire(capture, /*replace*/ true);

    // The record names the pictures as its sources, the table's path, the deck's display name, the
    // output form and the card count.
    tvcore::Provenance record = tvcli::derivedRecord(kProgram, QStringLiteral("cards"), images,
                                                     tablePath(opts.value(QStringLiteral("table"))),
                                                     core.displayName(), formName(form), cards);
    QJsonArray pictures;
    for (qsizetype i = 0; i < scans.size(); ++i) {
        QJsonArray found;
        for (const card::ScannedCard& c : scans[i].cards)
            found.append(cardRecord(c));
        // derivedFrom is taken as one source per picture, in the order of images, which is the
        // list the record was built from; this is what keeps s aligned with scans[i].
        const tvcore::Provenance::Source& s = record.derivedFrom[i];
        pictures.append(QJsonObject{{QStringLiteral("file"), s.file},
                                    {QStringLiteral("sha256"), s.sha256},
                                    {QStringLiteral("side"), !pairs       ? QStringLiteral("either")
                                                             : i % 2 == 0 ? QStringLiteral("front")
                                                                          : QStringLiteral("back")},
                                    {QStringLiteral("cards"), found}});
    }
    record.extra.insert(QStringLiteral("images"), pictures);
    record.extra.insert(QStringLiteral("doubts"), doubts);
    tvcli::addToRecord(given, &record);
    // With --no-provenance no record is passed, and none is written.
    if (const int rc =
            tvcli::writeCaptureOutput(kProgram, output, renderDeck(core, form),
                                      opts.isSet(QStringLiteral("no-provenance")) ? nullptr : &record);
        rc != ExitOk)
        return rc;
    // The summary comes after the deck is written, as a line on standard error like the doubts.
    printError(QStringLiteral("%1 card(s) from %2 picture(s), %3 doubt(s)")
                   .arg(cards)
                   .arg(images.size())
                   .arg(doubts));
    // A deck with doubts is still written, with those places blank; only the exit status tells it
    // apart.
    return doubts == 0 ? ExitOk : tvcli::ExitDifferent;
}

} // namespace

// Registers scan in the program that is linked with the picture libraries.
const tvcli::CliCommand scanCommand{"scan", "read cards from scans or photographs of them", runScan};
} // namespace zzcli
