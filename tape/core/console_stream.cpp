// The console's file decoding in pieces: the same decoder as nextCharForFile, fed a piece at a time, its
// runs handed on as they close instead of being kept.
#include "console_core.h"

namespace tape {

void ConsoleCore::beginFileDecode(RunSink* sink) {
    m_savedDisplay = {m_st, m_nomb, m_Recus};
    m_st = DecoderState{};
    m_nomb = 0;
    m_textatt = true;
    m_runSink = sink;
    const CodeTable& t = m_table;
    for (int shifted = 0; shifted < 2; ++shifted)
        for (int k = 0; k < 256; ++k) {
            const quint16 c = t.tableCd[size_t(k + (shifted ? t.shiftHow : 0))];
            const bool special = k == 0 || k == t.FIGu || k == t.LETr || k == t.baks || k == t.soul;
            m_plainFrames[size_t(shifted)][size_t(k)] =
                special || c < 0x20 || c == 0x7F ? char16_t(0) : char16_t(c);
        }
}

void ConsoleCore::feedFileDecode(const quint8* frames, qsizetype n) {
    const quint8 mask = m_table.mask8();
    // Plain characters reach the sink in runs of up to kRun rather than the display's 31: where a file's
    // runs are cut changes none of its bytes, and each run costs the sink a call and a check of room.
    constexpr qsizetype kRun = 4096;
    char16_t run[kRun];
    qsizetype i = 0;
    while (i < n) {
        // What encdASCII does with plain characters while no mark, accent or styled run is pending, kept
        // in registers until a frame needs the whole decoder.
        if (!m_st.Sou && !m_st.Bac && !m_st.atri) {
            const char16_t* plain = m_plainFrames[m_st.isLET ? 1 : 0].data();
            if (m_nomb != 0) purge(); // what came before goes first
            const qsizetype start = i;
            qsizetype k = 0;
            for (; i < n; ++i) {
                const char16_t c = plain[frames[i] & mask];
                if (c == 0) break;
                run[k++] = c;
                if (k == kRun) {
                    m_runSink->run(run, k, m_st.style);
                    k = 0;
                }
            }
            if (k != 0) m_runSink->run(run, k, m_st.style);
            if (i > start) {
                const char16_t last = plain[frames[i - 1] & mask];
                m_st.MAJ = last >= u'A' && last <= u'Z';
            }
            if (i == n) break;
        }
        encdASCII(frames[i] & mask);
        ++i;
    }
}

void ConsoleCore::endFileDecode() {
    if (m_nomb != 0) purge();
    m_textatt = false;
    m_runSink = nullptr;
    m_st = m_savedDisplay.st;
    m_nomb = m_savedDisplay.nomb;
    m_Recus = m_savedDisplay.recus;
}

} // namespace tape
