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
    QVector<QString> texts(kPatternMask + 1);
    const QVector<QString>& table = core.tableCode();
    const QVector<bool>& defined = core.defined();
    for (int p = 0; p <= kPatternMask; ++p) {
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

quint16 word(const char* card, int column) {
    quint16 w;
    std::memcpy(&w, card + 2 * column, 2);
    return w & kPatternMask;
}

// The text view as UTF-8. Each pattern's bytes are worked out once, unless a table text holds a surrogate:
// then a pair may span two columns and every unit goes through one converter, as the whole text would.
void writeUtf8(const QVector<QString>& texts, const QByteArray& deck, ChunkedOutput& out) {
    const qsizetype cards = deck.size() / kCardBytes;
    if (hasSurrogate(texts)) {
        tvcore::Utf8Stream utf8;
        for (qsizetype k = 0; k < cards; ++k) {
            const char* c = deck.constData() + k * kCardBytes;
            for (int i = 0; i < kColumns; ++i) {
                const QString& t = texts[word(c, i)];
                char* p = out.room(tvcore::Utf8Stream::room(t.size()));
                out.wrote(utf8.put(reinterpret_cast<const char16_t*>(t.utf16()), t.size(), p));
            }
            out.wrote(utf8.put(u'\n', out.room(4)));
        }
        out.wrote(utf8.finish(out.room(1)));
        return;
    }
    QByteArray pool;
    std::vector<std::pair<qsizetype, qsizetype>> at(size_t(kPatternMask + 1)); // offset and length in pool
    qsizetype longest = 0;
    for (int p = 0; p <= kPatternMask; ++p) {
        const QByteArray bytes = texts[p].toUtf8();
        at[size_t(p)] = {pool.size(), bytes.size()};
        longest = qMax(longest, bytes.size());
        pool += bytes;
    }
    const char* base = pool.constData();
    for (qsizetype k = 0; k < cards; ++k) {
        const char* c = deck.constData() + k * kCardBytes;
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
            if (length == 1)
                *p++ = base[offset];
            else {
                std::memcpy(p, base + offset, size_t(length));
                p += length;
            }
        }
        *p++ = '\n';
        out.wrote(p);
    }
}

// The text view as the console's UTF-16 text file: byte-order mark, then the units in host order.
void writeUtf16(const QVector<QString>& texts, const QByteArray& deck, ChunkedOutput& out) {
    const char16_t bom = 0xFEFF;
    out.append(reinterpret_cast<const char*>(&bom), 2);
    const char16_t lf = u'\n';
    const qsizetype cards = deck.size() / kCardBytes;
    for (qsizetype k = 0; k < cards; ++k) {
        const char* c = deck.constData() + k * kCardBytes;
        for (int i = 0; i < kColumns; ++i) {
            const QString& t = texts[word(c, i)];
            out.append(reinterpret_cast<const char*>(t.utf16()), 2 * t.size());
        }
        out.append(reinterpret_cast<const char*>(&lf), 2);
    }
}

// toAsciiDeck of the text view: blanks before each line end left out. A blank is held until something
// other than a line end follows it.
void writeAscii(const QVector<QString>& texts, const QByteArray& deck, ChunkedOutput& out) {
    tvcore::Utf8Stream utf8;
    qsizetype blanks = 0;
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
    const qsizetype cards = deck.size() / kCardBytes;
    for (qsizetype k = 0; k < cards; ++k) {
        const char* c = deck.constData() + k * kCardBytes;
        for (int i = 0; i < kColumns; ++i)
            for (const QChar ch : texts[word(c, i)])
                put(ch.unicode());
        put(u'\n');
    }
    out.wrote(utf8.finish(out.room(1)));
}

// appendHexCard: five lines of 16 "XXX " in groups of four, then an empty line.
void writeHex(const QByteArray& deck, ChunkedOutput& out) {
    const qsizetype cards = deck.size() / kCardBytes;
    for (qsizetype k = 0; k < cards; ++k) {
        const char* c = deck.constData() + k * kCardBytes;
        char* p = out.room(5 * 68 + 1);
        for (int i = 0; i < kColumns; ++i) {
            const unsigned v = word(c, i);
            *p++ = kUpper[(v >> 8) & 0xF];
            *p++ = kUpper[(v >> 4) & 0xF];
            *p++ = kUpper[v & 0xF];
            *p++ = ' ';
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
void writeBrt(const QByteArray& deck, ChunkedOutput& out) {
    const qsizetype cards = deck.size() / kCardBytes;
    for (qsizetype k = 0; k < cards; ++k) {
        const char* c = deck.constData() + k * kCardBytes;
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

void writeCbn(const QByteArray& deck, ChunkedOutput& out) {
    const qsizetype cards = deck.size() / kCardBytes;
    for (qsizetype k = 0; k < cards; ++k)
        out.append(toColumnBinary(QByteArray::fromRawData(deck.constData() + k * kCardBytes, kCardBytes)));
}

} // namespace

void writeDeck(const ConsoleCore& core, const QByteArray& deck, DeckForm form, ChunkedOutput& out) {
    switch (form) {
    case DeckForm::Hex:
        return writeHex(deck, out);
    case DeckForm::Brt:
        return writeBrt(deck, out);
    case DeckForm::Cbn:
        return writeCbn(deck, out);
    case DeckForm::Utf8:
        return writeUtf8(columnTexts(core), deck, out);
    case DeckForm::Text:
        return writeUtf16(columnTexts(core), deck, out);
    case DeckForm::Ascii:
        return writeAscii(columnTexts(core), deck, out);
    }
}

qsizetype unknownColumns(const ConsoleCore& core, const QByteArray& deck) {
    const QVector<bool>& defined = core.defined();
    if (defined.isEmpty()) return 0;
    qsizetype n = 0;
    const qsizetype words = deck.size() / kCardBytes * kColumns;
    for (qsizetype i = 0; i < words; ++i) {
        quint16 w;
        std::memcpy(&w, deck.constData() + 2 * i, 2);
        const int pattern = w & kPatternMask;
        if (pattern != 0 && !defined[pattern]) ++n;
    }
    return n;
}

} // namespace card
