#pragma once
// The raw capture file ("srt"): each frame as two lowercase hexadecimal digits, a comma between frames and a
// line feed after every 16th and after the last one.
#include <QByteArray>
#include <QString>

namespace tape {

struct CaptureWriteOptions {
    bool sevenBit = false;   // write each frame AND 0x7F
    bool commaAtEnd = false; // a comma before each line feed
};

QByteArray writeRawCapture(const QByteArray& frames, CaptureWriteOptions options = {});

// The value of a hexadecimal digit of capture text, either case; -1 for any other byte.
inline int hexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Reads capture text back into frames. Hexadecimal digits accumulate into a value (keeping its last two
// digits); any other byte ends the value as one frame, so two commas in a row give a 0 frame between them.
// A line end (LF, CR LF or CR), a blank or a tab only ends a value that is open: it is never a frame by
// itself, so a line that ends with a comma, an empty line, a CR LF line end or a blank after a comma adds
// nothing; blanks and tabs around a comma are layout ("41 ,42" and "41 , 42" give 41 42, as "41,42" does).
// A value still open at the end of the text is the last frame.
QByteArray readRawCapture(const QByteArray& text);

// The same, for a file the operator chose as capture text: answers false, with the reason in why, when the
// bytes are not capture text at all (a byte other than a hexadecimal digit, a comma, a blank or a line end,
// a run of digits that is not a pair, or not one hexadecimal digit in a file that is not empty), naming
// the line and column, instead of turning them into frames: the console's hexadecimal view lines, whose
// character column would otherwise add a frame, are refused. A line
// that begins with '#' is a note, as the dumps of other tape readers' software begin with "#Start", and
// adds no frame.
bool parseCaptureText(const QByteArray& text, QByteArray* frames, QString* why);
// Capture text is frame values and layout only. Values on a line are separated by a comma, or by one or
// two blanks (a hexadecimal view puts two between its halves); a wider gap before a value starts a second
// column, such as the character column of a view saved as text, whose characters may look like values.
inline constexpr int kMaxLayoutGap = 2;
// The refusal of a value that starts a second column.
QString secondColumnAt(qint64 line, qint64 column, qint64 byte);

} // namespace tape
