// zazozid-cli render: pictures of the cards of a deck, drawn as the window's card panel draws them.
#include "capture_record.h"
#include "cli_common.h"
#include "cli_commands.h"

#include "card_picture.h"
#include "console_core.h"
#include "picture_file.h"

#include <QPainter>
#include <QRegularExpression>

#include <limits>

namespace zzcli {
namespace {

constexpr double kMargin = 15;
constexpr double kGap = 20;
constexpr double kPngScale = 1.6;
// The most cards one picture holds: 100 cards are a PNG of 1,228 by 55,216 pixels (290 MB of memory
// while it was drawn) or an SVG of 65 MB (340 MB); far beyond, a picture takes gigabytes and the PNG
// library gives up. A larger deck is drawn in several pictures.
constexpr qsizetype kMaxCardsPerPicture = 100;

// Gets its exit status in order: options, then the output form, then the card range, then the
// decks, then the range checked against the deck, then the drawing, then the write. Each refusal
// prints its reason and returns before anything is written. The cards are stacked top to bottom in
// one picture, one card height plus kGap apart, inside a kMargin border.
int runRender(const QStringList& args) {
    Options opts({{QStringLiteral("table"), 0, QStringLiteral("FILE"),
                   QStringLiteral("the card code table, or a shipped table by name"),
                   QStringLiteral("the built-in IBM029.code")},
                  {QStringLiteral("from"), 0, QStringLiteral("brt|cbn|text"),
                   QStringLiteral("input form, as for decode"), QStringLiteral("by extension, else brt")},
                  {QStringLiteral("cards"), 0, QStringLiteral("A-B"),
                   QStringLiteral("the cards to draw, counted from 1 (A-B, A- or A), at most 100"),
                   QStringLiteral("1-10")},
                  {QStringLiteral("mark-unknown"), 0, QString(),
                   QStringLiteral("print \u00A4 over a punched column the table does not define"),
                   QStringLiteral("off")},
                  {QStringLiteral("output"), 'o', QStringLiteral("FILE"),
                   QStringLiteral("the picture: FILE.svg or FILE.png"), QStringLiteral("none: required")}});
    // Filled by parseCommand when it stops the run, as for help or a bad option, and then returned
    // as it stands.
    int status = ExitOk;
    if (!tvcli::parseCommand(
            opts, kProgram, QStringLiteral("render"), args,
            QStringLiteral("render [OPTIONS] DECK... -o FILE.svg|FILE.png"),
            QStringLiteral("Draws cards of a deck: the rows and columns, the holes, the characters "
                           "a keypunch\nprints along the top edge, the card's number."),
            &status))
        return status;
    const QString output = opts.value(QStringLiteral("output"));
    // pictureFormFor gives None both when -o is missing and when the name ends otherwise; the
    // message tells the two apart by whether output is empty.
    const tvcli::PictureForm form = tvcli::pictureFormFor(output);
    if (form == tvcli::PictureForm::None) {
        printError(output.isEmpty() ? QStringLiteral("render needs -o FILE.svg or -o FILE.png")
                                    : QStringLiteral("%1: a picture is written as .svg or .png").arg(output));
        return ExitUsage;
    }
    // Without --cards the first ten cards are drawn, or fewer when the deck is shorter (last is
    // cut to the deck below).
    qsizetype first = 1, last = 10;
    if (opts.isSet(QStringLiteral("cards"))) {
        // "5" gives 5-5, "5-" gives 5 to the largest qsizetype (an open end, cut to the deck
        // later), "5-12" gives 5-12. Text that does not match leaves first at 0, which the check
        // below refuses, as it does "0-3" and "7-3".
        static const QRegularExpression range(QStringLiteral("^(\\d+)(-(\\d*))?$"));
        const auto m = range.match(opts.value(QStringLiteral("cards")));
        // toLongLong gives 0 when the digits overflow, so an enormous A is refused as A < 1 and an
        // enormous B as B < A.
        first = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        last = !m.hasMatch()             ? 0
               : m.captured(2).isEmpty() ? first
               : m.captured(3).isEmpty() ? std::numeric_limits<qsizetype>::max()
                                         : m.captured(3).toLongLong();
        if (first < 1 || last < first) {
            printError(QStringLiteral("--cards takes A-B, A- or A with 1 <= A <= B, not '%1'")
                           .arg(opts.value(QStringLiteral("cards"))));
            return ExitUsage;
        }
    }
    // Refused before any deck is read when the range says it; "A-" is known once the deck is.
    auto tooMany = [](qsizetype n) {
        printError(
            QStringLiteral("--cards asks for %1 cards, more than one picture holds (at most %2): draw a "
                           "larger deck in several pictures")
                .arg(n)
                .arg(kMaxCardsPerPicture));
        return ExitUsage;
    };
    // "1-100" gives 99 and passes; "1-101" gives 100 and is refused as 101 cards. An open range is
    // skipped here, since its end is only known from the deck.
    if (last - first >= kMaxCardsPerPicture && last != std::numeric_limits<qsizetype>::max())
        return tooMany(last - first + 1);
    QString from;
    card::ConsoleCore core;
    if (const int rc = prepareDeckCommand(opts, &core, &from); rc != ExitOk) return rc;
    QStringList decks = opts.positional();
    // With no deck named, the single input "-" is read.
    if (decks.isEmpty()) decks << QStringLiteral("-");
    for (const QString& deck : decks)
        if (const int rc = addDeck(core, deck, from); rc != ExitOk) return rc;
    // The name that messages about the input carry: the deck's own for one deck, else "input".
    const QString named = decks.size() == 1 ? inputName(decks.first()) : QStringLiteral("input");
    // Only whole cards count: card k is drawn only when k is at most this number.
    const qsizetype cards = core.wholeCards();
    if (first > cards) {
        printError(named, QStringLiteral("holds %1 whole %2: no card %3 to draw")
                              .arg(cards)
                              .arg(cards == 1 ? QStringLiteral("card") : QStringLiteral("cards"))
                              .arg(first));
        return ExitInput;
    }
    // Ends an open range at the last card. For a deck of 250 cards, "200-" becomes 200-250 (51
    // cards) and passes; "100-" becomes 151 cards and is refused just below.
    last = std::min(last, cards);
    if (last - first >= kMaxCardsPerPicture) return tooMany(last - first + 1);
    warnUnknown(core, named);

    // Worked size for three cards of height h: width is the card's width plus 30, height is 3h +
    // 2*20 + 30.
    const QSizeF one = card::cardPictureSize();
    const qsizetype n = last - first + 1;
    const QSizeF size(one.width() + 2 * kMargin,
                      double(n) * one.height() + double(n - 1) * kGap + 2 * kMargin);
    // The painter works in the unscaled units of size; the grey background is filled first so the
    // margins and gaps show it.
    const QByteArray bytes = tvcli::renderPicture(form, size, kPngScale, [&](QPainter& p) {
        p.fillRect(QRectF(QPointF(0, 0), size), QColor(0x5a, 0x60, 0x68));
        for (qsizetype k = first; k <= last; ++k) {
            // Card k, counted from 1, starts at byte (k-1)*kCardBytes of the core's cards; k never
            // exceeds wholeCards, so the whole card is there.
            const card::Card c = card::cardFromBytes(core.paquets(), (k - 1) * card::kCardBytes);
            // save and restore bracket each translate, so every card is placed from the picture's
            // origin and not from the card before it.
            p.save();
            p.translate(kMargin, kMargin + double(k - first) * (one.height() + kGap));
            // The card's number from 1 is drawn on it, so a picture of cards 40-45 shows 40 to 45.
            card::drawCard(p, c, core.printedColumns(c), int(k));
            p.restore();
        }
    });
    // An empty result is how renderPicture reports that no picture was made.
    if (bytes.isEmpty()) {
        printError(output, QStringLiteral("the picture could not be made"));
        return ExitOutput;
    }
    // A picture is no capture: a record of ours left beside an earlier file of that name goes.
    return tvcli::writeCaptureOutput(kProgram, output, bytes, nullptr);
}

} // namespace

// Registers render under its summary, with runRender as the entry point.
const tvcli::CliCommand renderCommand{"render", kRenderSummary, runRender};
} // namespace zzcli
