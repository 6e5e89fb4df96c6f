#include "console_core.h"

#include "atomic_file.h"

namespace tape {

namespace {

struct Diacritic {
    quint16 accent;
    quint16 afterCapital;
    quint16 otherwise;
};

constexpr Diacritic kDiacr[7] = {
    {0x27, 0x0301, 0x030D}, {0x60, 0x0300, 0x0300}, {0x5E, 0x0302, 0x0302}, {0x22, 0x0308, 0x030D},
    {0xB4, 0x0301, 0x0301}, {0xA8, 0x0308, 0x0308}, {0xD1, 0x0336, 0x0336},
};

bool isControl(quint16 c) {
    return c < 0x20 || c == 0x7F;
}

// Style numbers beyond int still mean "oblique and underlined"; a negative one stays apart from the others.
int styleOf(qint64 s) {
    return s >= StylePlain && s <= StyleUnderlinedRed ? int(s) : (s < 0 ? -1 : int(StyleOblique));
}

} // namespace

ConsoleCore::ConsoleCore(TextSink* sink) : m_sink(sink) {
    m_brut.reserve(1000);
}

bool ConsoleCore::faitTable(const QString& path, QString* why) {
    QByteArray bytes;
    QString error;
    if (path.isEmpty()) {
        m_lastReport = {QStringLiteral("no table file given"), {}};
        if (why) *why = m_lastReport.refusal;
        return false;
    }
    // A code table is a few kilobytes; a file far larger is not one (and /dev/zero would never end).
    constexpr qint64 kMaxTableBytes = 1 << 20;
    if (!tvcore::readWholeFile(path, &bytes, &error, kMaxTableBytes)) {
        m_lastReport = {error.isEmpty() ? QStringLiteral("the file cannot be read") : error, {}};
        if (why) *why = m_lastReport.refusal;
        return false;
    }
    return faitTableData(bytes, path, why);
}

bool ConsoleCore::faitTableData(const QByteArray& bytes, const QString& path, QString* why) {
    if (!loadCodeTable(bytes, m_table, &m_lastReport)) {
        if (why) *why = m_lastReport.refusal;
        return false;
    }
    m_defoCode = path;
    if (m_sink) m_sink->nameChanged(m_table.nameCode);
    redecodeWhole();
    return true;
}

void ConsoleCore::voirTable() {
    if (!m_sink) return;
    for (const QString& piece : tableViewPieces(m_table))
        m_sink->appendPlain(piece);
    m_sink->flush();
}

// Whenever the whole capture is shown again it must look the same as the first time: the decoder starts
// unshifted, with no pending mark and in plain style, whatever the end of the previous display left.
void ConsoleCore::redecodeWhole() {
    m_st = DecoderState{};
    m_nomb = 0;
    if (m_brut.isEmpty()) return;
    const QByteArray fuori = std::exchange(m_brut, QByteArray());
    m_brut.reserve(fuori.size());
    if (m_sink) m_sink->clear();
    // The same frames shown again: nothing new to save.
    const bool unsaved = m_unsaved;
    decode(fuori, false, false);
    m_unsaved = unsaved;
}

void ConsoleCore::nextChar(const QByteArray& frames, bool why) {
    decode(frames, why, true);
}

// A bell belongs to the moment its frame comes off the tape: showing, re-reading or saving the capture
// again must stay silent.
void ConsoleCore::decode(const QByteArray& frames, bool why, bool fromReader) {
    const qsizetype n = frames.size();
    // Test frames are made by the board, not read from the tape: they are shown while the test runs and
    // never kept. The first frames after them show the capture again without their lines.
    if (m_cetest && !why && n > 0) dropTestLines();
    m_cetest = why;
    if (n == 0) return;
    m_ringing = fromReader && !why;
    if (!why) {
        m_brut.append(frames);
        m_unsaved = true;
    }
    const auto* f = reinterpret_cast<const quint8*>(frames.constData());
    if (m_hexa || why) {
        for (qsizetype start = 0; start < n; start += 16) {
            const int count = int(qMin<qsizetype>(16, n - start));
            std::copy(f + start, f + start + count, m_recu.begin());
            m_recu[count] = 0;
            m_nomb = count;
            // A test line stands for no frame of the capture: nothing marks it.
            hexaFlush(why ? -1 : m_brut.size() - n + start);
            m_nomb = 0;
        }
    } else {
        m_textatt = false;
        const quint8 mask = m_table.mask8();
        for (qsizetype i = 0; i < n; ++i)
            encdASCII(f[i] & mask);
        if (m_nomb != 0) purge();
    }
    m_ringing = false;
    if (m_sink) m_sink->flush();
}

StyledText ConsoleCore::nextCharForFile(const QByteArray& frames) {
    // A file is a function of the capture and the table alone: decode from the initial state and give the
    // display its own state back afterwards.
    const DecoderState saved = m_st;
    const int savedNomb = m_nomb;
    const auto savedRecus = m_Recus;
    m_st = DecoderState{};
    m_nomb = 0;
    m_textatt = true;
    m_strtf.clear();
    const auto* f = reinterpret_cast<const quint8*>(frames.constData());
    const quint8 mask = m_table.mask8();
    for (qsizetype i = 0; i < frames.size(); ++i)
        encdASCII(f[i] & mask);
    if (m_nomb != 0) purge();
    m_textatt = false;
    m_st = saved;
    m_nomb = savedNomb;
    m_Recus = savedRecus;
    return std::exchange(m_strtf, StyledText());
}

void ConsoleCore::encdASCII(quint8 leKar) {
    const CodeTable& t = m_table;
    if (leKar == 0) {
        m_st.Sou = false;
        m_st.Bac = false;
        return;
    }
    if (leKar == t.FIGu) {
        m_st.isLET = false;
        return;
    }
    if (leKar == t.LETr) {
        m_st.isLET = true;
        return;
    }
    if (leKar == t.baks) {
        m_st.Bac = true;
        return;
    }
    if (leKar == t.soul) {
        if (!m_st.atri) {
            purge();
            attributs(t.colr);
            m_st.atri = true;
        }
        m_st.Sou = true;
        return;
    }
    const qint64 index = leKar + (m_st.isLET ? t.shiftHow : 0);
    const quint16 coder = t.tableCd[size_t(index)]; // shiftHow is kept within 0..256 by the loader
    if (isControl(coder)) {
        if (coder == 7) F06();
        if (coder == 13 || coder == 10 || coder == 9 || coder == 7) {
            if (m_st.atri) {
                purge();
                attributs(0);
            }
            ranger(coder, true);
            m_st.Sou = false;
            m_st.atri = false;
            m_st.Bac = false;
        }
        return;
    }
    if (m_st.Sou) {
        ranger(coder, true);
        m_st.Sou = false;
        return;
    }
    if (m_st.Bac) {
        m_st.Bac = false;
        const quint64 lecart = diacritq(coder);
        if (lecart != 0) ranger(quint16(lecart), false);
        return;
    }
    if (m_st.atri) {
        purge();
        attributs(0);
    }
    ranger(coder, true);
    m_st.Sou = false;
    m_st.atri = false;
}

quint64 ConsoleCore::diacritq(quint64 c) const {
    for (const Diacritic& d : kDiacr)
        if (d.accent == c) return m_st.MAJ ? d.afterCapital : d.otherwise;
    return 0;
}

void ConsoleCore::ranger(quint16 kara, bool natr) {
    m_Recus[size_t(m_nomb)] = kara;
    ++m_nomb;
    if ((m_nomb > 30 && !m_st.Bac && !m_st.Sou) || m_nomb > 45) purge();
    if (natr) m_st.MAJ = kara >= 0x41 && kara <= 0x5A;
}

void ConsoleCore::purge() {
    if (m_nomb == 0) return;
    if (m_textatt && m_runSink) { // a file decoded in pieces: the run goes on at once, nothing is kept
        const int n = std::exchange(m_nomb, 0);
        m_runSink->run(m_Recus.data(), n, m_st.style);
        return;
    }
    QString iterm(reinterpret_cast<const QChar*>(m_Recus.data()), m_nomb);
    m_nomb = 0;
    if (m_textatt)
        m_strtf.append({std::move(iterm), m_st.style});
    else if (m_sink)
        m_sink->appendRun(iterm, m_st.style);
}

void ConsoleCore::attributs(qint64 style) {
    m_st.style = styleOf(style);
}

void ConsoleCore::F06() {
    if (m_bell && m_ringing) m_bell();
}

quint16 ConsoleCore::hexaASCII(quint8 b) {
    const CodeTable& t = m_table;
    qint64 index = b;
    if (t.shiftHow != 0) {
        if (m_st.isLET) index = b + t.shiftHow;
        // A blank frame is never a shift, whatever a table without that shift says (0 = none).
        if (t.FIGu != 0 && b == t.FIGu) m_st.isLET = false;
        if (t.LETr != 0 && b == t.LETr) m_st.isLET = true;
    }
    const quint16 c = t.tableCd[size_t(index)];
    return isControl(c) ? quint16(0x2E) : c;
}

QString ConsoleCore::hexaLine(const quint8* frames, int n, bool test) {
    static const char digits[] = "0123456789ABCDEF";
    const quint8 m = test ? 0xFF : m_table.mask8();
    QString line;
    line.reserve(68);
    QString column;
    column.reserve(16);
    line += QLatin1Char('\n');
    line += QLatin1Char(' ');
    for (int j = 0; j < 16; ++j) {
        if (j < n) {
            const quint8 b = frames[j] & m;
            line += QLatin1Char(digits[b >> 4]);
            line += QLatin1Char(digits[b & 15]);
            line += QLatin1Char(' ');
            if (!test) column += QChar(hexaASCII(b));
        } else {
            line += QStringLiteral("   ");
            if (!test) column += QLatin1Char(' ');
        }
        if (j == 7 || j == 15) line += QLatin1Char(' ');
    }
    if (!test) line += column;
    return line;
}

void ConsoleCore::hexaFlush(qint64 firstFrame) {
    const QString line = hexaLine(m_recu.data(), m_nomb, m_cetest);
    if (m_sink) m_sink->appendHexLine(line, firstFrame);
}

void ConsoleCore::dropTestLines() {
    m_cetest = false;
    if (!m_brut.isEmpty()) {
        redecodeWhole();
        return;
    }
    m_st = DecoderState{};
    m_nomb = 0;
    if (m_sink) {
        m_sink->clear();
        m_sink->flush();
    }
}

void ConsoleCore::hexade(bool on) {
    m_hexa = on;
    redecodeWhole();
}

void ConsoleCore::efface() {
    if (m_sink) {
        m_sink->clear();
        m_sink->flush();
    }
    m_brut.clear();
    m_unsaved = false;
    m_cetest = false;
    m_nomb = 0;
}

void ConsoleCore::relire(const QByteArray& frames, bool replace) {
    if (replace) {
        // A new capture from its first frame: it shows as it would in a fresh console.
        m_brut.clear();
        if (m_sink) m_sink->clear();
        m_st = DecoderState{};
    } else {
        // The appended frames go on from the current shift and backspace state; an open styled run ends
        // here, so its style must end with it.
        m_st.MAJ = false;
        m_st.Sou = false;
        m_st.atri = false;
        m_st.style = 0;
    }
    m_nomb = 0;
    // Frames read back from a file are already kept there: replacing the capture with them leaves nothing
    // to save, and adding them changes nothing about what was unsaved before.
    const bool unsaved = replace ? false : m_unsaved;
    decode(frames, false, false);
    m_unsaved = unsaved;
}

QByteArray ConsoleCore::faitHexa(CaptureWriteOptions options) const {
    return writeRawCapture(m_brut, options);
}

QByteArray ConsoleCore::faitText() {
    const QString text = plainText(nextCharForFile(m_brut));
    QByteArray out;
    out.reserve(2 + 2 * text.size());
    out.append(char(0xFF)).append(char(0xFE));
    for (const QChar ch : text) {
        out.append(char(ch.unicode() & 0xFF));
        out.append(char(ch.unicode() >> 8));
    }
    return out;
}

QByteArray ConsoleCore::faitRTF(const RtfFont& font) {
    return writeRtf(nextCharForFile(m_brut), font);
}

QByteArray ConsoleCore::faitBin() const {
    const qsizetype n = m_brut.size();
    QByteArray out(n + 2, '\0');
    const quint8 mask = m_table.mask8();
    for (qsizetype i = 0; i < n; ++i) {
        const quint8 c = quint8(m_brut.at(i)) & mask;
        quint8 o = c;
        if (m_table.order) {
            o = 0;
            for (int p = 0; p < 8; ++p) {
                const quint8 src = m_table.lordre[size_t(p)];
                if (src < 8 && (c >> src) & 1) o |= quint8(1u << p);
            }
        }
        out[i] = char(o);
    }
    return out;
}

} // namespace tape
