#include "capture_file.h"

namespace tape {

namespace {

bool isLineEnd(char ch) {
    return ch == '\n' || ch == '\r';
}

} // namespace

QByteArray writeRawCapture(const QByteArray& frames, CaptureWriteOptions options) {
    static const char digits[] = "0123456789abcdef";
    const qsizetype n = frames.size();
    const qsizetype lines = (n + 15) / 16;
    QByteArray out;
    out.reserve(3 * n + (options.commaAtEnd ? lines : 0));
    for (qsizetype i = 0; i < n; ++i) {
        quint8 f = quint8(frames.at(i));
        if (options.sevenBit) f &= 0x7F;
        out.append(digits[f >> 4]);
        out.append(digits[f & 0x0F]);
        if ((i + 1) % 16 == 0 || i == n - 1) {
            if (options.commaAtEnd) out.append(',');
            out.append('\n');
        } else {
            out.append(',');
        }
    }
    return out;
}

QByteArray readRawCapture(const QByteArray& text) {
    QByteArray frames;
    frames.reserve(text.size() / 3 + 1);
    quint8 value = 0;
    bool open = false;   // a digit has come since the last separator
    bool spaced = false; // a blank or tab closed a value, and no comma has come since
    for (const char ch : text) {
        const int digit = hexDigit(ch);
        if (digit >= 0) {
            value = quint8((value << 4) | digit);
            open = true;
            spaced = false;
            continue;
        }
        // The file's own comma lines and CR LF line ends must re-read to exactly the frames written: a line
        // end closes the value before it, if any, and is nothing more. Blanks and tabs are layout too
        // ("41, 42", "41 ,42", dumps with blank-separated values): they never make a frame of their own,
        // and the comma after a value they closed only separates it from the next.
        const bool blank = ch == ' ' || ch == '\t';
        if (ch == ',' && spaced) {
            spaced = false;
            continue;
        }
        if (isLineEnd(ch) || blank) {
            if (isLineEnd(ch)) spaced = false;
            if (!open) continue;
            spaced = blank;
        }
        frames.append(char(value));
        value = 0;
        open = false;
    }
    if (open) frames.append(char(value));
    return frames;
}

namespace {

QString refusedAt(qsizetype line, qsizetype column, qsizetype byte, const QString& what) {
    return QStringLiteral("not capture text: %1 at line %2, column %3 (byte %4 of the file)")
        .arg(what)
        .arg(line)
        .arg(column)
        .arg(byte);
}

} // namespace

QString secondColumnAt(qint64 line, qint64 column, qint64 byte) {
    return QStringLiteral("not capture text: a second column at line %1, column %2 (byte %3 of the file): a "
                          "line holds frame values and their separators only, never the addresses or "
                          "the character column of a hexadecimal view")
        .arg(line)
        .arg(column)
        .arg(byte);
}

bool parseCaptureText(const QByteArray& text, QByteArray* frames, QString* why) {
    bool anyDigit = false;
    bool notes = false;
    qsizetype line = 1;
    qsizetype column = 1;
    // Every value is a pair of digits, as the file writes them: a longer or shorter run of digits is no
    // frame value (the character column of a hexadecimal view line, a word of text), never made one.
    qsizetype digits = 0;
    qsizetype runColumn = 0;
    qsizetype runByte = 0;
    auto endRun = [&]() {
        if (digits == 0 || digits == 2) {
            digits = 0;
            return true;
        }
        if (why)
            *why =
                refusedAt(line, runColumn, runByte,
                          QStringLiteral("%1 hexadecimal digit(s) where a frame value has two").arg(digits));
        return false;
    };
    // Blanks since the last value of the line: a wider gap than the layout's two starts another column.
    bool lineHasValue = false;
    qsizetype gap = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char ch = text.at(i);
        if (ch == '#' && column == 1) {
            // A note runs to its line end, which the loop then counts.
            notes = true;
            while (i + 1 < text.size() && text.at(i + 1) != '\n' && text.at(i + 1) != '\r')
                ++i;
            continue;
        }
        if (hexDigit(ch) >= 0) {
            anyDigit = true;
            if (digits == 0 && lineHasValue && gap > kMaxLayoutGap) {
                if (why) *why = secondColumnAt(line, column, i + 1);
                return false;
            }
            if (digits++ == 0) {
                runColumn = column;
                runByte = i + 1;
            }
            ++column;
            continue;
        }
        // A byte that is no separator is named first: it says more than the digits before it.
        if (ch != ',' && ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') {
            if (why)
                *why = refusedAt(line, column, i + 1,
                                 QStringLiteral("byte 0x%1").arg(quint8(ch), 2, 16, QLatin1Char('0')));
            return false;
        }
        if (digits != 0) {
            lineHasValue = true;
            gap = 0;
        }
        if (!endRun()) return false;
        if (ch == ' ' || ch == '\t') ++gap;
        // A comma separates values whatever the blanks around it.
        if (ch == ',') lineHasValue = false;
        if (ch == '\n' || (ch == '\r' && (i + 1 >= text.size() || text.at(i + 1) != '\n'))) {
            ++line;
            column = 0;
            lineHasValue = false;
            gap = 0;
        }
        ++column;
    }
    if (!endRun()) return false;
    if (!anyDigit && !text.isEmpty()) {
        if (why) *why = QStringLiteral("not capture text: the file holds no hexadecimal frame value");
        return false;
    }
    if (!frames) return true;
    if (!notes) {
        *frames = readRawCapture(text);
        return true;
    }
    // A note's own characters are left out and its line end kept: a line end with no value open adds
    // nothing, so a note between two lines of frames neither ends a value nor adds one.
    QByteArray kept;
    kept.reserve(text.size());
    bool lineStart = true;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char ch = text.at(i);
        if (ch == '#' && lineStart) {
            while (i + 1 < text.size() && text.at(i + 1) != '\n' && text.at(i + 1) != '\r')
                ++i;
            continue;
        }
        kept.append(ch);
        lineStart = ch == '\n' || ch == '\r';
    }
    *frames = readRawCapture(kept);
    return true;
}

} // namespace tape
