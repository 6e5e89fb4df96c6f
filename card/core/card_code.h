#pragma once
// Card columns, card code table files and the raw card capture format, as plain functions.
//
// A column word is 16 bits whose low 12 bits are the rows: bit 11 row 12, bit 10 row 11, bits 9..0 rows
// 9..0; a set bit is a hole. A card is 80 such words, column 1 first, 160 bytes in host byte order.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

namespace card {

constexpr int kColumns = 80;
constexpr int kCardBytes = 160;
constexpr quint16 kPatternMask = 0x0FFF;
// Entries of a loaded table: one per pattern 0..4095, plus index 4096, which a key such as "12,12" can
// reach but no column ever renders.
constexpr int kTableSize = 4097;
// A table file needs at least this many keys, "affiche" included.
constexpr int kMinTableKeys = 20;

using Card = std::array<quint16, kColumns>;

Card cardFromBytes(const char* bytes); // reads kCardBytes bytes, host order
Card cardFromBytes(const QByteArray& bytes, qsizetype offset = 0);
QByteArray cardToBytes(const Card& c);

// The value of a pattern key such as "12,1" or "0,8,2": the sum (not the union) of 2^bit over its
// comma-separated components, where a component reads as a decimal integer the lenient way (no leading
// digit reads 0) and row r is bit r up to 9, bit r-1 above. The sum is kept exact in 64 bits so that a
// caller can tell keys that fall outside the table.
quint64 patternValue(const QString& key);

// A parsed table file: the display name and the pattern keys with their texts, in file order.
struct TableFile {
    QString displayName;
    QList<QPair<QString, QString>> entries; // "affiche" removed
};

// Reads and checks a card code table file. On refusal answers false and says why in reason (in English,
// without the path: the caller adds it).
bool readTableFile(const QString& path, TableFile* out, QString* reason);
bool parseTableData(const QByteArray& bytes, TableFile* out, QString* reason);

// The test deck of a table: its keys sorted by their texts, one per column, 80 to a card.
struct TestDeck {
    int cards = 0;    // 0 when fewer than 10 keys were given (the deck is then left as it was)
    QByteArray bytes; // cards * 160 bytes
};
TestDeck buildTestDeck(const QList<QPair<QString, QString>>& entries);

// Hexadecimal rendering of one card: five lines of 16 "%03X " patterns in groups of four, then an empty
// line.
void appendHexCard(QString& out, const Card& c);
// Raw capture of one card: four lines of 20 "%03x" patterns separated by commas.
void appendCaptureCard(QByteArray& out, const Card& c);

// Parses raw capture bytes into column words (host byte order, 2 bytes each), by the re-read rule: hex
// digits accumulate (16 bits kept), any other byte ends the current word and is consumed with it; a line
// end (LF, CR LF or CR) only ends a word that has digits and never makes one by itself. wholeCardBytes,
// when given, receives how many bytes of the file the whole cards among the words came from.
QByteArray parseCapture(const QByteArray& bytes, qsizetype* wholeCardBytes = nullptr);

// Why bytes are not a raw card capture, or an empty string when they may be one: a capture holds only
// hexadecimal digits, commas and line ends, and anything else (a blank, a letter beyond F, a byte of a
// binary file) is named with its line and column, so that no other file is ever read as cards.
QString captureProblem(const QByteArray& bytes);
// The words of the message, for readers that find the byte themselves.
QString captureProblemAt(unsigned char byte, qint64 line, qint64 column, qint64 offset);

} // namespace card
