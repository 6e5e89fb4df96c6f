// tarvel-cli catalogue and zazozid-cli catalogue: the folders walked, each file examined by its medium's
// core (read, table guessed, format or sequence checked, drawn), and the site written.
#include "catalogue.h"

#include "atomic_file.h"
#include "bundle.h"
#include "card_code.h"
#include "card_picture.h"
#include "cli_options.h"
#include "cli_support.h"
#include "deck_forms.h"
#include "deck_sequence.h"
#include "leader_label.h"
#include "provenance.h"
#include "tape_format.h"
#include "tape_picture.h"

// The two media's headers of the same name, each in its own folder.
#include "../card/core/compare.h"
#include "../card/core/console_core.h"
#include "../card/core/guess.h"
#include "../tape/core/compare.h"
#include "../tape/core/console_core.h"
#include "../tape/core/guess.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <numeric>

namespace catalogue {

namespace {

// Bump when what a page shows changes, so that a site made by an earlier version is redone.
constexpr int kStateVersion = 3;
// The state file sits at the site's root. It is read in step 2 and written last. A state whose
// "version" differs from kStateVersion is ignored whole, so every content is examined again.
constexpr const char* kStateFile = "catalogue-state.json";
// Pages, pictures and .part files all go into this folder. The index and groups pages link to
// "p/SHA.html", and each page links back with "../".
constexpr const char* kPagesFolder = "p";

// What one page shows at most: a capture of 16 MB would otherwise make a page of 100 MB.
constexpr qint64 kTextFrames = 20000;
// The hexadecimal view stops after this many frames: 4096 frames make 256 lines of 16. The note
// about clipping depends on this limit only. A 10000-frame tape therefore gets the note even
// though its text is shown whole.
constexpr qint64 kHexFrames = 4096;
// The number of frames drawn in a tape's picture, counted from its first frame, which lies up to 8
// frames before the first punched one.
constexpr qint64 kPictureFrames = 96;
// Only this many cards are given to the console for the text and hexadecimal views. The sequence
// check still sees every card.
constexpr qsizetype kTextCards = 200;
// Only this many cards are drawn, stacked one under the other. Fewer are drawn when the deck is
// shorter.
constexpr qsizetype kPictureCards = 3;
// The border in pixels kept on each side of a drawing: white around a tape, gray around cards.
constexpr double kPictureMargin = 10;

// Reads of one medium are "close" when compare finds at most this share of their frames or cards
// different (and at least 2 frames or 1 card may differ): damaged reads of one tape, not two tapes.
constexpr double kCloseShare = 0.05;
// Candidate reads compared with one read, at most: the grouping stays near linear on a large archive.
constexpr int kMaxComparesEach = 64;

// Returns the text unchanged, decoded as UTF-8; no translation is looked up.
QString tr(const char* text) {
    return QString::fromUtf8(text);
}

// ---------------------------------------------------------------------------------------------------------
// What a file is, and its record.

enum class Kind { Tape, Deck, Record, Other };

// One entry per file walked, kept in the walk's order. why is set in step 1 (a name that is not a
// capture), in step 3 (an unreadable file), or after examination (a content that is no medium).
// recordBytes are kept raw because they enter the page's key.
struct Found {
    QString path;  // as reached from the folder given
    QString shown; // how the index names it: the folder as given, then the path under it
    QString sha;   // of its bytes; empty when they could not be read
    QString why;   // the reason it is not catalogued; empty when it is
    QString form;  // "srt", "raw" (tape), "brt", "cbn", "text" (deck); "txt": decided by its content
    QJsonObject record;
    QString recordWhy; // the record beside it could not be read
    QByteArray recordBytes;
};

// The suffix after the last dot, in lower case: "A.TAPE.SRT" gives "srt".
QString suffixOf(const QString& path) {
    return QFileInfo(path).suffix().toLower();
}

// The form a file's extension gives; empty for a file that is no capture by its name.
QString formOf(const QString& path) {
    const QString s = suffixOf(path);
    if (s == QLatin1String("srt")) return QStringLiteral("srt");
    if (s == QLatin1String("ptp") || s == QLatin1String("raw") || s == QLatin1String("bin") ||
        s == QLatin1String("img"))
        return QStringLiteral("raw");
    if (s == QLatin1String("brt")) return QStringLiteral("brt");
    if (s == QLatin1String("cbn")) return QStringLiteral("cbn");
    if (s == QLatin1String("txt") || s == QLatin1String("text")) return QStringLiteral("txt");
    return {};
}

// ---------------------------------------------------------------------------------------------------------
// One content examined: what the index and the page say of it. Kept in the state file, so that a content
// seen before is not examined again.

struct Examined {
    // An empty medium marks a refused content. Then why holds the reason that each file with this
    // content is listed with.
    QString medium; // "tape" or "cards"; empty: refused (why)
    QString why;
    // For a tape this counts every frame, leaders included. For a deck it counts whole cards.
    qint64 count = 0; // frames or cards
    qint64 body = 0;  // tape: frames between the blank leaders
    QString table;    // the best table's name
    QString tableFile;
    QStringList ties;
    bool looksBinary = false; // no table gives plausible text (a loader or memory image)
    QString format;           // tape format title, or "sequence 73-80"
    QString verdict;          // "verified", "failed", "in order", "not in order", or empty
    QString verdictLine;
    QString label;        // read from the medium itself (not yet: the leader's letters)
    QString picture;      // the picture's file name in the pages folder
    // Filled from histogramOf: 256 counts of four bytes each, in host byte order. The grouping
    // uses a histogram only when it is exactly 1024 bytes, so an empty one just skips the sift.
    QByteArray histogram; // tape: the body's frame counts (256 x 4 bytes), for the grouping's first sift
};

// Writes every field. The histogram becomes Base64 text, since JSON holds no bytes. The caller
// adds "form" beside these keys in the state.
QJsonObject toJson(const Examined& e) {
    QJsonObject o;
    o[QStringLiteral("medium")] = e.medium;
    o[QStringLiteral("why")] = e.why;
    o[QStringLiteral("count")] = e.count;
    o[QStringLiteral("body")] = e.body;
    o[QStringLiteral("table")] = e.table;
    o[QStringLiteral("table_file")] = e.tableFile;
    o[QStringLiteral("ties")] = QJsonArray::fromStringList(e.ties);
    o[QStringLiteral("binary")] = e.looksBinary;
    o[QStringLiteral("format")] = e.format;
    o[QStringLiteral("verdict")] = e.verdict;
    o[QStringLiteral("verdict_line")] = e.verdictLine;
    o[QStringLiteral("label")] = e.label;
    o[QStringLiteral("picture")] = e.picture;
    o[QStringLiteral("histogram")] = QString::fromLatin1(e.histogram.toBase64());
    return o;
}

// A missing key gives an empty string, 0, false or an empty histogram. An empty object therefore
// yields an Examined with an empty medium, which looks like a refusal. This is why the caller
// tests the raw object with old.isEmpty() before trusting it.
Examined fromJson(const QJsonObject& o) {
    Examined e;
    e.medium = o.value(QStringLiteral("medium")).toString();
    e.why = o.value(QStringLiteral("why")).toString();
    e.count = o.value(QStringLiteral("count")).toInteger();
    e.body = o.value(QStringLiteral("body")).toInteger();
    e.table = o.value(QStringLiteral("table")).toString();
    e.tableFile = o.value(QStringLiteral("table_file")).toString();
    for (const QJsonValue& v : o.value(QStringLiteral("ties")).toArray())
        e.ties << v.toString();
    e.looksBinary = o.value(QStringLiteral("binary")).toBool();
    e.format = o.value(QStringLiteral("format")).toString();
    e.verdict = o.value(QStringLiteral("verdict")).toString();
    e.verdictLine = o.value(QStringLiteral("verdict_line")).toString();
    e.label = o.value(QStringLiteral("label")).toString();
    e.picture = o.value(QStringLiteral("picture")).toString();
    e.histogram = QByteArray::fromBase64(o.value(QStringLiteral("histogram")).toString().toLatin1());
    return e;
}

// The parts of a page that only the content decides.
struct PageBody {
    QString guess;   // the guess report
    QString verify;  // the verify (or sequence) report
    QString text;    // decoded text
    QString hex;     // hexadecimal view
    // Empty when the page shows the whole capture.
    QString clipped; // what the page leaves out of a long capture
};

// The full paths of each medium's shipped .code files, in name order, as ranked by the guesses.
struct Tables {
    QStringList tape;
    QStringList cards;
    // A console for each tape table, loaded once: a table's load costs as much as a small tape's guess.
    QHash<QString, tape::ConsoleCore> tapeConsoles;
};

// Lists only regular files matching *.code, sorted by name, as full paths. A missing folder gives
// an empty list.
QStringList shippedTables(const QString& folder) {
    QStringList tables;
    const QDir shipped(folder);
    for (const QString& name : shipped.entryList({QStringLiteral("*.code")}, QDir::Files, QDir::Name))
        tables << shipped.filePath(name);
    return tables;
}

// ---------------------------------------------------------------------------------------------------------
// Reading a file as its medium.

// The label a capture text names in its notes at the top: "# Label: TEXT" (or "# Tape Label: TEXT", as
// the dumps of other readers' software write it).
QString labelFromNotes(const QByteArray& bytes) {
    // Case-insensitive. The word "tape" is optional, and the capture runs to the last non-space
    // character, so trailing blanks and a CR are dropped. "# Tape Label: BOOT 3  " gives "BOOT 3".
    // A line with nothing after the colon does not match, and the scan goes on.
    static const QRegularExpression labelLine(QStringLiteral("^#\\s*(?:tape\\s+)?label\\s*:\\s*(.*\\S)\\s*$"),
                                              QRegularExpression::CaseInsensitiveOption);
    qsizetype at = 0;
    // Only the leading run of lines that start with '#' is scanned. The first other line ends it,
    // so a blank line before the notes means no label.
    while (at < bytes.size() && bytes[at] == '#') {
        qsizetype end = bytes.indexOf('\n', at);
        // The last line may have no newline; it then runs to the end of the bytes.
        if (end < 0) end = bytes.size();
        const auto m = labelLine.match(QString::fromUtf8(bytes.mid(at, end - at)));
        if (m.hasMatch()) return m.captured(1);
        // Steps past the newline. When end was bytes.size(), at goes beyond the size and the loop
        // ends.
        at = end + 1;
    }
    return {};
}

// Capture text, as the reader of capture files reads it.
bool readTapeText(const QByteArray& bytes, QByteArray* frames, QString* why) {
    // A text that parses may still give no frames. Only readMedium's txt branch insists on at
    // least one.
    return tape::parseCaptureText(bytes, frames, why);
}

bool readDeck(const QByteArray& bytes, const QString& form, const QString& textTable, QByteArray* deck,
              QString* why) {
    // A raw card capture is checked for length, then for the problem captureProblem names, and
    // only then parsed.
    if (form == QLatin1String("brt")) {
        // A capture shorter than one card is refused at once, with both byte counts in the reason.
        if (bytes.size() < card::kCardBytes) {
            *why = QStringLiteral("only %1 bytes: too short for a raw card capture (at least %2)")
                       .arg(bytes.size())
                       .arg(card::kCardBytes);
            return false;
        }
        if (const QString problem = card::captureProblem(bytes); !problem.isEmpty()) {
            *why = problem;
            return false;
        }
        // Whatever the parse gives is cut to whole cards. A parse that ends halfway into a card
        // keeps only the cards before it.
        const QByteArray parsed = card::parseCapture(bytes);
        *deck = parsed.left(parsed.size() / card::kCardBytes * card::kCardBytes);
    } else if (form == QLatin1String("cbn")) {
        // A column-binary file is converted by card::fromColumnBinary. Its reason passes straight
        // to the caller on failure.
        if (!card::fromColumnBinary(bytes, deck, why)) return false;
    } else {
        // Any other form is read as a deck kept as text. The given card table is loaded into a
        // fresh console for this, and a table it refuses stops the read.
        card::ConsoleCore core;
        QString reason;
        if (!core.tableCodage(textTable, &reason)) {
            *why = QStringLiteral("the card table %1 is refused: %2").arg(textTable, reason);
            return false;
        }
        // The inverse of the keypunch is built from the table's codes and defined set, and it
        // turns each character back into its punches.
        const card::KeypunchInverse punch(core.tableCode(), core.defined());
        if (!card::fromTextDeck(bytes, punch, deck, why)) return false;
    }
    // This applies to all three forms. For example, a .cbn whose conversion gives no whole card is
    // refused here.
    if (deck->isEmpty()) {
        *why = QStringLiteral("holds no whole card (80 columns)");
        return false;
    }
    return true;
}

// Sixteen frames per line, each line from the console's hexaLine, up to limit frames. For 40
// frames the lines hold 16, 16 and 8 frames. Newlines that hexaLine may put in front of a line are
// stripped, so the lines follow one another with no blank between.
QString hexOf(const QByteArray& frames, qint64 limit, tape::ConsoleCore& core) {
    QString out;
    const qint64 n = std::min<qint64>(frames.size(), limit);
    for (qint64 at = 0; at < n; at += 16) {
        const int k = int(std::min<qint64>(16, n - at));
        QString line = core.hexaLine(reinterpret_cast<const quint8*>(frames.constData()) + at, k, false);
        while (line.startsWith(QLatin1Char('\n')))
            line.remove(0, 1);
        out += line + QLatin1Char('\n');
    }
    return out;
}

// Counts each byte value over [start, end) and returns the 256 quint32 counts as raw bytes in host
// byte order. An empty range gives 1024 zero bytes.
QByteArray histogramOf(const QByteArray& frames, qint64 start, qint64 end) {
    std::array<quint32, 256> counts{};
    for (qint64 i = start; i < end; ++i)
        ++counts[quint8(frames[i])];
    return QByteArray(reinterpret_cast<const char*>(counts.data()), sizeof(counts));
}

// A PNG of the drawing. The site draws thousands of them: zlib's fastest level (about 60 % of the time
// at the default level went to compressing) makes files a fifth larger for flat pictures like these.
QByteArray pngPicture(const QSizeF& size, bool gray, const std::function<void(QPainter&)>& draw) {
    // The canvas size rounds to whole pixels. It is filled white before the callback draws, so any
    // area the drawing leaves is white.
    QImage image(size.toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    draw(painter);
    painter.end();
    // A tape is black and white: written with one byte a pixel, a quarter of the rows libpng filters.
    if (gray) image.convertTo(QImage::Format_Grayscale8);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(80); // zlib level 1
    // An empty result when encoding fails; the caller then records no picture, and the page says
    // none could be made.
    return writer.write(image) ? bytes : QByteArray();
}

// The picture starts a few frames before the first punched frame: a long blank leader would fill it.
QByteArray tapePicture(const tape::ConsoleCore& core, const QByteArray& frames, qint64 firstPunched) {
    tape::TapeStrip strip;
    // The picture starts 8 frames before firstPunched, clamped to the tape. With firstPunched 120
    // it starts at 112; with 3 it starts at 0; past the end it starts 8 frames before the end.
    const qint64 first = std::max<qint64>(0, std::min<qint64>(firstPunched, frames.size()) - 8);
    // Up to kPictureFrames frames from first on. Near the end of a short tape, fewer are drawn.
    const qint64 count = std::min<qint64>(frames.size() - first, kPictureFrames);
    strip.frames = frames.mid(first, count);
    strip.firstOffset = first;
    // The shift in force at the first frame drawn depends on every frame before it.
    strip.labels = tape::frameLabels(core.table(), frames.left(first + count)).mid(first);
    // A five-unit table leaves channels 6 to 8 out of the drawing; a tape that punches them is drawn whole.
    strip.channels = tape::tapeChannels(core.table());
    // The test covers every frame of the tape, not only those drawn. One frame anywhere with a bit
    // in 0xE0 set makes the picture 8 channels wide.
    if (std::any_of(frames.cbegin(), frames.cend(), [](char f) { return (quint8(f) & 0xE0) != 0; }))
        strip.channels = 8;
    // The strip's own size, with kPictureMargin added on both sides in each direction.
    const QSizeF inner = tape::tapePictureSize(strip.channels, count);
    const QSizeF size(inner.width() + 2 * kPictureMargin, inner.height() + 2 * kPictureMargin);
    return pngPicture(size, true, [&](QPainter& painter) {
        painter.fillRect(QRectF(QPointF(0, 0), size), Qt::white);
        painter.translate(kPictureMargin, kPictureMargin);
        tape::drawTape(painter, strip);
    });
}

// Draws up to kPictureCards cards, 20 pixels apart, on a gray background. examine reaches this
// only with a non-empty deck, so n is at least 1 and the gap term is never negative. For 3 cards
// the height is 3 card heights, plus 40, plus 2 margins.
QByteArray deckPicture(const card::ConsoleCore& core, const QByteArray& deck) {
    const qsizetype n = std::min<qsizetype>(deck.size() / card::kCardBytes, kPictureCards);
    const QSizeF one = card::cardPictureSize();
    constexpr double gap = 20;
    const QSizeF size(one.width() + 2 * kPictureMargin,
                      double(n) * one.height() + double(n - 1) * gap + 2 * kPictureMargin);
    return pngPicture(size, false, [&](QPainter& p) {
        p.fillRect(QRectF(QPointF(0, 0), size), QColor(0x5a, 0x60, 0x68));
        for (qsizetype k = 0; k < n; ++k) {
            const card::Card c = card::cardFromBytes(deck, k * card::kCardBytes);
            p.save();
            p.translate(kPictureMargin, kPictureMargin + double(k) * (one.height() + gap));
            // Each card shows the columns printed through the console's table, and it is numbered
            // from 1.
            card::drawCard(p, c, core.printedColumns(c), int(k + 1));
            p.restore();
        }
    });
}

// The frames or cards of one content; false with the reason when it is neither.
struct Medium {
    QString medium;
    QByteArray data; // frames, or column words of whole cards
    QString label;   // named by the capture text's notes
};

// Dispatches on the form. "srt" is read as capture text, with its label taken from the notes.
// "raw" keeps the bytes as frames. "txt" is tried as capture text, then as a deck kept as text.
// Every other form goes to readDeck as a card capture.
bool readMedium(const QByteArray& bytes, const QString& form, const QString& cardTextTable, Medium* m,
                QString* why) {
    if (form == QLatin1String("srt")) {
        m->medium = QStringLiteral("tape");
        m->label = labelFromNotes(bytes);
        return readTapeText(bytes, &m->data, why);
    }
    if (form == QLatin1String("raw")) {
        m->medium = QStringLiteral("tape");
        m->data = bytes;
        // Only an empty raw file is refused. Any other byte string is a tape of that many frames.
        if (bytes.isEmpty()) {
            *why = QStringLiteral("empty: no frame");
            return false;
        }
        return true;
    }
    if (form == QLatin1String("txt")) {
        // A text file is capture text when it reads as such, else a deck kept as text.
        QString tapeWhy;
        // The text counts as capture text only when it parses and gives at least one frame.
        // Otherwise it falls through to the deck reading.
        if (readTapeText(bytes, &m->data, &tapeWhy) && !m->data.isEmpty()) {
            m->medium = QStringLiteral("tape");
            m->label = labelFromNotes(bytes);
            return true;
        }
        QString deckWhy;
        m->medium = QStringLiteral("cards");
        // The deck route uses the form "text", so readDeck's text branch is taken with the card
        // text table. When both routes fail, both reasons go into one message.
        if (readDeck(bytes, QStringLiteral("text"), cardTextTable, &m->data, &deckWhy)) return true;
        *why = QStringLiteral("neither capture text (%1) nor a deck kept as text (%2)").arg(tapeWhy, deckWhy);
        return false;
    }
    m->medium = QStringLiteral("cards");
    return readDeck(bytes, form, cardTextTable, &m->data, why);
}

// Examines one content and draws its picture; the page body is filled for the page.
Examined examine(const Medium& m, const Tables& tables, const QString& pictureName, const QString& pagesDir,
                 PageBody* page) {
    // For a tape: its body, histogram, table guess, console, leader label, format check, text, hex
    // and picture. For a deck: its guess, ties, printed columns, sequence check, text, hex and
    // picture. The picture is written into pagesDir, and the page body is filled by the same pass.
    Examined e;
    e.medium = m.medium;
    e.label = m.label;
    if (m.medium == QLatin1String("tape")) {
        const QByteArray& frames = m.data;
        e.count = frames.size();
        const tape::TapeBody body = tape::tapeBody(frames);
        // body.start and body.end mark the frames between the blank leaders. Their span drives the
        // sort and sift of the grouping.
        e.body = body.end - body.start;
        e.histogram = histogramOf(frames, body.start, body.end);
        const tape::TapeGuess g = tape::guessTable(frames, tables.tape);
        page->guess = tape::describeGuess(g).join(QLatin1Char('\n'));
        tape::ConsoleCore core;
        // When no table ranks, or the best is refused, core keeps no loaded table. The text and
        // hex are still made from it.
        if (!g.ranked.isEmpty() && !g.ranked.first().refused) {
            e.table = g.ranked.first().name;
            e.tableFile = g.ranked.first().file;
            // The console that runCatalogue preloaded is copied. A table missing from that map is
            // loaded from its file for this content only.
            const auto loaded = tables.tapeConsoles.constFind(e.tableFile);
            if (loaded != tables.tapeConsoles.cend())
                core = loaded.value();
            else
                core.faitTable(e.tableFile);
        }
        e.ties = g.tiedWithBest;
        e.looksBinary = g.looksBinary;
        const tape::LeaderLabel leaderLabel = tape::readLeaderLabel(frames);
        // A label from the capture's notes outranks the one read from the leader. The leader's
        // label is still described in the guess report whenever it is non-empty.
        if (e.label.isEmpty()) e.label = leaderLabel.text;
        if (!leaderLabel.text.isEmpty())
            page->guess += QLatin1Char('\n') + tape::describeLeaderLabel(leaderLabel);
        const QString key = tape::recognizeFormat(frames);
        // An empty key means no format is recognised. Then format and verdict stay empty, and
        // verdictCell shows "none recognised".
        if (!key.isEmpty()) {
            const tape::FormatReport r = tape::checkFormat(frames, key);
            e.format = r.title;
            e.verdict = r.ok ? QStringLiteral("verified") : QStringLiteral("failed");
            e.verdictLine = tape::verdictLine(r);
            page->verify = tape::describeFormat(r).join(QLatin1Char('\n'));
        } else {
            page->verify = tr("No tape format with a structure or checksums is recognised in this capture.");
        }
        // Only the first kTextFrames frames are decoded.
        page->text = tape::plainText(core.nextCharForFile(frames.left(kTextFrames)));
        page->hex = hexOf(frames, kHexFrames, core);
        // The note's first number is the frames actually decoded. A 10000-frame tape gives "the
        // first 10000 frames ... the first 4096".
        if (frames.size() > kHexFrames)
            page->clipped = QStringLiteral("The page shows the text of the first %1 frames and the "
                                           "hexadecimal view of the first %2.")
                                .arg(std::min<qint64>(frames.size(), kTextFrames))
                                .arg(kHexFrames);
        // The offset passed as the first punched frame is the sum of the guess's start.blank and
        // start.punched.
        const QByteArray png = tapePicture(core, frames, g.start.blank + g.start.punched);
        QFile out(QDir(pagesDir).filePath(pictureName));
        // The picture is named in the record only when the whole PNG was written. Otherwise the
        // page says no picture could be made.
        if (!png.isEmpty() && out.open(QIODevice::WriteOnly) && out.write(png) == png.size())
            e.picture = pictureName;
        return e;
    }
    const QByteArray& deck = m.data;
    // readDeck keeps whole cards only, so this division is exact.
    const qsizetype cards = deck.size() / card::kCardBytes;
    e.count = cards;
    const QList<card::DeckTableGuess> ranked = card::guessDeckTables(deck, tables.cards);
    page->guess = card::describeDeckGuess(deck, ranked).join(QLatin1Char('\n'));
    card::ConsoleCore core;
    if (!ranked.isEmpty() && !ranked.first().refused) {
        const card::DeckTableGuess& best = ranked.first();
        e.table = best.name;
        e.tableFile = best.file;
        // The best table's file is loaded into the console that prints the columns, the text and
        // the hex.
        core.tableCodage(e.tableFile);
        // A tie is any later, non-refused table whose defined value equals the best's.
        for (qsizetype i = 1; i < ranked.size(); ++i)
            if (!ranked[i].refused && ranked[i].defined == best.defined) e.ties << ranked[i].name;
    }
    QStringList printed;
    printed.reserve(cards);
    // The columns of every card are printed, not only those of the first kTextCards, so the
    // sequence check covers the whole deck.
    for (qsizetype i = 0; i < cards; ++i)
        printed << core.printedColumns(card::cardFromBytes(deck, i * card::kCardBytes));
    // A default SeqField. Its first and last columns name the format, as in "sequence 73-80".
    const card::SeqField field;
    const card::SequenceReport seq = card::checkSequence(printed, field);
    page->verify = card::describeSequence(seq).join(QLatin1Char('\n'));
    if (seq.found) {
        e.format = QStringLiteral("sequence %1-%2").arg(field.first).arg(field.last);
        e.verdict = seq.inOrder() ? QStringLiteral("in order") : QStringLiteral("not in order");
        // The verdict line is the last line of the sequence report.
        e.verdictLine = page->verify.section(QLatin1Char('\n'), -1);
    }
    for (qsizetype i = 0; i < std::min(cards, kTextCards); ++i)
        core.prendre(deck.mid(i * card::kCardBytes, card::kCardBytes));
    // The first faitTexte gives the decoded text. After metLhexa(true), the second gives the
    // hexadecimal view of the same cards.
    core.faitTexte();
    page->text = core.montrer();
    core.metLhexa(true);
    core.faitTexte();
    page->hex = core.montrer();
    // The note appears only beyond kTextCards cards. A deck of 10 cards shows 3 in its picture
    // with no note.
    if (cards > kTextCards)
        page->clipped = QStringLiteral("The page shows the text and hexadecimal view of the first %1 cards "
                                       "and the picture of the first %2.")
                            .arg(kTextCards)
                            .arg(kPictureCards);
    const QByteArray png = deckPicture(core, deck);
    QFile out(QDir(pagesDir).filePath(pictureName));
    if (!png.isEmpty() && out.open(QIODevice::WriteOnly) && out.write(png) == png.size())
        e.picture = pictureName;
    return e;
}

// ---------------------------------------------------------------------------------------------------------
// The records beside the files.

QString recordReader(const QJsonObject& r) {
    if (r.contains(QStringLiteral("derived_from"))) {
        const int n = int(r.value(QStringLiteral("derived_from")).toArray().size());
        return QStringLiteral("made from %1 file(s) by %2")
            .arg(n)
            .arg(r.value(QStringLiteral("program")).toString());
    }
    const QJsonObject reader = r.value(QStringLiteral("reader")).toObject();
    if (reader.isEmpty()) return {};
    if (reader.value(QStringLiteral("simulated")).toBool()) return QStringLiteral("simulated reader");
    return QStringLiteral("%1:%2").arg(reader.value(QStringLiteral("vendor")).toString(),
                                       reader.value(QStringLiteral("product")).toString());
}

// Three outcomes. No "faults" key gives an empty cell, an empty array gives "none", and otherwise
// the count and the recovered count are shown. Three faults, one recovered, with "end" set to
// "device error", give "3 (1 recovered), ended by a device error".
QString recordFaults(const QJsonObject& r) {
    const QJsonArray faults = r.value(QStringLiteral("faults")).toArray();
    if (faults.isEmpty()) return r.contains(QStringLiteral("faults")) ? QStringLiteral("none") : QString();
    int recovered = 0;
    for (const QJsonValue& f : faults)
        if (f.toObject().value(QStringLiteral("recovered")).toBool()) ++recovered;
    QString s = QStringLiteral("%1 (%2 recovered)").arg(faults.size()).arg(recovered);
    const QString end = r.value(QStringLiteral("end")).toString();
    if (end == QLatin1String("device error")) s += QStringLiteral(", ended by a device error");
    return s;
}

// ---------------------------------------------------------------------------------------------------------
// HTML.

const char* const kStyle =
    R"(body { font-family: sans-serif; margin: 1.5em; color: #222; background: #fdfcf8; }
h1 { font-size: 1.5em; }
h2 { font-size: 1.2em; margin-top: 1.6em; border-bottom: 1px solid #ccc; }
table { border-collapse: collapse; font-size: 0.9em; }
th, td { border: 1px solid #ccc; padding: 0.2em 0.5em; text-align: left; vertical-align: top; }
th { background: #eee8d8; }
td.num { text-align: right; }
.ok { color: #0a6b1f; }
.bad { color: #a4161a; font-weight: bold; }
.warn { color: #8a5a00; }
pre { background: #f4f1e8; border: 1px solid #ddd; padding: 0.5em; overflow-x: auto; max-height: 40em; }
img { border: 1px solid #ccc; max-width: 100%; }
.sha { font-family: monospace; font-size: 0.85em; }
)";

// Only the title is escaped. body and css go in as they are, so body must already be HTML, with
// its texts escaped.
QString page(const QString& title, const QString& css, const QString& body) {
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                          "<title>%1</title>\n<link rel=\"stylesheet\" href=\"%2\">\n</head>\n<body>\n%3"
                          "</body>\n</html>\n")
        .arg(escapeHtml(title), css, body);
}

QString pre(const QString& text) {
    return QStringLiteral("<pre>%1</pre>\n").arg(escapeHtml(text));
}

// The green class goes with "verified" or "in order". Any other verdict of a recognised format
// gets the red class.
QString verdictCell(const Examined& e) {
    if (e.format.isEmpty()) return QStringLiteral("none recognised");
    const bool good = e.verdict == QLatin1String("verified") || e.verdict == QLatin1String("in order");
    return QStringLiteral("%1: <span class=\"%2\">%3</span>")
        .arg(escapeHtml(e.format), good ? QStringLiteral("ok") : QStringLiteral("bad"),
             escapeHtml(e.verdict));
}

// A binary-looking content shows "none" and names the best table in brackets. Ties follow the
// table's name.
QString tableCell(const Examined& e) {
    if (e.looksBinary)
        return QStringLiteral("<span class=\"warn\">none: looks binary</span> (best %1)")
            .arg(escapeHtml(e.table));
    QString s = escapeHtml(e.table);
    if (!e.ties.isEmpty())
        s += QStringLiteral(" <span class=\"warn\">(tie: %1)</span>")
                 .arg(escapeHtml(e.ties.join(QStringLiteral(", "))));
    return s;
}

// The part of a page that only the content decides, kept beside the page (SHA.part) so that a page whose
// files or records changed is written again without examining its content again.
QString contentPart(const Examined& e, const PageBody& b) {
    QString h = QStringLiteral("<h2>Picture</h2>\n");
    if (e.picture.isEmpty())
        h += QStringLiteral("<p>No picture could be made.</p>\n");
    else
        h += QStringLiteral("<p>%1</p>\n<p><img src=\"%2\" alt=\"picture of the %3\"></p>\n")
                 .arg(e.medium == QLatin1String("tape")
                          ? QStringLiteral("%1 frames from the end of the leader on.").arg(kPictureFrames)
                          : QStringLiteral("The first %1 cards.").arg(kPictureCards),
                      e.picture,
                      e.medium == QLatin1String("tape") ? QStringLiteral("tape")
                                                        : QStringLiteral("first cards"));
    if (!b.clipped.isEmpty()) h += QStringLiteral("<p class=\"warn\">%1</p>\n").arg(escapeHtml(b.clipped));
    h += QStringLiteral("<h2>Verify</h2>\n") + pre(b.verify);
    h += QStringLiteral("<h2>Table guessed</h2>\n") + pre(b.guess);
    h += QStringLiteral("<h2>Decoded text</h2>\n") + pre(b.text);
    h += QStringLiteral("<h2>Hexadecimal</h2>\n") + pre(b.hex);
    return h;
}

// Truncates the file first. A write shorter than the bytes fails too, with the file's error string
// in *why.
bool writeFile(const QString& path, const QByteArray& bytes, QString* why) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        *why = f.errorString();
        return false;
    }
    return true;
}

// Unreadable or missing gives an empty array, so a lost .part yields a page without its content
// part.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Union-find over the contents, for the groups.
struct Groups {
    // The parent array must hold each index itself before use; runCatalogue fills it with
    // std::iota.
    QList<int> parent;
    int find(int i) {
        // Path halving: each step points i at its grandparent and moves there, shortening the
        // chain for later finds.
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    }
    // a's root goes under b's root, with no rank. Joining an index already in the set changes
    // nothing.
    void join(int a, int b) { parent[find(a)] = find(b); }
};

bool closeReads(const QString& medium, const QByteArray& a, const QByteArray& b) {
    // For tapes, any unaligned stretch rules the pair out. Each hunk outside the leaders counts
    // its longer side. The allowance is 5% of the longer tape, and at least 2 frames: tapes of
    // 1000 and 1010 frames may differ in 50.
    if (medium == QLatin1String("tape")) {
        const tape::TapeComparison c = tape::compareTapes(a, b);
        if (c.alignment.unaligned > 0) return false;
        qint64 differing = 0;
        for (qsizetype i = 0; i < c.hunks.size(); ++i)
            if (!c.inLeader.value(i)) differing += std::max(c.hunks[i].aLen, c.hunks[i].bLen);
        const qint64 allowed =
            std::max<qint64>(2, qint64(kCloseShare * double(std::max(c.framesA, c.framesB))));
        // A tape with no frames is never close to another.
        return c.framesA > 0 && c.framesB > 0 && differing <= allowed;
    }
    // For decks, every hunk counts, and the allowance is 5% of the larger card count, at least 1.
    // Decks of 40 cards may differ in 2.
    const card::DeckComparison c = card::compareDecks(a, b);
    if (c.alignment.unaligned > 0) return false;
    qint64 differing = 0;
    for (const tvcore::DiffHunk& h : c.alignment.hunks)
        differing += std::max(h.aLen, h.bLen);
    const qint64 allowed = std::max<qint64>(1, qint64(kCloseShare * double(std::max(c.cardsA, c.cardsB))));
    return differing <= allowed;
}

} // namespace

// Escapes the five HTML specials. Valid surrogate pairs are kept, except noncharacters. U+FFFD
// replaces C0 controls other than tab, LF and CR, C1 controls, lone surrogates, U+FDD0 to U+FDEF,
// U+FFFE and U+FFFF. "a<b" becomes "a&lt;b", and U+0007 becomes U+FFFD.
QString escapeHtml(const QString& text) {
    QString out;
    // Room for an eighth more than the text, as most characters pass unchanged.
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        switch (u) {
        case u'&':
            out += QLatin1String("&amp;");
            continue;
        case u'<':
            out += QLatin1String("&lt;");
            continue;
        case u'>':
            out += QLatin1String("&gt;");
            continue;
        case u'"':
            out += QLatin1String("&quot;");
            continue;
        case u'\'':
            out += QLatin1String("&#39;");
            continue;
        default:
            break;
        }
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t full = QChar::surrogateToUcs4(c, text[i + 1]);
            // A code point whose low 16 bits are FFFE or FFFF is a noncharacter in any plane, as
            // with U+1FFFE or U+10FFFF.
            if ((full & 0xFFFE) == 0xFFFE)
                out += QChar(0xFFFD);
            else
                out += text.mid(i, 2);
            // The low surrogate has been handled with its pair, so it is skipped.
            ++i;
            continue;
        }
        const bool control = (u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || (u >= 0x7F && u < 0xA0);
        if (control || c.isSurrogate() || (u >= 0xFDD0 && u <= 0xFDEF) || u == 0xFFFE || u == 0xFFFF)
            out += QChar(0xFFFD);
        else
            out += c;
    }
    return out;
}

// A word of ASCII letters, digits and -_./+=:,@% passes as it is. Any other word, even an empty
// one, is put in single quotes, with each quote inside written as '\''. "my tape.srt" becomes 'my
// tape.srt', "it's" becomes 'it'\''s', and an empty word becomes ''.
QString shellQuote(const QString& word) {
    static const QString safe = QStringLiteral("-_./+=:,@%");
    // plain starts false for an empty word, so an empty argument still appears as '' in the
    // command.
    bool plain = !word.isEmpty();
    for (const QChar c : word)
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && !safe.contains(c)) plain = false;
    if (plain) return word;
    QString quoted = word;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Six steps in order. Walk the files, read the old state, hash each file and examine new contents
// in a thread pool, group the reads, write the pages, then write the index, groups, style and
// state. Step 4 needs every content's Examined, and step 5 needs the group numbers.
int runCatalogue(const char* program, const QStringList& args) {
    tvcli::Options p({
        {QStringLiteral("output"), 'o', QStringLiteral("SITE"),
         QStringLiteral("the folder the site is written into (made when missing)"),
         QStringLiteral("none: required")},
    });
    // When parseCommand answers false, status holds the exit code it chose, and that code is
    // returned as it is.
    int status = tvcli::ExitOk;
    if (!tvcli::parseCommand(
            p, program, QStringLiteral("catalogue"), args, QStringLiteral("catalogue DIR... -o SITE"),
            QStringLiteral(
                "Walks the folders and writes a static web site of every tape capture and card deck found\n"
                "(plain HTML and CSS, read from the file system with no server and no script): an index "
                "with\n"
                "each file's medium, size, table guessed (and ties), format and its verdict, label, reader,\n"
                "date and faults from its record (FILE.json); the reads of one medium grouped (identical by\n"
                "SHA-256, close by compare) with the merge command that would join three or more; one page\n"
                "per content with its picture, decoded text, hexadecimal view, verify report and records.\n"
                "Tapes: .srt and capture text (.txt), raw images .ptp .raw .bin .img. Decks: .brt, .cbn and\n"
                "decks kept as text (.txt). Every other file is listed as not catalogued, with the reason.\n"
                "Run again into the same SITE, only the contents not seen before are examined (keyed by\n"
                "their SHA-256; the state is kept in SITE/catalogue-state.json) and the summary says how\n"
                "many. Exit status 0, or 2 when a file was not catalogued (the site lists it all the same)."),
            &status))
        return status;
    const QString site = p.value(QStringLiteral("output"));
    const QStringList dirs = p.positional();
    if (site.isEmpty() || dirs.isEmpty()) {
        tvcli::printError(program, QString(),
                          QStringLiteral("catalogue needs one folder or more and -o SITE"));
        return tvcli::ExitUsage;
    }
    // Each folder is checked before anything is made, so a wrong argument leaves no site behind.
    for (const QString& d : dirs)
        if (!QFileInfo(d).isDir()) {
            tvcli::printError(program, d, QStringLiteral("not a folder"));
            return tvcli::ExitInput;
        }
    // mkpath also makes the site folder itself when it is missing.
    const QString pagesDir = QDir(site).filePath(QLatin1String(kPagesFolder));
    if (!QDir().mkpath(pagesDir)) {
        tvcli::printError(program, site, QStringLiteral("the site's folder cannot be made"));
        return tvcli::ExitOutput;
    }
    // Taken after the folder exists, so the canonical path is known. It lets the walk skip the
    // site's own files when the site lies inside a walked folder. An empty path disables the skip.
    const QString siteAbs = QDir(site).canonicalPath();

    // The tables the guesses rank: both media's shipped ones.
    Tables tables;
    // Each setupMain replaces what Bundle::main() answers. The card tables and the card text table
    // are therefore taken before the tape bundle is set up.
    tvcore::Bundle::setupMain(QStringLiteral("zazozid"), QStringLiteral("Localisable"));
    tables.cards = shippedTables(tvcore::Bundle::main().resourceFolder());
    const QString cardTextTable =
        QDir(tvcore::Bundle::main().resourceFolder()).filePath(QStringLiteral("IBM029.code"));
    tvcore::Bundle::setupMain(QStringLiteral("tarvel"), QStringLiteral("Localisable"));
    tables.tape = shippedTables(tvcore::Bundle::main().resourceFolder());
    // A table whose load fails is simply not preloaded. examine then loads it from its file when
    // it is the best table.
    for (const QString& file : tables.tape)
        if (tape::ConsoleCore core; core.faitTable(file)) tables.tapeConsoles.insert(file, core);

    // 1. The files, in a stable order.
    QList<Found> found;
    for (const QString& dir : dirs) {
        // Regular files only, hidden and system ones included, through every subfolder.
        QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext())
            paths << it.next();
        // Sorted within each folder; the folders keep the order given. This makes the file order,
        // and so the group numbers, stable from run to run.
        std::sort(paths.begin(), paths.end());
        // The set of walked paths, used to tell a record from a lone JSON file.
        const QSet<QString> present(paths.begin(), paths.end());
        for (const QString& path : paths) {
            const QString canonical = QFileInfo(path).canonicalFilePath();
            // The path gets a '/' before the test, so a sibling folder whose name starts like the
            // site's is not skipped.
            if (!siteAbs.isEmpty() && canonical.startsWith(siteAbs + QLatin1Char('/'))) continue;
            // A record is shown with its capture, not as a file of its own.
            if (suffixOf(path) == QLatin1String("json") && path.endsWith(QLatin1String(".json")) &&
                present.contains(path.chopped(5)))
                continue;
            Found f;
            f.path = path;
            f.shown = path;
            f.form = formOf(path);
            if (f.form.isEmpty())
                f.why = QStringLiteral("not a capture or deck by its name (tapes: .srt .txt .ptp .raw .bin "
                                       ".img; decks: .brt .cbn .txt)");
            found << f;
        }
    }

    // 2. The state of the last run.
    QJsonObject oldState;
    {
        // A state that is missing, unreadable or not a JSON object, or that has another version,
        // leaves oldState empty. Then every content is examined.
        QFile f(QDir(site).filePath(QLatin1String(kStateFile)));
        if (f.open(QIODevice::ReadOnly)) {
            const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
            if (o.value(QStringLiteral("version")).toInt() == kStateVersion) oldState = o;
        }
    }
    // contents are keyed by SHA-256 and pairs by "SHA SHA". pages maps each SHA-256 to the key of
    // its page.
    const QJsonObject oldContents = oldState.value(QStringLiteral("contents")).toObject();
    const QJsonObject oldPairs = oldState.value(QStringLiteral("pairs")).toObject();
    const QJsonObject oldPages = oldState.value(QStringLiteral("pages")).toObject();

    // 3. Each file read, its digest and its record; each content not seen before examined and drawn.
    QHash<QString, Examined> contents;  // by SHA-256
    // Only the first file's form is kept for a content. Identical bytes under a ".txt" and a
    // ".srt" name are examined once, in the first file's form.
    QHash<QString, QByteArray> formsOf; // a content's form, for reading it again
    // Guards contents and bodies, which the pool's tasks fill at the same time.
    QMutex mutex;
    std::atomic<int> redone{0};
    QHash<QString, QString> bodies; // the content's part of the page, for the contents examined this run
    QHash<QString, QString> pathOf; // one file of each content
    // Files are read serially here only for their digests and records. A content examined this run
    // is read again by its pool task.
    for (Found& f : found) {
        if (!f.why.isEmpty()) continue;
        QByteArray bytes;
        QString why;
        if (!tvcli::readInput(f.path, &bytes, &why)) {
            f.why = why;
            continue;
        }
        f.sha = tvcore::sha256Of(bytes);
        const QString recordPath = tvcore::provenancePath(f.path);
        if (QFileInfo::exists(recordPath)) {
            QFile r(recordPath);
            if (r.open(QIODevice::ReadOnly)) {
                // At most 1 MiB of a record is read. A larger record is cut off, fails to parse,
                // and is shown as not JSON.
                f.recordBytes = r.read(1 << 20);
                QJsonParseError err;
                const QJsonDocument doc = QJsonDocument::fromJson(f.recordBytes, &err);
                if (doc.isObject())
                    f.record = doc.object();
                else
                    f.recordWhy = QStringLiteral("the record is not JSON: %1").arg(err.errorString());
            } else {
                f.recordWhy = r.errorString();
            }
        }
        // The first file of each content in walk order stands for it, both for examination and for
        // the groups' reads.
        if (!pathOf.contains(f.sha)) {
            pathOf.insert(f.sha, f.path);
            formsOf.insert(f.sha, f.form.toLatin1());
        }
    }
    QThreadPool pool;
    // At least one thread, even where idealThreadCount answers less.
    pool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    for (auto it = pathOf.cbegin(); it != pathOf.cend(); ++it) {
        const QString sha = it.key();
        const QString path = it.value();
        const QString form = QString::fromLatin1(formsOf.value(sha));
        const QJsonObject old = oldContents.value(sha).toObject();
        const Examined before = fromJson(old);
        // True when no picture was recorded, so a content drawn without a picture is not redone
        // for lack of one.
        const bool pictureThere =
            before.picture.isEmpty() || QFileInfo::exists(QDir(pagesDir).filePath(before.picture));
        // The old record is reused when it exists, its form is unchanged, its picture is still
        // there and, for a medium, its .part is still there. A refused content has no .part and is
        // reused as it stands.
        if (!old.isEmpty() && pictureThere && old.value(QStringLiteral("form")).toString() == form &&
            (before.medium.isEmpty() ||
             QFileInfo::exists(QDir(pagesDir).filePath(sha + QStringLiteral(".part"))))) {
            const QMutexLocker lock(&mutex); // the pool's threads insert theirs meanwhile
            contents.insert(sha, before);
            continue;
        }
        // sha, path and form are captured by value. Everything else is shared by reference, which
        // stays valid because waitForDone comes before any of it goes out of scope. examine only
        // reads tables, through constFind, and copies the preloaded console.
        pool.start([&, sha, path, form] {
            QByteArray bytes;
            QString why;
            Examined e;
            PageBody body;
            Medium m;
            // The bytes are read again and must hash as before. A file that changed since step 3
            // is refused with "changed while it was catalogued".
            if (!tvcli::readInput(path, &bytes, &why) || tvcore::sha256Of(bytes) != sha) {
                e.why = why.isEmpty() ? QStringLiteral("changed while it was catalogued") : why;
            } else if (!readMedium(bytes, form, cardTextTable, &m, &why)) {
                e.why = why;
            } else {
                e = examine(m, tables, sha + QStringLiteral(".png"), pagesDir, &body);
            }
            // Refused contents count too; the summary reports every content examined this run.
            ++redone;
            const QString part = contentPart(e, body);
            QString partWhy;
            // A .part is written only for a medium. A write failure is not reported, but the next
            // run finds no .part and examines the content again.
            if (!e.medium.isEmpty())
                writeFile(QDir(pagesDir).filePath(sha + QStringLiteral(".part")), part.toUtf8(), &partWhy);
            const QMutexLocker lock(&mutex);
            contents.insert(sha, e);
            bodies.insert(sha, part);
        });
    }
    pool.waitForDone();

    // A content that is no medium makes each of its files not catalogued.
    for (Found& f : found)
        if (f.why.isEmpty() && contents.value(f.sha).medium.isEmpty()) f.why = contents.value(f.sha).why;

    // 4. Groups: identical contents share a page; close reads are found by compare among the reads of
    // about the same length and frame counts.
    QStringList shas;
    // Only media take part in the grouping.
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        if (!it.value().medium.isEmpty()) shas << it.key();
    // Media first, then length (a tape's body, a deck's card count), then SHA-256. Close
    // candidates become neighbours, and the scan below can stop as soon as the lengths grow too
    // far apart.
    std::sort(shas.begin(), shas.end(), [&](const QString& a, const QString& b) {
        const Examined& x = contents[a];
        const Examined& y = contents[b];
        if (x.medium != y.medium) return x.medium < y.medium;
        const qint64 lx = x.medium == QLatin1String("tape") ? x.body : x.count;
        const qint64 ly = y.medium == QLatin1String("tape") ? y.body : y.count;
        return lx != ly ? lx < ly : a < b;
    });
    Groups groups;
    groups.parent.resize(shas.size());
    // Each index starts as its own root.
    std::iota(groups.parent.begin(), groups.parent.end(), 0);
    QJsonObject pairs;
    QHash<QString, QByteArray> loaded;
    // Reads and parses a content on first use and keeps its data for later compares. A failed read
    // keeps empty data, so the file is not read again.
    auto dataOf = [&](const QString& sha) -> QByteArray {
        auto it = loaded.find(sha);
        if (it != loaded.end()) return it.value();
        QByteArray bytes;
        QString why;
        Medium m;
        if (tvcli::readInput(pathOf.value(sha), &bytes, &why))
            readMedium(bytes, QString::fromLatin1(formsOf.value(sha)), cardTextTable, &m, &why);
        return loaded.insert(sha, m.data).value();
    };
    for (qsizetype i = 0; i < shas.size(); ++i) {
        const Examined& a = contents[shas[i]];
        const bool tapeA = a.medium == QLatin1String("tape");
        const qint64 la = tapeA ? a.body : a.count;
        int compared = 0;
        // At most kMaxComparesEach fresh compares per read. Verdicts taken from the old state do
        // not count towards the limit.
        for (qsizetype j = i + 1; j < shas.size() && compared < kMaxComparesEach; ++j) {
            const Examined& b = contents[shas[j]];
            // The sort puts every content of one medium together, so the first of another medium
            // ends the candidates.
            if (b.medium != a.medium) break;
            const qint64 lb = tapeA ? b.body : b.count;
            // lb is at least la in sorted order, so the allowance comes from the longer read. With
            // lb of 1000 it is 50, and a read shorter by more than 50 ends the scan.
            const qint64 allowed = std::max<qint64>(tapeA ? 2 : 1, qint64(kCloseShare * double(lb)));
            if (lb - la > allowed) break;
            // With two full histograms, a pair whose counts differ by more than twice the
            // allowance cannot be close, and it is skipped without a compare. The sum stops as
            // soon as it passes that bound.
            if (tapeA && a.histogram.size() == 1024 && b.histogram.size() == 1024) {
                // Each frame changed, dropped or added moves the counts by at most two.
                const auto* ha = reinterpret_cast<const quint32*>(a.histogram.constData());
                const auto* hb = reinterpret_cast<const quint32*>(b.histogram.constData());
                qint64 distance = 0;
                for (int v = 0; v < 256 && distance <= 2 * allowed; ++v)
                    distance += std::abs(qint64(ha[v]) - qint64(hb[v]));
                if (distance > 2 * allowed) continue;
            }
            // The key names the lower SHA-256 in sort order first, so a pair keeps its key as long
            // as the sort keeps its order.
            const QString key = shas[i] + QLatin1Char(' ') + shas[j];
            bool close = false;
            // A verdict from the last run is reused without comparing again.
            if (oldPairs.contains(key)) {
                close = oldPairs.value(key).toBool();
            } else {
                ++compared;
                close = closeReads(a.medium, dataOf(shas[i]), dataOf(shas[j]));
            }
            // Only the pairs looked at this run are kept, so verdicts of contents no longer
            // present drop out of the state.
            pairs[key] = close;
            // Joins are transitive: A close to B and B close to C make one group, even when A and
            // C are not close.
            if (close) groups.join(int(i), int(j));
        }
    }
    // The groups of more than one file, numbered in the order of their first file.
    QHash<QString, int> indexOfSha;
    for (qsizetype i = 0; i < shas.size(); ++i)
        indexOfSha.insert(shas[i], int(i));
    QHash<int, QList<int>> filesOfRoot; // indices into found
    QList<int> rootOrder;
    for (qsizetype k = 0; k < found.size(); ++k) {
        if (!found[k].why.isEmpty()) continue;
        // Every file of one content maps to the same index and root, so two identical files make a
        // group of two.
        const int root = groups.find(indexOfSha.value(found[k].sha));
        // Roots are listed in the order of their first file in the walk.
        if (!filesOfRoot.contains(root)) rootOrder << root;
        filesOfRoot[root] << int(k);
    }
    QHash<int, int> groupNumber; // root -> number from 1, for groups of two files or more
    for (int root : rootOrder)
        if (filesOfRoot[root].size() > 1) groupNumber.insert(root, int(groupNumber.size()) + 1);
    // 0 for a content whose group has only one file.
    auto groupOf = [&](const QString& sha) {
        return groupNumber.value(groups.find(indexOfSha.value(sha)), 0);
    };

    // 5. The pages: a content's page is written again when it was examined now, or when the files and
    // records that show on it changed.
    QString why;
    QJsonObject pages;
    int pagesWritten = 0;
    QHash<QString, QList<int>> filesOfSha;
    for (qsizetype k = 0; k < found.size(); ++k)
        if (found[k].why.isEmpty()) filesOfSha[found[k].sha] << int(k);
    for (auto it = filesOfSha.cbegin(); it != filesOfSha.cend(); ++it) {
        const QString& sha = it.key();
        const Examined& e = contents[sha];
        const int group = groupOf(sha);
        // The key covers the content, its group number, and each file's shown path and raw record.
        // Renaming a file, editing a record or moving into another group changes it, and the page
        // is written again.
        QByteArray keyBytes = sha.toLatin1() + ' ' + QByteArray::number(group);
        for (int k : it.value())
            keyBytes += '\n' + found[k].shown.toUtf8() + '\n' + found[k].recordBytes;
        const QString key = tvcore::sha256Of(keyBytes);
        pages[sha] = key;
        // A content not examined this run whose key is unchanged keeps the page it has.
        if (!bodies.contains(sha) && oldPages.value(sha).toString() == key) continue;
        // Its files or records changed, not its content: the part the content decides is kept.
        const QString part =
            bodies.contains(sha)
                ? bodies.value(sha)
                : QString::fromUtf8(readAll(QDir(pagesDir).filePath(sha + QStringLiteral(".part"))));
        const Found& first = found[it.value().first()];
        // The label a record gives (the operator's name for the medium) before the one the medium carries.
        QString label;
        // The first record in walk order that names a label wins. The medium's own label is used
        // only when no record names one.
        for (int k : it.value())
            if (label.isEmpty()) label = found[k].record.value(QStringLiteral("label")).toString();
        if (label.isEmpty()) label = e.label;
        QString h;
        h += QStringLiteral(
            "<p><a href=\"../index.html\">Index</a> &middot; <a href=\"../groups.html\">Groups</a>"
            "</p>\n");
        // Headed by the label, or by the first file's path when there is none.
        h += QStringLiteral("<h1>%1</h1>\n").arg(escapeHtml(label.isEmpty() ? first.shown : label));
        h += QStringLiteral("<p>SHA-256 <span class=\"sha\">%1</span></p>\n").arg(sha);
        // The first arg fills %1 and %2, the count then fills %3, and the last arg fills %4 and
        // %5.
        h += QStringLiteral("<table>\n<tr><th>Medium</th><td>%1</td></tr>\n"
                            "<tr><th>%2</th><td class=\"num\">%3</td></tr>\n"
                            "<tr><th>Table guessed</th><td>%4</td></tr>\n"
                            "<tr><th>Format</th><td>%5</td></tr>\n</table>\n")
                 .arg(escapeHtml(e.medium),
                      e.medium == QLatin1String("tape") ? QStringLiteral("Frames") : QStringLiteral("Cards"))
                 .arg(e.count)
                 .arg(tableCell(e), verdictCell(e));
        if (group > 0)
            h += QStringLiteral(
                     "<p>Read of the same medium as the other files of <a href=\"../groups.html#g%1\">"
                     "group %1</a>.</p>\n")
                     .arg(group);
        h += QStringLiteral("<h2>Files with this content</h2>\n");
        for (int k : it.value()) {
            const Found& f = found[k];
            h += QStringLiteral("<h3>%1</h3>\n").arg(escapeHtml(f.shown));
            if (!f.recordWhy.isEmpty())
                h += QStringLiteral("<p class=\"bad\">%1</p>\n").arg(escapeHtml(f.recordWhy));
            else if (f.record.isEmpty())
                h += QStringLiteral("<p>No record beside it.</p>\n");
            else
                h += pre(QString::fromUtf8(QJsonDocument(f.record).toJson(QJsonDocument::Indented)));
            // Shown only when the record names a SHA-256 and it differs from the file's digest.
            if (f.record.contains(QStringLiteral("sha256")) &&
                f.record.value(QStringLiteral("sha256")).toString() != f.sha)
                h += QStringLiteral("<p class=\"bad\">The record names other bytes (SHA-256 %1): the file "
                                    "changed after its record was written.</p>\n")
                         .arg(escapeHtml(f.record.value(QStringLiteral("sha256")).toString()));
        }
        h += part;
        // A page that cannot be written stops the run before the state is written. The next run
        // therefore still finds the old state and writes this page again.
        if (!writeFile(
                QDir(pagesDir).filePath(sha + QStringLiteral(".html")),
                page(label.isEmpty() ? first.shown : label, QStringLiteral("../style.css"), h).toUtf8(),
                &why)) {
            tvcli::printError(program, QDir(pagesDir).filePath(sha + QStringLiteral(".html")), why);
            return tvcli::ExitOutput;
        }
        ++pagesWritten;
    }

    // 6. The index, the groups, the style and the state.
    int refused = 0;
    QString rows;
    QString refusedRows;
    // Walk order. Each refused file gets a row in the second table and a line on the error output.
    for (const Found& f : found) {
        if (!f.why.isEmpty()) {
            ++refused;
            refusedRows += QStringLiteral("<tr><td>%1</td><td>%2</td></tr>\n")
                               .arg(escapeHtml(f.shown), escapeHtml(f.why));
            tvcli::printError(program, f.shown, QStringLiteral("not catalogued: %1").arg(f.why));
            continue;
        }
        const Examined& e = contents[f.sha];
        const int group = groupOf(f.sha);
        QString label = f.record.value(QStringLiteral("label")).toString();
        if (label.isEmpty()) label = e.label;
        // The first arg fills %1 to %3, the count fills %4, and the next fills %5 to %9. The
        // faults and group cells follow in their own string.
        rows += QStringLiteral("<tr><td><a href=\"p/%1.html\">%2</a></td><td>%3</td><td class=\"num\">%4</td>"
                               "<td>%5</td><td>%6</td><td>%7</td><td>%8</td><td>%9</td>")
                    .arg(f.sha, escapeHtml(f.shown), escapeHtml(e.medium))
                    .arg(e.count)
                    .arg(tableCell(e), verdictCell(e), escapeHtml(label), escapeHtml(recordReader(f.record)),
                         escapeHtml(f.record.value(QStringLiteral("created")).toString()));
        rows +=
            QStringLiteral("<td>%1</td><td>%2</td></tr>\n")
                .arg(escapeHtml(recordFaults(f.record)),
                     group > 0 ? QStringLiteral("<a href=\"groups.html#g%1\">%1</a>").arg(group) : QString());
    }
    QString index;
    // Files catalogued are the files walked less those refused; skipped records and the site's own
    // files are not counted.
    index += QStringLiteral("<h1>Catalogue</h1>\n<p>%1 file(s) catalogued, %2 not catalogued; %3 group(s) of "
                            "reads. <a href=\"groups.html\">Groups</a></p>\n")
                 .arg(found.size() - refused)
                 .arg(refused)
                 .arg(groupNumber.size());
    index += QStringLiteral("<table>\n<tr><th>File</th><th>Medium</th><th>Frames or cards</th><th>Table "
                            "guessed</th><th>Format and verdict</th><th>Label</th><th>Reader</th><th>Date"
                            "</th><th>Faults</th><th>Group</th></tr>\n") +
             rows + QStringLiteral("</table>\n");
    if (refused > 0)
        index +=
            QStringLiteral("<h2 id=\"refused\">Not catalogued</h2>\n<table>\n<tr><th>File</th><th>Why</th>"
                           "</tr>\n") +
            refusedRows + QStringLiteral("</table>\n");
    // kCloseShare * 100 prints as 5.
    QString groupsHtml =
        QStringLiteral("<p><a href=\"index.html\">Index</a></p>\n<h1>Groups of reads</h1>\n"
                       "<p>Files of one group hold the same bytes (same SHA-256) or reads that "
                       "compare finds close: at most %1 % of their frames or cards differ.</p>\n")
            .arg(kCloseShare * 100);
    // Only numbered groups, in the order of their first file.
    for (int root : rootOrder) {
        const int number = groupNumber.value(root, 0);
        if (number == 0) continue;
        const QList<int>& files = filesOfRoot[root];
        groupsHtml += QStringLiteral("<h2 id=\"g%1\">Group %1</h2>\n<ul>\n").arg(number);
        QStringList distinct;
        QStringList distinctShas;
        for (int k : files) {
            const Found& f = found[k];
            groupsHtml +=
                QStringLiteral("<li><a href=\"p/%1.html\">%2</a> <span class=\"sha\">%3</span></li>\n")
                    .arg(f.sha, escapeHtml(f.shown), f.sha.left(16));
            // Each distinct content adds the shell-quoted path of its first file in this group.
            if (!distinctShas.contains(f.sha)) {
                distinctShas << f.sha;
                distinct << shellQuote(f.path);
            }
        }
        groupsHtml += QStringLiteral("</ul>\n");
        // Three or more distinct reads get the merge command for their medium, with an output name
        // of merged.raw or merged.brt.
        if (distinct.size() >= 3) {
            const bool tapeGroup = contents[distinctShas.first()].medium == QLatin1String("tape");
            const QString companion =
                tapeGroup ? QStringLiteral("tarvel-cli") : QStringLiteral("zazozid-cli");
            groupsHtml +=
                QStringLiteral("<p>The %1 different reads would be joined by:</p>\n").arg(distinct.size()) +
                pre(QStringLiteral("%1 merge %2 -o %3")
                        .arg(companion, distinct.join(QLatin1Char(' ')),
                             tapeGroup ? QStringLiteral("merged.raw") : QStringLiteral("merged.brt")));
        } else if (distinct.size() == 1) {
            groupsHtml += QStringLiteral("<p>Identical copies: every file holds the same bytes.</p>\n");
        } else {
            groupsHtml += QStringLiteral("<p>%1 different reads: a merge needs three or more.</p>\n")
                              .arg(distinct.size());
        }
    }
    // Refused contents are kept too, with their form. A later run reuses the refusal unless the
    // bytes or the form change.
    const QJsonObject stateContents = [&] {
        QJsonObject o;
        for (auto it = contents.cbegin(); it != contents.cend(); ++it) {
            QJsonObject c = toJson(it.value());
            c[QStringLiteral("form")] = QString::fromLatin1(formsOf.value(it.key()));
            o[it.key()] = c;
        }
        return o;
    }();
    QJsonObject state;
    state[QStringLiteral("version")] = kStateVersion;
    state[QStringLiteral("contents")] = stateContents;
    state[QStringLiteral("pairs")] = pairs;
    state[QStringLiteral("pages")] = pages;
    // Style, index, groups, then the state, each written atomically. The first failure stops the
    // rest and gives ExitOutput, so the state is written only after the other three.
    const QDir out(site);
    if (!tvcore::writeFileAtomically(out.filePath(QStringLiteral("style.css")), QByteArray(kStyle), &why) ||
        !tvcore::writeFileAtomically(
            out.filePath(QStringLiteral("index.html")),
            page(QStringLiteral("Catalogue"), QStringLiteral("style.css"), index).toUtf8(), &why) ||
        !tvcore::writeFileAtomically(
            out.filePath(QStringLiteral("groups.html")),
            page(QStringLiteral("Groups of reads"), QStringLiteral("style.css"), groupsHtml).toUtf8(),
            &why) ||
        !tvcore::writeFileAtomically(out.filePath(QLatin1String(kStateFile)),
                                     QJsonDocument(state).toJson(QJsonDocument::Compact), &why)) {
        tvcli::printError(program, site, why);
        return tvcli::ExitOutput;
    }
    // Counts files catalogued, distinct media (shas), contents examined this run, pages written,
    // files refused and groups.
    tvcli::printLine(QStringLiteral("catalogued %1 file(s) (%2 different content(s)) into %3; examined %4 "
                                    "content(s) this run, %5 page(s) written; %6 not catalogued; %7 group(s)")
                         .arg(found.size() - refused)
                         .arg(shas.size())
                         .arg(site)
                         .arg(redone.load())
                         .arg(pagesWritten)
                         .arg(refused)
                         .arg(groupNumber.size()));
    // A run with any file not catalogued still writes the whole site, but its exit status is
    // ExitInput.
    return refused > 0 ? tvcli::ExitInput : tvcli::ExitOk;
}

} // namespace catalogue
