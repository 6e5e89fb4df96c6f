#pragma once
// A tape code table: which frame gives which character, the mask, the letters/figures shift, the special
// frames and the stop sequences a reading watches for. Tables are text files in the old property-list
// syntax with a character section after the marker comment "/*character*/".
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace tape {

// Indices of the ten stop sequences, in the order of the controller's flag bits (bit 0 = CR ... bit 9 = US).
enum StopKey { StopCR, StopLF, StopETX, StopEOT, StopETB, StopEM, StopFS, StopGS, StopRS, StopUS, StopCount };

// Keys of the stop sequences in the file, in StopKey order.
const std::array<const char*, StopCount>& stopKeyNames();

// A bit-order position holding this (or any value of 8 and above) gives a 0 output bit.
constexpr quint8 kNoSourceBit = 0xFF;

struct CodeTable {
    QString nameCode;
    QStringList tmpArray; // keys of the character lines, in line order (duplicates kept)
    qint64 shiftHow = 0;  // shift offset, 0 = no shift; always within 0..256
    quint64 tablmask = 0; // only the low 8 bits take effect
    quint16 tablpari = 0;
    std::array<quint16, 512> tableCd{};
    std::array<std::array<quint8, 3>, StopCount> stops{}; // up to two frames, zero-terminated
    quint8 subs = 0;
    quint8 FIGu = 0;
    quint8 LETr = 0;
    quint8 baks = 0;
    quint8 soul = 0;
    qint64 colr = 0;
    qint64 invar = 0;
    std::array<quint8, 8> lordre{};
    bool order = false;

    quint8 mask8() const { return quint8(tablmask & 0xFF); }
};

struct TableLoadReport {
    QString refusal;     // why the file was refused (empty when loaded)
    QStringList skipped; // character lines that were ignored, each saying which line and why
};

// Loads a table from the bytes of a file into `table`. Each load starts from a clean table: every entry
// the file does not name holds the substitute, and bit-order positions beyond the "ordre" string give a 0
// bit. On refusal `table` is left exactly as it was and report->refusal says why.
bool loadCodeTable(const QByteArray& bytes, CodeTable& table, TableLoadReport* report = nullptr);

// The most codes a stop list holds: two for each stop sequence.
constexpr int kStopCodeCount = 2 * StopCount;
// The stop list for a reading: the codes of the selected sequences back to back, then a zero byte.
using StopList = std::array<quint8, kStopCodeCount + 1>;
void stopList(const CodeTable& table, quint32 flags, StopList& dest);

// The table view: "\n<name>\n", then the printable entries in key order, 64 per line, each full line ending
// with a carriage return, a last partial line ending with two. Returned as the pieces the console appends.
QStringList tableViewPieces(const CodeTable& table);

} // namespace tape
