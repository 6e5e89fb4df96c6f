#pragma once
// Card decks in the forms other tools keep them: column binary, text decks punched through a code table,
// and plain text decks. Every function works on whole cards of 160 bytes (80 column words, host order),
// the deck form of the console.
#include "card_code.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>

namespace card {

// Column binary: 160 bytes per card, two per column. The first byte holds rows 12, 11, 0, 1, 2, 3 and the
// second rows 4 to 9, each in bits 5 (first row named) to 0; bit 6 makes the count of set bits among bits
// 0 to 6 odd; bit 7 marks the first byte of each card and no other.
QByteArray toColumnBinary(const QByteArray& deck);
// False with the reason ("card N, column M: ...") when the length is not a whole number of cards, a
// parity bit is wrong or bit 7 is misplaced.
bool fromColumnBinary(const QByteArray& bytes, QByteArray* deck, QString* reason);

// The pattern a keypunch would use for each character of a loaded table (texts of one character only):
// where several patterns show one character, the one with the fewest holes, then the lowest value. A
// blank column (pattern 0) punches the table's text for it.
class KeypunchInverse {
public:
    explicit KeypunchInverse(const QVector<QString>& tableCode, const QVector<bool>& defined);
    // False when the table has no pattern for c.
    bool punch(QChar c, quint16* pattern) const;

private:
    QHash<char16_t, quint16> m_patterns;
};

// A text deck: UTF-8, one card per line (LF or CR LF; the last line may lack its end), at most 80
// characters, shorter lines completed with blank columns. A file that begins with a UTF-16 byte-order mark
// (the text file the console saves) or a UTF-8 one is read in that encoding, the mark left out. False with
// "line N, column M: ..." when a line is too long or holds a character the table cannot punch.
bool fromTextDeck(const QByteArray& bytes, const KeypunchInverse& punch, QByteArray* deck, QString* reason);
// The text of a text-deck file by the rule above (UTF-16 after its byte-order mark, else UTF-8 without one).
QString deckText(const QByteArray& bytes);

// The text rendering (one line per card, each ended by a line feed) with the blanks at the end of each line
// removed, as card decks are commonly kept as text; UTF-8.
QByteArray toAsciiDeck(const QString& textRendering);

// The form a deck file is read in, told by its extension without regard to case: "cbn" column binary;
// "txt", "text" and "asc" (what the ASCII deck form is saved as) text decks; anything else a raw capture.
enum class DeckInput { Brt, Cbn, Text };
DeckInput deckInputForName(const QString& path);

} // namespace card
