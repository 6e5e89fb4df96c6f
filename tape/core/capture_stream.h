#pragma once
// Capture text read in pieces: the rules of parseCaptureText (which bytes are refused, and where they are
// said to be) and of readRawCapture (which frames the text gives), for files too large to hold whole.
#include <QByteArray>
#include <QString>

namespace tape {

class CaptureTextReader {
public:
    // The next piece of the file. Appends its frames to frames (when given) and answers true, or false
    // with the reason in why() when the piece holds a byte that is not capture text.
    bool feed(const char* text, qsizetype n, QByteArray* frames);
    // The end of the file: false when it held no hexadecimal digit at all (an empty file is fine); the
    // value still open becomes the last frame.
    bool finish(QByteArray* frames);
    const QString& why() const { return m_why; }
    // Frames given so far.
    qint64 frames() const { return m_frames; }

private:
    bool endRun();

    qint64 m_offset = 0; // bytes before the current piece
    qint64 m_line = 1;
    qint64 m_column = 1;
    bool m_pendingCR = false; // a CR whose line-end-or-not depends on the next byte
    bool m_inNote = false;    // inside a line that began with '#'; its line end ends it
    bool m_anyDigit = false;
    quint8 m_value = 0;
    bool m_open = false;
    bool m_spaced = false;       // a blank or tab closed a value, and no comma has come since
    int m_digits = 0;            // digits of the value being read (a value has two)
    bool m_lineHasValue = false; // a value ended on this line
    qint64 m_gap = 0;            // blanks since that value
    qint64 m_runLine = 0;
    qint64 m_runColumn = 0;
    qint64 m_runByte = 0;
    qint64 m_frames = 0;
    QString m_why;
};

} // namespace tape
