/*
 * Converts decks between the console's form (whole cards of kCardBytes bytes, read and written
 * through cardFromBytes and cardToBytes) and column binary, text decks and trimmed ASCII text.
 * Column binary splits each column word's twelve row bits into two six-bit bytes through kRowBit.
 * withParity adds the odd-parity bit on writing, and fromColumnBinary checks it on reading. Text
 * decks are read through a KeypunchInverse that is built once from a code table and then asked per
 * character, after deckText has chosen the encoding. The parsers write their deck argument only on
 * success and their reason only on failure.
 */
#include "deck_forms.h"

#include <QFileInfo>
#include <QHash>
#include <QStringList>

#include <bit>

namespace card {

namespace {

// Rows in the order column binary names them, top of the card first, as bits of a column word.
constexpr int kRowBit[12] = {11, 10, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9};

// Sets bit 6 when the six row bits hold an even count, so bits 0 to 6 always hold an odd count:
// 0x21 (two bits) becomes 0x61, 0x07 stays, and an empty half-column becomes 0x40.
quint8 withParity(quint8 six) {
    return (std::popcount(unsigned(six)) % 2 == 0) ? quint8(six | 0x40) : six;
}

} // namespace

QByteArray toColumnBinary(const QByteArray& deck) {
    // Bytes past the last whole card are ignored, and an empty deck gives an empty result.
    const qsizetype cards = deck.size() / kCardBytes;
    QByteArray out;
    out.reserve(cards * kCardBytes);
    for (qsizetype k = 0; k < cards; ++k) {
        const Card c = cardFromBytes(deck, k * kCardBytes);
        for (int col = 0; col < kColumns; ++col) {
            quint8 hi = 0, lo = 0;
            // Row r of the first half and row r + 6 of the second both land on bit 0x20 >> r. A
            // column holding rows 12 and 1 (word bits 11 and 1) gives hi 0x24 and lo 0, written as
            // 0x64 and 0x40. Word bits 12 to 15 are never read.
            for (int r = 0; r < 6; ++r) {
                if (c[size_t(col)] & (1u << kRowBit[r])) hi |= quint8(0x20 >> r);
                if (c[size_t(col)] & (1u << kRowBit[r + 6])) lo |= quint8(0x20 >> r);
            }
            hi = withParity(hi);
            // The mark goes on after the parity, which covers bits 0 to 6 only.
            if (col == 0) hi |= 0x80;
            out.append(char(hi));
            out.append(char(withParity(lo)));
        }
    }
    return out;
}

bool fromColumnBinary(const QByteArray& bytes, QByteArray* deck, QString* reason) {
    const qsizetype cards = bytes.size() / kCardBytes;
    auto where = [](qsizetype offset) {
        return QStringLiteral("card %1, column %2")
            .arg(offset / kCardBytes + 1)
            .arg(offset % kCardBytes / 2 + 1);
    };
    // Checked before any decoding. 170 bytes reports card 2 (170 / 160 + 1), column 6 (10 / 2 +
    // 1).
    if (bytes.size() % kCardBytes != 0) {
        *reason = QStringLiteral("%1: the file ends inside the card (%2 bytes, not a whole number of "
                                 "%3-byte cards)")
                      .arg(where(bytes.size()))
                      .arg(bytes.size())
                      .arg(kCardBytes);
        return false;
    }
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype k = 0; k < cards; ++k) {
        Card c{};
        for (int col = 0; col < kColumns; ++col) {
            const qsizetype at = k * kCardBytes + col * 2;
            const quint8 b[2] = {quint8(bytes[at]), quint8(bytes[at + 1])};
            for (int i = 0; i < 2; ++i) {
                const bool first = col == 0 && i == 0;
                const char* which = i == 0 ? "first" : "second";
                // Bit 7 must be set on the card's first byte and on no other. Either fault rejects
                // the whole file.
                if (bool(b[i] & 0x80) != first) {
                    *reason = first ? QStringLiteral("%1: the card's first byte lacks its mark (bit 7)")
                                          .arg(where(at))
                                    : QStringLiteral("%1: bit 7 set in the %2 byte, where only a card's "
                                                     "first byte has it")
                                          .arg(where(at), QLatin1String(which));
                    return false;
                }
                // 0x03 alone (two bits) fails, while 0x43 passes.
                if (std::popcount(unsigned(b[i] & 0x7F)) % 2 == 0) {
                    *reason = QStringLiteral("%1: parity error in the %2 byte (0x%3)")
                                  .arg(where(at), QLatin1String(which))
                                  .arg(b[i], 2, 16, QLatin1Char('0'));
                    return false;
                }
            }
            // Bit 6 is not read back. The six data bits reverse the kRowBit mapping of
            // toColumnBinary, so word bits 12 to 15 stay clear.
            quint16 w = 0;
            for (int r = 0; r < 6; ++r) {
                if (b[0] & (0x20 >> r)) w |= quint16(1u << kRowBit[r]);
                if (b[1] & (0x20 >> r)) w |= quint16(1u << kRowBit[r + 6]);
            }
            c[size_t(col)] = w;
        }
        out.append(cardToBytes(c));
    }
    *deck = std::move(out);
    return true;
}

// Patterns are visited in ascending value, so a later one replaces an earlier one only with
// strictly fewer holes. A character met at 0x003 (two holes) and again at 0x100 (one hole) ends on
// 0x100. Patterns past tableCode's end or above kPatternMask are never looked at.
KeypunchInverse::KeypunchInverse(const QVector<QString>& tableCode, const QVector<bool>& defined) {
    for (int p = 0; p <= kPatternMask && p < tableCode.size(); ++p) {
        // A blank column always punches as itself; any other pattern only where the table names it, so
        // that the table's blank for unknown patterns never becomes a hole.
        if (p != 0 && (p >= defined.size() || !defined[p])) continue;
        const QString& t = tableCode[p];
        // Texts that are not exactly one UTF-16 unit are left out, so no character maps to them.
        if (t.size() != 1) continue;
        const char16_t ch = t.at(0).unicode();
        auto it = m_patterns.find(ch);
        if (it == m_patterns.end()) {
            m_patterns.insert(ch, quint16(p));
            continue;
        }
        const int holes = std::popcount(unsigned(p)), best = std::popcount(unsigned(*it));
        if (holes < best) *it = quint16(p); // equal counts keep the lower value, met first
    }
}

// pattern is written only on success.
bool KeypunchInverse::punch(QChar c, quint16* pattern) const {
    const auto it = m_patterns.constFind(c.unicode());
    if (it == m_patterns.constEnd()) return false;
    *pattern = *it;
    return true;
}

QString deckText(const QByteArray& bytes) {
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    // FF FE selects little-endian and FE FF big-endian UTF-16. Each later byte pair becomes one
    // UTF-16 unit as it stands.
    if (bytes.size() >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        const bool little = b[0] == 0xFF;
        QString out;
        out.reserve((bytes.size() - 2) / 2);
        for (qsizetype i = 2; i + 1 < bytes.size(); i += 2)
            out.append(QChar(little ? char16_t(b[i] | b[i + 1] << 8) : char16_t(b[i] << 8 | b[i + 1])));
        // A lone last byte is no character; keep it visible so the line holding it is refused.
        if ((bytes.size() - 2) % 2) out.append(QChar(0xFFFD));
        return out;
    }
    // Qt leaves out one UTF-8 byte-order mark at the start; a second one stays, to be refused as a character.
    return QString::fromUtf8(bytes);
}

bool fromTextDeck(const QByteArray& bytes, const KeypunchInverse& punch, QByteArray* deck, QString* reason) {
    const QString text = deckText(bytes);
    QStringList lines = text.split(QLatin1Char('\n'));
    // An empty file thus gives zero cards and true, while an empty line elsewhere gives an
    // all-blank card.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast(); // the last line's own end
    QByteArray out;
    out.reserve(lines.size() * kCardBytes);
    for (qsizetype n = 0; n < lines.size(); ++n) {
        QString line = lines[n];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        // The reported column is the first one past the card, kColumns + 1.
        if (line.size() > kColumns) {
            *reason = QStringLiteral("line %1, column %2: longer than a card's %3 columns (%4 characters)")
                          .arg(n + 1)
                          .arg(kColumns + 1)
                          .arg(kColumns)
                          .arg(line.size());
            return false;
        }
        Card c{};
        for (qsizetype i = 0; i < line.size(); ++i) {
            quint16 p = 0;
            if (!punch.punch(line.at(i), &p)) {
                const QChar ch = line.at(i);
                // An unprintable character shows only its code, padded to four hex digits, so a
                // tab reads "(U+0009)".
                const QString shown = ch.isPrint() ? QStringLiteral("'%1' ").arg(ch) : QString();
                *reason = QStringLiteral("line %1, column %2: %3(U+%4) cannot be punched with this table")
                              .arg(n + 1)
                              .arg(i + 1)
                              .arg(shown)
                              .arg(QString::number(ch.unicode(), 16).toUpper().rightJustified(4, u'0'));
                return false;
            }
            c[size_t(i)] = p;
        }
        out.append(cardToBytes(c));
    }
    *deck = std::move(out);
    return true;
}

// Only the pieces that a line feed ends are written. Each loses its trailing spaces, and only
// spaces, so "AB" with two blanks after it becomes "AB". An empty rendering gives an empty result.
QByteArray toAsciiDeck(const QString& textRendering) {
    QString out;
    out.reserve(textRendering.size());
    const QStringList lines = textRendering.split(QLatin1Char('\n'));
    // The rendering ends every card with a line feed, so the last piece is empty.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        QString line = lines[i];
        while (!line.isEmpty() && line.back() == QLatin1Char(' '))
            line.chop(1);
        out += line;
        out += QLatin1Char('\n');
    }
    return out.toUtf8();
}

// suffix is the text after the last dot, so deck.tar.TXT is a text deck and a name without a dot
// is read as Brt.
DeckInput deckInputForName(const QString& path) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("cbn")) return DeckInput::Cbn;
    if (ext == QLatin1String("txt") || ext == QLatin1String("text") || ext == QLatin1String("asc"))
        return DeckInput::Text;
    return DeckInput::Brt;
}

} // namespace card
