#include "stream_forms.h"

#include "console_core.h"
#include "utf8_stream.h"

#include <array>
#include <cmath>
#include <cstring>

namespace tape {

namespace {

using tvcore::ChunkedOutput;

class RawStream : public FormStream {
public:
    explicit RawStream(ChunkedOutput& out) : m_out(out) {}
    void frames(const quint8* f, qsizetype n) override { m_out.append(reinterpret_cast<const char*>(f), n); }
    void finish() override {}

private:
    ChunkedOutput& m_out;
};

// faitBin: masked frames in the table's bit order, two zero bytes after them.
class BinStream : public FormStream {
public:
    BinStream(const CodeTable& table, ChunkedOutput& out) : m_out(out) {
        const quint8 mask = table.mask8();
        for (int b = 0; b < 256; ++b) {
            const quint8 c = quint8(b) & mask;
            quint8 o = c;
            if (table.order) {
                o = 0;
                for (int p = 0; p < 8; ++p) {
                    const quint8 src = table.lordre[size_t(p)];
                    if (src < 8 && (c >> src) & 1) o |= quint8(1u << p);
                }
            }
            m_map[size_t(b)] = char(o);
        }
    }
    void frames(const quint8* f, qsizetype n) override {
        while (n > 0) {
            const qsizetype k = qMin(n, m_out.capacity());
            char* p = m_out.room(k);
            for (qsizetype i = 0; i < k; ++i)
                *p++ = m_map[f[i]];
            m_out.wrote(p);
            f += k;
            n -= k;
        }
    }
    void finish() override { m_out.append("\0\0", 2); }

private:
    ChunkedOutput& m_out;
    std::array<char, 256> m_map{};
};

// writeRawCapture: two lowercase digits a frame, a comma between frames, a line end after every 16th and
// the last. What follows a frame is only known once the next one comes (or the capture ends).
class SrtStream : public FormStream {
public:
    SrtStream(CaptureWriteOptions options, ChunkedOutput& out) : m_out(out), m_comma(options.commaAtEnd) {
        static const char digits[] = "0123456789abcdef";
        for (int b = 0; b < 256; ++b) {
            const int f = options.sevenBit ? (b & 0x7F) : b;
            m_digits[size_t(b)] = {digits[f >> 4], digits[f & 15]};
        }
    }
    void frames(const quint8* f, qsizetype n) override {
        constexpr qsizetype kPiece = 4096; // at most 4 bytes a frame
        while (n > 0) {
            const qsizetype k = qMin(n, kPiece);
            char* p = m_out.room(4 * k);
            for (qsizetype i = 0; i < k; ++i) {
                if (m_count > 0) {
                    if (m_count % 16 == 0) {
                        if (m_comma) *p++ = ',';
                        *p++ = '\n';
                    } else {
                        *p++ = ',';
                    }
                }
                const auto& d = m_digits[f[i]];
                *p++ = d[0];
                *p++ = d[1];
                ++m_count;
            }
            m_out.wrote(p);
            f += k;
            n -= k;
        }
    }
    void finish() override {
        if (m_count == 0) return;
        if (m_comma) m_out.append(',');
        m_out.append('\n');
    }

private:
    ChunkedOutput& m_out;
    bool m_comma;
    qint64 m_count = 0;
    std::array<std::array<char, 2>, 256> m_digits{};
};

// The hexadecimal display: for each file, lines of 16 frames (the last one of a file may be shorter), each
// "\n", a blank, the masked frames as "XX " with one more blank after the 8th and the 16th place, then the
// characters of the frames; UTF-8.
class HexStream : public FormStream {
public:
    HexStream(ConsoleCore& core, ChunkedOutput& out) : m_core(core), m_out(out) {
        static const char digits[] = "0123456789ABCDEF";
        m_mask = core.table().mask8();
        for (int b = 0; b < 256; ++b)
            m_hex[size_t(b)] = {digits[b >> 4], digits[b & 15], ' '};
        // Without a shift a frame's character depends on nothing else.
        m_fixed = core.table().shiftHow == 0;
        if (m_fixed)
            for (int b = 0; b < 256; ++b)
                m_column[size_t(b)] = core.hexaASCII(quint8(b));
    }
    void frames(const quint8* f, qsizetype n) override {
        if (m_held > 0) {
            const qsizetype k = qMin<qsizetype>(n, 16 - m_held);
            std::memcpy(m_line.data() + m_held, f, size_t(k));
            m_held += int(k);
            f += k;
            n -= k;
            if (m_held < 16) return;
            line(m_line.data(), 16);
            m_held = 0;
        }
        for (; n >= 16; f += 16, n -= 16)
            line(f, 16);
        if (n > 0) {
            std::memcpy(m_line.data(), f, size_t(n));
            m_held = int(n);
        }
    }
    void endCapture() override {
        if (m_held > 0) line(m_line.data(), m_held);
        m_held = 0;
    }
    void finish() override { endCapture(); }

private:
    void line(const quint8* f, int n) {
        // 52 characters of digits and blanks, then 16 characters of at most 3 bytes each (4 for a pair).
        char* p = m_out.room(52 + 16 * 3 + 1);
        *p++ = '\n';
        *p++ = ' ';
        std::array<char16_t, 16> column;
        for (int j = 0; j < 16; ++j) {
            if (j < n) {
                const quint8 b = f[j] & m_mask;
                std::memcpy(p, m_hex[b].data(), 3);
                column[size_t(j)] = m_fixed ? m_column[b] : m_core.hexaASCII(b);
            } else {
                std::memcpy(p, "   ", 3);
                column[size_t(j)] = u' ';
            }
            p += 3;
            if (j == 7 || j == 15) *p++ = ' ';
        }
        tvcore::Utf8Stream utf8;
        p = utf8.put(column.data(), 16, p);
        p = utf8.finish(p);
        m_out.wrote(p);
    }

    ConsoleCore& m_core;
    ChunkedOutput& m_out;
    quint8 m_mask = 0xFF;
    bool m_fixed = false;
    std::array<std::array<char, 3>, 256> m_hex{};
    std::array<char16_t, 256> m_column{};
    std::array<quint8, 16> m_line{};
    int m_held = 0; // frames of an unfinished line
};

// The decoded text, in the forms that take it whole (UTF-8, the UTF-16 text file, RTF).
class DecodedStream : public FormStream, protected ConsoleCore::RunSink {
public:
    DecodedStream(ConsoleCore& core, ChunkedOutput& out) : m_core(core), m_out(out) {
        m_core.beginFileDecode(this);
    }
    ~DecodedStream() override {
        if (!m_ended) m_core.endFileDecode();
    }
    void frames(const quint8* f, qsizetype n) override { m_core.feedFileDecode(f, n); }
    void finish() override {
        m_ended = true;
        m_core.endFileDecode(); // the last run comes out here
        end();
    }

protected:
    virtual void end() = 0;
    ConsoleCore& m_core;
    ChunkedOutput& m_out;
    bool m_ended = false;
};

class Utf8TextStream : public DecodedStream {
public:
    using DecodedStream::DecodedStream;
    void run(const char16_t* text, qsizetype n, int) override {
        m_out.wrote(m_utf8.put(text, n, m_out.room(tvcore::Utf8Stream::room(n))));
    }
    void end() override { m_out.wrote(m_utf8.finish(m_out.room(1))); }

private:
    tvcore::Utf8Stream m_utf8;
};

// faitText: byte-order mark FF FE, then each unit low byte first.
class Utf16TextStream : public DecodedStream {
public:
    Utf16TextStream(ConsoleCore& core, ChunkedOutput& out) : DecodedStream(core, out) {
        m_out.append("\xFF\xFE", 2);
    }
    void run(const char16_t* text, qsizetype n, int) override {
        char* p = m_out.room(2 * n);
        for (qsizetype i = 0; i < n; ++i) {
            *p++ = char(text[i] & 0xFF);
            *p++ = char(text[i] >> 8);
        }
        m_out.wrote(p);
    }
    void end() override {}
};

// writeRtf, run by run.
class RtfStream : public DecodedStream {
public:
    RtfStream(ConsoleCore& core, ChunkedOutput& out, const RtfFont& font)
        : DecodedStream(core, out), m_halfPoints(int(std::lround(font.pointSize * 2))) {
        // The heading of an empty document is the heading of every one; only its closing brace goes.
        QByteArray head = writeRtf({}, font);
        head.chop(2);
        m_out.append(head);
    }
    void run(const char16_t* text, qsizetype n, int style) override {
        if (n == 0) return;
        if (style != m_current) {
            QByteArray w = "\\plain\\f0\\fs" + QByteArray::number(m_halfPoints);
            if (styleUnderlined(style)) w += "\\ul";
            if (styleRed(style)) w += "\\cf1";
            if (styleOblique(style)) w += "\\i";
            w += ' ';
            m_out.append(w);
            m_current = style;
        }
        static const char hex[] = "0123456789abcdef";
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = text[i];
            char* p = m_out.room(12); // "\u-32768?" at most
            if (u == '\n' && m_afterCR) {
                m_afterCR = false;
                continue;
            }
            m_afterCR = (u == '\r');
            if (u == '\r' || u == '\n') {
                std::memcpy(p, "\\par\n", 5);
                p += 5;
            } else if (u == '\t') {
                std::memcpy(p, "\\tab ", 5);
                p += 5;
            } else if (u == '\\' || u == '{' || u == '}') {
                *p++ = '\\';
                *p++ = char(u);
            } else if (u < 0x20) {
                *p++ = '\\';
                *p++ = '\'';
                *p++ = hex[u >> 4];
                *p++ = hex[u & 15];
            } else if (u < 0x7F) {
                *p++ = char(u);
            } else {
                *p++ = '\\';
                *p++ = 'u';
                const QByteArray number = QByteArray::number(qint16(u));
                std::memcpy(p, number.constData(), size_t(number.size()));
                p += number.size();
                *p++ = '?';
            }
            m_out.wrote(p);
        }
    }
    void end() override { m_out.append("}\n", 2); }

private:
    int m_halfPoints;
    int m_current = -1;
    bool m_afterCR = false; // a CR LF pair is one paragraph end, even across two runs
};

} // namespace

std::unique_ptr<FormStream> makeFormStream(StreamForm form, ConsoleCore& core, ChunkedOutput& out,
                                           CaptureWriteOptions srt, const RtfFont& font) {
    switch (form) {
    case StreamForm::Utf8:
        return std::make_unique<Utf8TextStream>(core, out);
    case StreamForm::Text:
        return std::make_unique<Utf16TextStream>(core, out);
    case StreamForm::Rtf:
        return std::make_unique<RtfStream>(core, out, font);
    case StreamForm::Bin:
        return std::make_unique<BinStream>(core.table(), out);
    case StreamForm::Srt:
        return std::make_unique<SrtStream>(srt, out);
    case StreamForm::Hex:
        return std::make_unique<HexStream>(core, out);
    case StreamForm::Raw:
        return std::make_unique<RawStream>(out);
    }
    return nullptr;
}

} // namespace tape
