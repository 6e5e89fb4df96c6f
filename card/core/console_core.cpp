#include "console_core.h"

#include <cstring>

namespace card {

ConsoleCore::ConsoleCore(ConsoleSink* sink) : m_sink(sink) {
    consoleInit();
}

void ConsoleCore::consoleInit() {
    m_tableCode.clear();
    m_defined.clear();
    m_single.clear();
    m_skipped.clear();
    m_nbrCarte = 0;
    m_badCard = QByteArray(kCardBytes, '\0');
    m_paquets.clear();
    m_unsaved = false;
    m_cumul = 0;
    m_montrer.clear();
    m_montrex.clear();
}

bool ConsoleCore::tableCodage(const QString& path, QString* reason) {
    TableFile table;
    if (!readTableFile(path, &table, reason)) return false;
    tableCodage(table);
    return true;
}

void ConsoleCore::tableCodage(const TableFile& table) {
    m_displayName = table.displayName;
    if (m_sink) m_sink->setDisplayName(m_displayName);
    fausseCarte(table.entries);

    m_tableCode = QVector<QString>(kTableSize, QStringLiteral(" "));
    m_defined = QVector<bool>(kTableSize, false);
    m_skipped.clear();
    for (const auto& [key, text] : table.entries) {
        const quint64 value = patternValue(key);
        // Repeated or out-of-range rows can sum past the table; such a key names no column anyway.
        if (value >= quint64(kTableSize)) {
            m_skipped.append(key);
            continue;
        }
        m_tableCode[qsizetype(value)] = text;
        m_defined[qsizetype(value)] = true;
    }
    rebuildFastPath();

    if (!m_paquets.isEmpty() && !m_lhexa) afficher();
}

void ConsoleCore::rebuildFastPath() {
    m_single.clear();
    QVector<char16_t> single(kPatternMask + 1);
    for (int i = 0; i <= kPatternMask; ++i) {
        if (m_markUnknown && i != 0 && !m_defined[i]) {
            single[i] = kUnknownMark;
            continue;
        }
        const QString& t = m_tableCode[i];
        if (t.size() != 1) return;
        single[i] = t.at(0).unicode();
    }
    m_single = std::move(single);
}

void ConsoleCore::fausseCarte(const QList<QPair<QString, QString>>& entries) {
    m_nbrCarte = 0;
    TestDeck deck = buildTestDeck(entries);
    if (deck.cards == 0) return;
    m_nbrCarte = deck.cards;
    m_badCard = std::move(deck.bytes);
}

bool ConsoleCore::m600_copy_code(quint16* dest, qint32 n) const {
    if (dest) {
        const qint64 offset = qint64(n) * kCardBytes;
        if (n >= 0 && offset + kCardBytes <= m_badCard.size())
            std::memcpy(dest, m_badCard.constData() + offset, kCardBytes);
        else
            std::memset(dest, 0, kCardBytes);
    }
    return n < m_nbrCarte - 1;
}

void ConsoleCore::encodeInto(QString& out, const Card& c) const {
    if (m_lhexa) {
        appendHexCard(out, c);
        return;
    }
    if (m_tableCode.isEmpty()) {
        for (quint16 w : c)
            out.append(QChar((w & kPatternMask) ? kNoTableMark : u' '));
    } else if (!m_single.isEmpty()) {
        const qsizetype start = out.size();
        out.resize(start + kColumns);
        QChar* p = out.data() + start;
        for (quint16 w : c)
            *p++ = QChar(m_single[w & kPatternMask]);
    } else {
        for (quint16 w : c) {
            const int p = w & kPatternMask;
            if (m_markUnknown && p != 0 && !m_defined[p])
                out.append(QChar(kUnknownMark));
            else
                out.append(m_tableCode[p]);
        }
    }
    out.append(QLatin1Char('\n'));
}

QString ConsoleCore::encode(const Card& c) const {
    QString s;
    encodeInto(s, c);
    return s;
}

QString ConsoleCore::printedColumns(const Card& c) const {
    QString s;
    s.reserve(kColumns);
    for (quint16 w : c) {
        const int p = w & kPatternMask;
        if (m_tableCode.isEmpty())
            s += QChar(p ? kNoTableMark : u' ');
        else if (m_markUnknown && p != 0 && !m_defined[p])
            s += QChar(kUnknownMark);
        else
            s += m_tableCode[p].isEmpty() ? QChar(u' ') : m_tableCode[p].at(0);
    }
    return s;
}

void ConsoleCore::voirCodage() {
    // The test cards are made from the table, not read: they are shown after the deck and never enter it,
    // so no save, count, compare or merge ever takes them for cards of the deck. The next full rendering
    // of the deck shows it alone again.
    m_montrer.append(m_displayName);
    m_montrer.append(QLatin1Char('\n'));
    for (qint32 k = 0;; ++k) {
        Card c{};
        const bool more = m600_copy_code(c.data(), k);
        encodeInto(m_montrer, c);
        if (!more) break;
    }
    if (m_sink) m_sink->replaceAll(m_montrer);
}

void ConsoleCore::setMarkUnknown(bool on) {
    if (on == m_markUnknown) return;
    m_markUnknown = on;
    if (m_tableCode.isEmpty()) return;
    rebuildFastPath();
    if (!m_paquets.isEmpty() && !m_lhexa) afficher();
}

qsizetype ConsoleCore::unknownColumns() const {
    if (m_defined.isEmpty()) return 0;
    qsizetype n = 0;
    const qsizetype words = wholeCards() * kColumns;
    const char* p = m_paquets.constData();
    for (qsizetype i = 0; i < words; ++i, p += 2) {
        quint16 w;
        std::memcpy(&w, p, 2);
        const int pattern = w & kPatternMask;
        if (pattern != 0 && !m_defined[pattern]) ++n;
    }
    return n;
}

void ConsoleCore::metLhexa(bool flag) {
    m_lhexa = flag;
    if (!m_paquets.isEmpty()) afficher();
}

void ConsoleCore::prendre(const QByteArray& cardData, qint64 /*why*/) {
    QByteArray bytes = cardData.left(kCardBytes);
    if (bytes.size() < kCardBytes) bytes.append(QByteArray(kCardBytes - bytes.size(), '\0'));
    m_paquets.append(bytes);
    m_unsaved = true;
    const QString s = encode(cardFromBytes(bytes.constData()));
    m_montrer.append(s);
    if (m_sink) m_sink->append(s);
}

void ConsoleCore::afficher() {
    faitTexte();
    if (m_sink) m_sink->replaceAll(m_montrer);
}

void ConsoleCore::consoleEfface() {
    m_paquets.clear();
    m_unsaved = false;
    m_montrer.clear();
    if (m_sink) m_sink->replaceAll(QString());
}

void ConsoleCore::faitTexte() {
    const qsizetype cards = wholeCards();
    m_cumul = quint32(cards);
    m_montrer.clear();
    // A deck without one whole card (a re-read of a file that was no capture) shows and saves nothing
    // rather than the rendering of a deck it no longer holds.
    if (cards == 0) return;
    m_montrer.reserve(cards * (m_lhexa ? 5 * 68 + 1 : kColumns + 1));
    const char* p = m_paquets.constData();
    for (qsizetype i = 0; i < cards; ++i, p += kCardBytes)
        encodeInto(m_montrer, cardFromBytes(p));
}

void ConsoleCore::faitHexa() {
    const qsizetype cards = wholeCards();
    m_cumul = quint32(cards);
    m_montrex.clear();
    if (cards == 0) return;
    m_montrex.reserve(cards * 320);
    const char* p = m_paquets.constData();
    for (qsizetype i = 0; i < cards; ++i, p += kCardBytes)
        appendCaptureCard(m_montrex, cardFromBytes(p));
}

bool ConsoleCore::relire(const QByteArray& fileBytes, bool replace, ReReadReport* report) {
    if (report) *report = {};
    if (fileBytes.size() < kCardBytes) return false;
    if (QString why = captureProblem(fileBytes); !why.isEmpty()) {
        if (report) report->refused = std::move(why);
        return false;
    }
    qsizetype wholeBytes = 0;
    QByteArray words = parseCapture(fileBytes, &wholeBytes);
    // The deck holds whole cards only: a partial card would put every later card, new ones included, out
    // of step in every save while the view still looked right.
    const qsizetype keep = words.size() / kCardBytes * kCardBytes;
    if (report) {
        report->cards = keep / kCardBytes;
        report->droppedColumns = (words.size() - keep) / 2;
        report->droppedFrom = wholeBytes;
        report->droppedBytes = report->droppedColumns > 0 ? fileBytes.size() - wholeBytes : 0;
    }
    if (keep == 0) return false;
    words.truncate(keep);
    if (replace)
        m_paquets = std::move(words);
    else
        m_paquets.append(words);
    // Cards read back from a file are kept there already: a replaced deck has nothing to save, an added
    // file changes nothing about what was unsaved before.
    if (replace) m_unsaved = false;
    afficher();
    return true;
}

} // namespace card
