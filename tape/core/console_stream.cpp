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
}

void ConsoleCore::feedFileDecode(const quint8* frames, qsizetype n) {
    const quint8 mask = m_table.mask8();
    for (qsizetype i = 0; i < n; ++i)
        encdASCII(frames[i] & mask);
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
