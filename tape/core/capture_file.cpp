#include "capture_file.h"

namespace tape {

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
    bool open = false;
    for (const char ch : text) {
        int digit = -1;
        if (ch >= '0' && ch <= '9')
            digit = ch - '0';
        else if (ch >= 'a' && ch <= 'f')
            digit = ch - 'a' + 10;
        else if (ch >= 'A' && ch <= 'F')
            digit = ch - 'A' + 10;
        if (digit >= 0) {
            value = quint8((value << 4) | digit);
            open = true;
        } else {
            frames.append(char(value));
            value = 0;
            open = false;
        }
    }
    if (open) frames.append(char(value));
    return frames;
}

} // namespace tape
