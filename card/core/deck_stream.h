#pragma once
// A deck written in one of the console's forms card by card into one output buffer: the same bytes as the
// console's renderings of the same deck under the same table and view options (the text and hexadecimal
// views as UTF-8 or as the UTF-16 text file, the raw capture, column binary, the text-deck form), each card
// rendered once, in memory that does not grow with the deck.
#include "chunked_output.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace card {

class ConsoleCore;

enum class DeckForm { Utf8, Text, Hex, Brt, Cbn, Ascii };

// Writes the cards of a deck as they come, in any number of batches of whole cards (160 bytes each).
class DeckWriter {
public:
    // core supplies the table and the mark for patterns the table does not define, as they are now.
    DeckWriter(const ConsoleCore& core, DeckForm form, tvcore::ChunkedOutput& out);
    ~DeckWriter();
    void cards(const char* data, qsizetype count);
    // Everything was given.
    void finish();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The whole deck at once (deck: whole cards).
void writeDeck(const ConsoleCore& core, const QByteArray& deck, DeckForm form, tvcore::ChunkedOutput& out);

// Punched columns among count whole cards whose pattern the table does not name (as
// ConsoleCore::unknownColumns counts them for its own deck).
qsizetype unknownColumns(const ConsoleCore& core, const char* cards, qsizetype count);
inline qsizetype unknownColumns(const ConsoleCore& core, const QByteArray& deck) {
    return unknownColumns(core, deck.constData(), deck.size() / 160);
}

// Raw card capture bytes read in pieces, by the re-read rule of parseCapture: the column words, and how
// many bytes of the file the whole cards among them came from.
class CaptureWordReader {
public:
    // Writes the words the piece completes at out (room for n + 1 words) and answers how many.
    qsizetype feed(const char* text, qsizetype n, quint16* out);
    // The end of the file: a word still open is the last one (room for 1 word at out).
    qsizetype finish(quint16* out);
    qint64 words() const { return m_count; }
    qint64 wholeCardBytes() const { return m_wholeBytes; }
    // A byte that no raw card capture holds (anything but hexadecimal digits, commas and line ends) was
    // met: feed stopped before it, and why() names it with its line and column (captureProblem's words).
    bool failed() const { return !m_why.isEmpty(); }
    const QString& why() const { return m_why; }

private:
    quint16 m_value = 0;
    bool m_digits = false;
    qint64 m_count = 0;
    int m_inCard = 0; // words of the card not yet whole
    qint64 m_offset = 0;
    qint64 m_wholeBytes = 0;
    qint64 m_line = 1;
    qint64 m_lineStart = 0;   // file offset of the current line's first byte
    bool m_pendingCR = false; // the last byte of the previous piece was a CR
    QString m_why;
};

} // namespace card
