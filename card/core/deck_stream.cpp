/*
 * Renders raw decks of whole cards (one host-order 16-bit word per column, its low bits the hole
 * pattern) into six output forms, and reads raw capture text back into column words. DeckWriter
 * picks its form at construction and builds what that form needs once: the per-pattern texts from
 * ConsoleCore, a UTF-8 byte pool, or the UTF-16 byte-order mark. Each cards() call then streams
 * one batch through a write* function into the shared ChunkedOutput, and finish() flushes the
 * Utf8Stream. Impl carries what must survive between batches: that converter and the ASCII form's
 * held blanks. CaptureWordReader::feed works the other way, keeping an open value, the line
 * position and the card count between pieces, so a file can be parsed in slices of any size.
 */
#include "deck_stream.h"

#include "card_code.h"
#include "console_core.h"
#include "deck_forms.h"
#include "utf8_stream.h"

#include <QString>
#include <QVector>

#include <array>
#include <cstring>

namespace card {

namespace {

using tvcore::ChunkedOutput;

constexpr char kUpper[] = "0123456789ABCDEF";
constexpr char kLower[] = "0123456789abcdef";

// What each pattern shows in the text view, as ConsoleCore::encodeInto renders a column.
QVector<QString> columnTexts(const ConsoleCore& core) {
    // One text per pattern value from 0 to kPatternMask, so a masked column word indexes it
    // directly.
    QVector<QString> texts(kPatternMask + 1);
    const QVector<QString>& table = core.tableCode();
    const QVector<bool>& defined = core.defined();
    for (int p = 0; p <= kPatternMask; ++p) {
        // With no table loaded, blank columns show a space and every punched pattern shows
        // kNoTableMark. With markUnknown set, punched patterns the table leaves undefined show
        // kUnknownMark instead of their table text.
        if (table.isEmpty())
            texts[p] = QString(QChar(p ? ConsoleCore::kNoTableMark : u' '));
        else if (core.markUnknown() && p != 0 && !defined[p])
            texts[p] = QString(QChar(ConsoleCore::kUnknownMark));
        else
            texts[p] = table[p];
    }
    return texts;
}

bool hasSurrogate(const QVector<QString>& texts) {
    for (const QString& t : texts)
        for (const QChar c : t)
            if (c.isSurrogate()) return true;
    return false;
}

// Column word i sits at byte 2*i of the card. memcpy reads it in host order without assuming
// alignment, and the mask drops the bits above the pattern, so the result always indexes a table
// of kPatternMask + 1 entries.
quint16 word(const char* card, int column) {
    quint16 w;
    std::memcpy(&w, card + 2 * column, 2);
    return w & kPatternMask;
}

// The text view as UTF-8. Each pattern's bytes are worked out once, unless a table text holds a surrogate:
// then a pair may span two columns and every unit goes through one converter, as the whole text would.
struct Utf8Pool {
    // When set, nothing else in the pool is filled, and writeUtf8 sends UTF-16 through the shared
    // converter instead.
    bool surrogates = false;
    QByteArray pool;
    std::vector<std::pair<qsizetype, qsizetype>> at; // offset and length in pool of each pattern's bytes
    // Byte length of the longest pattern text, used to reserve room for a worst-case line.
    qsizetype longest = 0;
    // Every pattern is one byte (a table of ASCII texts, the usual case): that byte, by pattern.
    std::vector<char> single;
    explicit Utf8Pool(const QVector<QString>& texts) : surrogates(hasSurrogate(texts)) {
        if (surrogates) return;
        at.resize(size_t(kPatternMask + 1));
        bool allSingle = true;
        for (int p = 0; p <= kPatternMask; ++p) {
            const QByteArray bytes = texts[p].toUtf8();
            at[size_t(p)] = {pool.size(), bytes.size()};
            longest = qMax(longest, bytes.size());
            allSingle = allSingle && bytes.size() == 1;
            pool += bytes;
        }
        // If every pattern converts to exactly one byte, single gets a copy of the pool, one byte
        // per pattern in order, and writeUtf8 can then copy one byte per column.
        if (allSingle) single.assign(pool.constData(), pool.constData() + pool.size());
    }
};

void writeUtf8(const QVector<QString>& texts, const Utf8Pool& u, tvcore::Utf8Stream& utf8, const char* deck,
               qsizetype cards, ChunkedOutput& out) {
    // Every column's units go through the same Utf8Stream in order, as one text would, so a pair
    // split across columns or across cards() calls still encodes correctly. Utf8Stream::room gives
    // the stream's upper bound for that many units.
    if (u.surrogates) {
        for (qsizetype k = 0; k < cards; ++k) {
            const char* c = deck + k * kCardBytes;
            for (int i = 0; i < kColumns; ++i) {
                const QString& t = texts[word(c, i)];
                char* p = out.room(tvcore::Utf8Stream::room(t.size()));
                out.wrote(utf8.put(reinterpret_cast<const char16_t*>(t.utf16()), t.size(), p));
            }
            out.wrote(utf8.put(u'\n', out.room(4)));
        }
        return;
    }
    if (!u.single.empty()) {
        const char* byte = u.single.data();
        for (qsizetype k = 0; k < cards; ++k) {
            const char* c = deck + k * kCardBytes;
            // One byte per column plus the line feed: each card reserves kColumns + 1 bytes and
            // fills all of them.
            char* p = out.room(kColumns + 1);
            for (int i = 0; i < kColumns; ++i)
                p[i] = byte[word(c, i)];
            p[kColumns] = '\n';
            out.wrote(p + kColumns + 1);
        }
        return;
    }
    const char* base = u.pool.constData();
    const qsizetype longest = u.longest;
    const auto& at = u.at;
    for (qsizetype k = 0; k < cards; ++k) {
        const char* c = deck + k * kCardBytes;
        // The worst case for a line is every column at the longest text: a longest text of 3 bytes
        // reserves 3 × kColumns + 1. When that exceeds the output's capacity, no single
        // reservation can hold the card, so it is appended text by text.
        if (longest * kColumns + 1 > out.capacity()) { // a table of very long texts
            for (int i = 0; i < kColumns; ++i) {
                const auto [offset, length] = at[word(c, i)];
                out.append(base + offset, length);
            }
            out.append('\n');
            continue;
        }
        char* p = out.room(longest * kColumns + 1);
        for (int i = 0; i < kColumns; ++i) {
            const auto [offset, length] = at[word(c, i)];
            // One-byte texts are stored directly rather than through a memcpy call per column.
            if (length == 1)
                *p++ = base[offset];
            else {
                std::memcpy(p, base + offset, size_t(length));
                p += length;
            }
        }
        *p++ = '\n';
        // Commits only up to p, which may fall short of the room reserved for the worst case.
        out.wrote(p);
    }
}

// The text view as the console's UTF-16 text file: byte-order mark, then the units in host order.
void writeUtf16(const QVector<QString>& texts, const char* deck, qsizetype cards, ChunkedOutput& out) {
    // Units are copied in host order with no conversion, matching the byte-order mark the
    // constructor writes once. Each card line ends with a 2-byte line feed.
    const char16_t lf = u'\n';
    for (qsizetype k = 0; k < cards; ++k) {
        const char* c = deck + k * kCardBytes;
        for (int i = 0; i < kColumns; ++i) {
            const QString& t = texts[word(c, i)];
            out.append(reinterpret_cast<const char*>(t.utf16()), 2 * t.size());
        }
        out.append(reinterpret_cast<const char*>(&lf), 2);
    }
}

// toAsciiDeck of the text view: blanks before each line end left out. A blank is held until something
// other than a line end follows it.
void writeAscii(const QVector<QString>& texts, tvcore::Utf8Stream& utf8, qsizetype& blanks, const char* deck,
                qsizetype cards, ChunkedOutput& out) {
    // Blanks are only counted here. A line end drops them; any other unit first writes them out.
    // For example, 'A', ' ', ' ' then the line end give "A\n", while 'A', ' ', 'B' give "A B".
    auto put = [&](char16_t u) {
        if (u == u' ') {
            ++blanks;
            return;
        }
        if (u == u'\n') {
            blanks = 0;
        } else {
            for (; blanks > 0; --blanks)
                out.wrote(utf8.put(u' ', out.room(4)));
        }
        out.wrote(utf8.put(u, out.room(4)));
    };
    for (qsizetype k = 0; k < cards; ++k) {
        const char* c = deck + k * kCardBytes;
        for (int i = 0; i < kColumns; ++i)
            for (const QChar ch : texts[word(c, i)])
                put(ch.unicode());
        put(u'\n');
    }
}

// appendHexCard: five lines of 16 "XXX " in groups of four, then an empty line.
void writeHex(const char* deck, qsizetype cards, ChunkedOutput& out) {
    for (qsizetype k = 0; k < cards; ++k) {
        const char* c = deck + k * kCardBytes;
        // Five lines of 16 columns: each line is 16 × 4 characters, 3 group spaces and a line
        // feed, 68 bytes in all. Five lines plus the empty line's feed make 341 bytes, and every
        // one is written.
        char* p = out.room(5 * 68 + 1);
        for (int i = 0; i < kColumns; ++i) {
            // The three lowest nibbles become three upper-case hex digits, so 0x20A prints as
            // "20A".
            const unsigned v = word(c, i);
            *p++ = kUpper[(v >> 8) & 0xF];
            *p++ = kUpper[(v >> 4) & 0xF];
            *p++ = kUpper[v & 0xF];
            *p++ = ' ';
            // Every 16th column ends its line; every other 4th column gets an extra space after
            // it.
            if ((i + 1) % 16 == 0)
                *p++ = '\n';
            else if ((i + 1) % 4 == 0)
                *p++ = ' ';
        }
        *p++ = '\n';
        out.wrote(p);
    }
}

// appendCaptureCard: four lines of 20 "xxx" separated by commas.
void writeBrt(const char* deck, qsizetype cards, ChunkedOutput& out) {
    for (qsizetype k = 0; k < cards; ++k) {
        const char* c = deck + k * kCardBytes;
        // Every column takes exactly four bytes, three digits and a separator, so 4 × kColumns is
        // the exact size. Every 20th column takes a line feed instead of a comma.
        char* p = out.room(4 * kColumns);
        for (int i = 0; i < kColumns; ++i) {
            const unsigned v = word(c, i);
            *p++ = kLower[(v >> 8) & 0xF];
            *p++ = kLower[(v >> 4) & 0xF];
            *p++ = kLower[v & 0xF];
            *p++ = (i + 1) % 20 == 0 ? '\n' : ',';
        }
        out.wrote(p);
    }
}

void writeCbn(const char* deck, qsizetype cards, ChunkedOutput& out) {
    // fromRawData wraps the batch without copying, so data has to stay valid only for this call.
    // The whole batch converts in one call.
    out.append(toColumnBinary(QByteArray::fromRawData(deck, cards * kCardBytes)));
}

} // namespace

// State one writer keeps from construction through finish(). out is a reference, so the output
// must outlive the writer.
struct DeckWriter::Impl {
    DeckForm form;
    ChunkedOutput& out;
    QVector<QString> texts;
    std::unique_ptr<Utf8Pool> pool;
    tvcore::Utf8Stream utf8;
    qsizetype blanks = 0; // ascii: blanks held until something other than a line end follows
};

DeckWriter::DeckWriter(const ConsoleCore& core, DeckForm form, ChunkedOutput& out)
    : d(new Impl{form, out, {}, {}, {}, 0}) {
    // Only the three text forms need per-pattern texts. They are taken from core once, here, so
    // later table changes do not reach this writer.
    if (form == DeckForm::Utf8 || form == DeckForm::Text || form == DeckForm::Ascii)
        d->texts = columnTexts(core);
    if (form == DeckForm::Utf8) d->pool = std::make_unique<Utf8Pool>(d->texts);
    // Written at construction, the byte-order mark comes once per deck, ahead of every batch.
    if (form == DeckForm::Text) {
        const char16_t bom = 0xFEFF; // host order, as the text
        out.append(reinterpret_cast<const char*>(&bom), 2);
    }
}

DeckWriter::~DeckWriter() = default;

// count whole cards starting at data; every form appends to the same output in call order.
void DeckWriter::cards(const char* data, qsizetype count) {
    switch (d->form) {
    case DeckForm::Hex:
        return writeHex(data, count, d->out);
    case DeckForm::Brt:
        return writeBrt(data, count, d->out);
    case DeckForm::Cbn:
        return writeCbn(data, count, d->out);
    case DeckForm::Utf8:
        // pool exists only for the Utf8 form and is built in the constructor.
        return writeUtf8(d->texts, *d->pool, d->utf8, data, count, d->out);
    case DeckForm::Text:
        return writeUtf16(d->texts, data, count, d->out);
    case DeckForm::Ascii:
        return writeAscii(d->texts, d->utf8, d->blanks, data, count, d->out);
    }
}

void DeckWriter::finish() {
    // Only these two forms write through the shared Utf8Stream, so only they need it to flush what
    // it still holds.
    if (d->form == DeckForm::Utf8 || d->form == DeckForm::Ascii) d->out.wrote(d->utf8.finish(d->out.room(1)));
}

void writeDeck(const ConsoleCore& core, const QByteArray& deck, DeckForm form, ChunkedOutput& out) {
    DeckWriter w(core, form, out);
    // Integer division drops a trailing partial card.
    w.cards(deck.constData(), deck.size() / kCardBytes);
    w.finish();
}

qsizetype unknownColumns(const ConsoleCore& core, const char* cards, qsizetype count) {
    const QVector<bool>& defined = core.defined();
    // With no table, defined is empty and nothing counts as unknown. Blank columns (pattern 0)
    // never count.
    if (defined.isEmpty()) return 0;
    qsizetype n = 0;
    const qsizetype words = count * kColumns;
    for (qsizetype i = 0; i < words; ++i) {
        quint16 w;
        std::memcpy(&w, cards + 2 * i, 2);
        const int pattern = w & kPatternMask;
        if (pattern != 0 && !defined[pattern]) ++n;
    }
    return n;
}

namespace {

// Each byte's digit value; kSeparator and kLineEnd for the others.
constexpr qint8 kSeparator = -1;
constexpr qint8 kLineEnd = -2;
// Digits map to 0–15 in either case, CR and LF map to kLineEnd, and every other byte, comma
// included, maps to kSeparator. feed then tells commas apart from invalid bytes.
constexpr std::array<qint8, 256> kDigit = [] {
    std::array<qint8, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[size_t(b)] = b >= '0' && b <= '9'     ? qint8(b - '0')
                       : b >= 'a' && b <= 'f'   ? qint8(b - 'a' + 10)
                       : b >= 'A' && b <= 'F'   ? qint8(b - 'A' + 10)
                       : b == '\n' || b == '\r' ? kLineEnd
                                                : kSeparator;
    return t;
}();

} // namespace

// State is loaded into locals and stored back at the end, so a word, a CR or a card may span
// pieces. m_offset is the file offset of text[0], from which line starts and whole-card byte
// counts are derived.
qsizetype CaptureWordReader::feed(const char* text, qsizetype n, quint16* out) {
    quint16* const start = out;
    quint16 value = m_value;
    bool digits = m_digits;
    int inCard = m_inCard;
    const auto* t = reinterpret_cast<const unsigned char*>(text);
    // Once a bad byte has been met, the reader stays failed and takes nothing more.
    if (failed()) return 0;
    for (qsizetype i = 0; i < n; ++i) {
        // The usual shape first: three digits and their separator (a comma or an LF), no value open.
        if (!digits && i + 4 <= n && !m_pendingCR) {
            const int d0 = kDigit[t[i]], d1 = kDigit[t[i + 1]], d2 = kDigit[t[i + 2]];
            const unsigned char sep = t[i + 3];
            // The OR of the three digit values is negative if any byte is not a digit, so one test
            // checks all three. For example, "1a3," gives 0x1A3 and moves past the comma.
            if ((d0 | d1 | d2) >= 0 && (sep == ',' || sep == '\n')) {
                *out++ = quint16(d0 << 8 | d1 << 4 | d2);
                i += 3;
                if (sep == '\n') {
                    ++m_line;
                    m_lineStart = m_offset + i + 1;
                }
                if (++inCard == kColumns) {
                    inCard = 0;
                    // wholeBytes counts the file through the separator of the card's last column.
                    // A first card entirely in the fast shape gives 4 × 80 = 320.
                    m_wholeBytes = m_offset + i + 1;
                }
                continue;
            }
        }
        const unsigned char c = t[i];
        // A CR ends a line unless an LF follows it (that LF then ends it).
        if (m_pendingCR) {
            m_pendingCR = false;
            // The CR ended the previous line only if this byte is not an LF; otherwise the LF
            // counts the line.
            if (c != '\n') {
                ++m_line;
                m_lineStart = m_offset + i;
            }
        }
        const qint8 d = kDigit[c];
        if (d >= 0) {
            // Digits of a word on this path build up in base 16 until a separator comes.
            value = quint16(value * 16 + d);
            digits = true;
            continue;
        }
        if (d == kLineEnd) {
            if (c == '\r') {
                m_pendingCR = true;
            } else {
                ++m_line;
                m_lineStart = m_offset + i + 1;
            }
        } else if (c != ',') {
            // The column is 1-based within the line and the last argument is the 1-based file
            // position. The loop stops before the byte, and the open value does not become a word.
            m_why = captureProblemAt(c, m_line, m_offset + i - m_lineStart + 1, m_offset + i + 1);
            break;
        }
        // The separator ends the word and goes with it; a line end never makes a word by itself.
        if (d == kLineEnd && !digits) continue;
        *out++ = value;
        value = 0;
        digits = false;
        if (++inCard == kColumns) {
            inCard = 0;
            m_wholeBytes = m_offset + i + 1;
        }
    }
    m_value = value;
    m_digits = digits;
    m_inCard = inCard;
    m_offset += n;
    m_count += out - start;
    return out - start;
}

qsizetype CaptureWordReader::finish(quint16* out) {
    // With no open digits there is nothing to finish; a file ending in a comma or a line end has
    // already given all its words.
    if (!m_digits) return 0;
    *out = m_value;
    m_value = 0;
    m_digits = false;
    ++m_count;
    if (++m_inCard == kColumns) {
        m_inCard = 0;
        // A card completed by the final word ends at the end of the file, so its whole-card bytes
        // are the full file length.
        m_wholeBytes = m_offset;
    }
    return 1;
}

} // namespace card
