/*
 * Converts cards, fixed arrays of column patterns, to and from raw bytes and two text forms, and
 * reads card code tables. A table file is a property list dictionary of strings: the "affiche" key
 * gives the display name and every other key, a comma-separated list of rows, pairs with its text.
 * buildTestDeck turns those entries into cards of patterns sorted by their text. appendCaptureCard
 * writes the capture text that parseCapture reads back into words. captureProblem finds the first
 * byte that no capture may hold, and captureProblemAt words it.
 */
#include "card_code.h"

#include "atomic_file.h"

#include "plist.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

namespace card {

// Copies kCardBytes bytes with no bounds check; the caller must supply that many readable bytes.
Card cardFromBytes(const char* bytes) {
    Card c;
    std::memcpy(c.data(), bytes, kCardBytes);
    return c;
}

// Copies only what lies between offset and the end of bytes, leaving the rest of the card zero.
// With 10 bytes left, those 10 are copied; with offset at or past the end, the card is blank.
Card cardFromBytes(const QByteArray& bytes, qsizetype offset) {
    Card c{};
    const qsizetype avail = std::clamp<qsizetype>(bytes.size() - offset, 0, kCardBytes);
    if (avail > 0) std::memcpy(c.data(), bytes.constData() + offset, size_t(avail));
    return c;
}

// The card's bytes in the order they lie in memory, kCardBytes of them.
QByteArray cardToBytes(const Card& c) {
    return QByteArray(reinterpret_cast<const char*>(c.data()), kCardBytes);
}

// Sums one bit per listed row: rows up to 9 use their own bit number, rows above 9 one less. For
// "12,0,1", row 12 gives bit 11 and rows 0 and 1 give bits 0 and 1, so the sum is 2048 + 1 + 2 =
// 2051. The bits are added, not or-ed, so "1,1" gives 2 + 2 = 4, which is bit 2.
quint64 patternValue(const QString& key) {
    quint64 sum = 0;
    // Split keeps empty parts: "" is one empty component (row 0), "12," counts row 0 once more.
    const QStringList parts = key.split(QLatin1Char(','));
    for (const QString& part : parts) {
        const qint64 r = plist::intValue(part);
        const qint64 bit = r <= 9 ? r : r - 1;
        // The shift is brought into 0-31 even for a negative bit, so the shift itself is always
        // defined.
        const int shift = int(((bit % 32) + 32) % 32);
        sum += quint64(1) << shift;
    }
    return sum;
}

// Accepts only a dictionary with at least kMinTableKeys keys, "affiche" among them, whose values
// are all strings. "affiche" becomes the display name and every other key an entry, in the order
// dict->items() gives. reason is set only on refusal and only when non-null; out is written only
// on success, so a refused table leaves it as it was.
bool parseTableData(const QByteArray& bytes, TableFile* out, QString* reason) {
    auto refuse = [reason](const QString& why) {
        if (reason) *reason = why;
        return false;
    };
    const plist::ParseResult parsed = plist::parse(bytes);
    if (!parsed.ok) {
        // A parse error with a line number gets its line and column in the message; one without
        // gets the message alone.
        if (parsed.error.line > 0)
            return refuse(QStringLiteral("not a property list: line %1, column %2: %3")
                              .arg(parsed.error.line)
                              .arg(parsed.error.column)
                              .arg(parsed.error.message));
        return refuse(QStringLiteral("not a property list: %1").arg(parsed.error.message));
    }
    const plist::PlistDict* dict = plist::asDict(parsed.value);
    if (!dict) return refuse(QStringLiteral("not a dictionary of row lists and texts"));
    if (dict->size() < kMinTableKeys)
        return refuse(
            QStringLiteral("holds %1 keys; a card code table needs at least %2, \"affiche\" included")
                .arg(dict->size())
                .arg(kMinTableKeys));
    if (!dict->contains(QStringLiteral("affiche")))
        return refuse(QStringLiteral("has no \"affiche\" key (the table's display name)"));

    TableFile t;
    for (const auto& [key, value] : dict->items()) {
        if (value.typeId() != QMetaType::QString)
            return refuse(QStringLiteral("the value of key \"%1\" is not a string").arg(key));
        if (key == QLatin1String("affiche"))
            t.displayName = value.toString();
        else
            t.entries.append({key, value.toString()});
    }
    if (out) *out = std::move(t);
    return true;
}

// Reports a missing file, a folder, or the problem inputFileProblem finds with a limit of 1 << 20
// = 1,048,576 bytes, before trying to read. A file that opens but fails while being read is
// refused like one that does not open, with the file's error text.
bool readTableFile(const QString& path, TableFile* out, QString* reason) {
    const QFileInfo info(path);
    QString why;
    if (!info.exists())
        why = QStringLiteral("no such file");
    else if (info.isDir())
        why = QStringLiteral("is a folder, not a card code table");
    else
        // A card table is a few kilobytes; a file far larger is not one (and /dev/zero would never end).
        why = tvcore::inputFileProblem(path, 1 << 20);
    if (why.isEmpty()) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            // The error is checked after readAll, so a read that stopped part way is not parsed.
            if (file.error() == QFile::NoError) return parseTableData(bytes, out, reason);
        }
        why = QStringLiteral("cannot be read: %1").arg(file.errorString());
    }
    if (reason) *reason = why;
    return false;
}

// Fewer than 10 entries give an empty deck with no cards. Entries are sorted by their text,
// case-sensitive; stable_sort keeps equal texts in table order. The i-th sorted entry's pattern
// becomes word i across the deck, and words past the last entry stay zero. For n up to kColumns
// entries, the deck is one card.
TestDeck buildTestDeck(const QList<QPair<QString, QString>>& entries) {
    TestDeck deck;
    const qsizetype n = entries.size();
    if (n < 10) return deck;
    deck.cards = int(n / kColumns + (n == kColumns ? 0 : 1));
    deck.bytes = QByteArray(qsizetype(deck.cards) * kCardBytes, '\0');

    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&entries](qsizetype a, qsizetype b) {
        return QString::compare(entries[a].second, entries[b].second, Qt::CaseSensitive) < 0;
    });
    auto* words = reinterpret_cast<quint16*>(deck.bytes.data());
    for (qsizetype i = 0; i < n; ++i) {
        const QString& key = entries[order[size_t(i)]].first;
        // An empty key gives a blank column here, not the row 0 that patternValue would give it.
        words[i] = key.isEmpty() ? 0 : quint16(patternValue(key) & 0xFFFF);
    }
    return deck;
}

namespace {
constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";
} // namespace

// Writes each column as three uppercase hex digits and a space, with one more space after every
// fourth column and a line feed in place of it after every sixteenth, then one empty line. The
// fixed size is 5 lines of 68 characters plus 1; it fits only a card of five 16-column lines, and
// the assertion checks that the writing pointer ends exactly there.
void appendHexCard(QString& out, const Card& c) {
    // 16 patterns of 4 characters, 3 group spaces and the line feed per line; an empty line after.
    const qsizetype start = out.size();
    out.resize(start + qsizetype(5 * 68 + 1));
    QChar* p = out.data() + start;
    for (int i = 0; i < kColumns; ++i) {
        // The three digits show bits 0-11 of the masked pattern.
        const unsigned v = c[size_t(i)] & kPatternMask;
        *p++ = QLatin1Char(kUpperHex[(v >> 8) & 0xF]);
        *p++ = QLatin1Char(kUpperHex[(v >> 4) & 0xF]);
        *p++ = QLatin1Char(kUpperHex[v & 0xF]);
        *p++ = QLatin1Char(' ');
        if ((i + 1) % 16 == 0)
            *p++ = QLatin1Char('\n');
        else if ((i + 1) % 4 == 0)
            *p++ = QLatin1Char(' ');
    }
    *p++ = QLatin1Char('\n');
    Q_ASSERT(p == out.data() + out.size());
}

// Writes each column as three lowercase hex digits followed by a comma, or by a line feed after
// every 20th column. The cards follow each other with no blank line between them.
void appendCaptureCard(QByteArray& out, const Card& c) {
    const qsizetype start = out.size();
    out.resize(start + qsizetype(4 * kColumns));
    char* p = out.data() + start;
    for (int i = 0; i < kColumns; ++i) {
        const unsigned v = c[size_t(i)] & kPatternMask;
        *p++ = kLowerHex[(v >> 8) & 0xF];
        *p++ = kLowerHex[(v >> 4) & 0xF];
        *p++ = kLowerHex[v & 0xF];
        *p++ = (i + 1) % 20 == 0 ? '\n' : ',';
    }
}

// Reads words of hex digits. Any other byte ends a word, so two commas in a row give a 0 word, a
// blank column. In "a,,\n" the words are 10 and 0, and the line feed adds nothing. Input that ends
// in digits still gives its last word. wholeCardBytes ends as the offset just past the separator
// of the last word that completed a card, or 0 when no card was completed.
QByteArray parseCapture(const QByteArray& bytes, qsizetype* wholeCardBytes) {
    QByteArray words;
    // At most one word per byte; a well-formed capture gives one word per four bytes.
    words.reserve(bytes.size() / 2 + 2);
    const char* const begin = bytes.constData();
    const char* p = begin;
    const char* const end = p + bytes.size();
    qsizetype count = 0;
    if (wholeCardBytes) *wholeCardBytes = 0;
    while (p < end) {
        quint16 value = 0;
        bool digits = false;
        bool lineEnd = false;
        while (p < end) {
            const unsigned char b = static_cast<unsigned char>(*p++);
            int digit;
            if (b >= '0' && b <= '9')
                digit = b - '0';
            else if (b >= 'a' && b <= 'f')
                digit = b - 'a' + 10;
            else if (b >= 'A' && b <= 'F')
                digit = b - 'A' + 10;
            else {
                lineEnd = b == '\n' || b == '\r';
                break; // the separator ends the word and goes with it
            }
            // The value wraps at 16 bits, so "12345" reads as 0x2345.
            value = quint16(value * 16 + digit);
            digits = true;
        }
        // A line end closes the word before it and is never a word itself: CR LF files and blank lines
        // re-read to the cards that were saved.
        if (lineEnd && !digits) continue;
        words.append(reinterpret_cast<const char*>(&value), sizeof value);
        // Updated after every kColumns-th word, so a trailing partial card is left out of the
        // whole-card bytes.
        if (++count % kColumns == 0 && wholeCardBytes) *wholeCardBytes = p - begin;
    }
    return words;
}

// Shows the byte as two hex digits, with its line and column counted from 1 and its place in the
// file counted from 1.
QString captureProblemAt(unsigned char byte, qint64 line, qint64 column, qint64 offset) {
    return QStringLiteral("not a raw card capture: byte 0x%1 at line %2, column %3 (byte %4 of the file); a "
                          "capture holds only hexadecimal digits, commas and line ends")
        .arg(byte, 2, 16, QLatin1Char('0'))
        .arg(line)
        .arg(column)
        .arg(offset);
}

QString captureProblem(const QByteArray& bytes) {
    qint64 line = 1;
    qint64 lineStart = 0;
    const qsizetype n = bytes.size();
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char c = b[i];
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ',') continue;
        if (c == '\n' || (c == '\r' && (i + 1 >= n || b[i + 1] != '\n'))) {
            ++line;
            lineStart = i + 1;
            continue;
        }
        if (c == '\r') continue; // the CR of a CR LF
        return captureProblemAt(c, line, i - lineStart + 1, i + 1);
    }
    return QString();
}

} // namespace card
