#pragma once
// Tapes of the checksummed loader formats, made by small encoders written from the formats' descriptions
// (not from the checkers), for the tests of verify and of merge.
#include <QByteArray>
#include <QList>

namespace formattapes {

// PDP-8 BIN: 0x80 leader, an origin (channel 7 on its first frame), words as two 6-bit frames, the 12-bit
// sum of every origin and data frame as the last word, 0x80 trailer. Blank tape at both ends.
struct BinSegment {
    quint16 origin = 0200;
    QList<quint16> words;
    int field = -1;     // a field setting frame before the origin, when 0..7
    QByteArray comment; // text between two rubouts, before the origin
};

// The data of one segment: its origin, its words and the checksum word.
inline QByteArray binData(quint16 origin, const QList<quint16>& words) {
    QByteArray body;
    body += char(0x40 | ((origin >> 6) & 077));
    body += char(origin & 077);
    for (quint16 w : words) {
        body += char((w >> 6) & 077);
        body += char(w & 077);
    }
    unsigned sum = 0;
    for (char f : body)
        sum += quint8(f);
    sum &= 07777;
    body += char((sum >> 6) & 077);
    body += char(sum & 077);
    return body;
}

inline QByteArray binComment(const QByteArray& text) {
    return char(0xFF) + text + char(0xFF);
}

inline char binField(int field) {
    return char(0xC0 | (field << 3));
}

inline QByteArray encodeBin(const QList<BinSegment>& segments) {
    QByteArray t(20, 0);
    for (const BinSegment& s : segments) {
        t += QByteArray(16, char(0x80));
        if (!s.comment.isEmpty()) t += binComment(s.comment);
        if (s.field >= 0) t += binField(s.field);
        t += binData(s.origin, s.words);
    }
    t += QByteArray(16, char(0x80)) + QByteArray(20, 0);
    return t;
}

// PDP-11 absolute loader: 01 00, byte count (low, high) counting the six header bytes, load address (low,
// high), the data, a byte that makes the block's 8-bit sum zero; blank frames between blocks; a block of
// count 6 ends the tape with the start address.
inline QByteArray absBlock(quint16 address, const QByteArray& data) {
    const int count = 6 + int(data.size());
    QByteArray b;
    b += char(1);
    b += char(0);
    b += char(count & 0xFF);
    b += char(count >> 8);
    b += char(address & 0xFF);
    b += char(address >> 8);
    b += data;
    unsigned sum = 0;
    for (char c : b)
        sum += quint8(c);
    b += char((256 - (sum & 0xFF)) & 0xFF);
    return b;
}

inline QByteArray encodeAbs(const QList<QByteArray>& blocks, quint16 start) {
    QByteArray t(20, 0);
    quint16 address = 01000;
    for (const QByteArray& data : blocks) {
        t += absBlock(address, data) + QByteArray(4, 0);
        address = quint16(address + data.size());
    }
    return t + absBlock(start, QByteArray()) + QByteArray(20, 0);
}

} // namespace formattapes
