#include "capture_stream.h"
#include "capture_file.h"

namespace tape {

bool CaptureTextReader::endRun() {
    if (m_digits == 0 || m_digits == 2) {
        m_digits = 0;
        return true;
    }
    m_why =
        QStringLiteral("not capture text: %1 hexadecimal digit(s) where a frame value has two at line %2, "
                       "column %3 (byte %4 of the file)")
            .arg(m_digits)
            .arg(m_runLine)
            .arg(m_runColumn)
            .arg(m_runByte);
    return false;
}

bool CaptureTextReader::feed(const char* text, qsizetype n, QByteArray* frames) {
    for (qsizetype i = 0; i < n; ++i) {
        const char ch = text[i];
        // Where a CR stands in the lines is known only now: before an LF it is one more column of the
        // line the LF ends.
        if (m_pendingCR) {
            m_pendingCR = false;
            if (ch == '\n') {
                ++m_column;
            } else {
                ++m_line;
                m_column = 1;
            }
        }
        if (m_inNote) {
            if (ch != '\n' && ch != '\r') continue;
            m_inNote = false;
        } else if (ch == '#' && m_column == 1) {
            m_inNote = true;
            continue;
        }
        const int digit = hexDigit(ch);
        if (digit >= 0) {
            m_anyDigit = true;
            if (m_digits == 0 && m_lineHasValue && m_gap > kMaxLayoutGap) {
                m_why = secondColumnAt(m_line, m_column, m_offset + i + 1);
                return false;
            }
            if (m_digits++ == 0) {
                m_runLine = m_line;
                m_runColumn = m_column;
                m_runByte = m_offset + i + 1;
            }
            ++m_column;
            m_value = quint8((m_value << 4) | digit);
            m_open = true;
            m_spaced = false;
            continue;
        }
        // A byte that is no separator is named first: it says more than the digits before it.
        if (ch != ',' && ch != ' ' && ch != '\t' && ch != '\r' && ch != '\n') {
            m_why = QStringLiteral("not capture text: byte 0x%1 at line %2, column %3 (byte %4 of the file)")
                        .arg(quint8(ch), 2, 16, QLatin1Char('0'))
                        .arg(m_line)
                        .arg(m_column)
                        .arg(m_offset + i + 1);
            return false;
        }
        if (m_digits != 0) {
            m_lineHasValue = true;
            m_gap = 0;
        }
        if (!endRun()) return false;
        if (ch == ' ' || ch == '\t') ++m_gap;
        // A comma separates values whatever the blanks around it.
        if (ch == ',') m_lineHasValue = false;
        if (ch == '\r') {
            m_pendingCR = true;
        } else if (ch == '\n') {
            ++m_line;
            m_column = 1;
        } else {
            ++m_column;
        }
        if (ch == '\r' || ch == '\n') {
            m_lineHasValue = false;
            m_gap = 0;
        }
        // Line ends, blanks and tabs only close a value that is open; a comma ends one, or separates the
        // value a blank closed from the next.
        const bool blank = ch == ' ' || ch == '\t';
        if (ch == ',' && m_spaced) {
            m_spaced = false;
            continue;
        }
        if (ch != ',') {
            if (!blank) m_spaced = false;
            if (!m_open) continue;
            m_spaced = blank;
        }
        if (frames) frames->append(char(m_value));
        ++m_frames;
        m_value = 0;
        m_open = false;
    }
    m_offset += n;
    return true;
}

bool CaptureTextReader::finish(QByteArray* frames) {
    if (!endRun()) return false;
    if (!m_anyDigit && m_offset > 0) {
        m_why = QStringLiteral("not capture text: the file holds no hexadecimal frame value");
        return false;
    }
    if (m_open) {
        if (frames) frames->append(char(m_value));
        ++m_frames;
        m_open = false;
    }
    return true;
}

} // namespace tape
