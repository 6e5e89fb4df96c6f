#pragma once
// The card console without its window: the loaded code table, the test deck, the deck of cards read
// since start-up and its renderings. The program's Console, zazozid-cli and the tests drive this class;
// what it shows goes to a ConsoleSink (the text view, or nothing).
#include "card_code.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

namespace card {

class ConsoleSink {
public:
    virtual ~ConsoleSink() = default;
    // The whole rendering changed: show text instead of what is shown.
    virtual void replaceAll(const QString& text) = 0;
    // One more card: add text at the end and scroll there. Never followed by a full re-render.
    virtual void append(const QString& text) = 0;
    // A table was loaded under this display name.
    virtual void setDisplayName(const QString& name) = 0;
};

class ConsoleCore {
public:
    explicit ConsoleCore(ConsoleSink* sink = nullptr);
    void setSink(ConsoleSink* sink) { m_sink = sink; }

    // Empty table, reset test deck, empty deck and renderings.
    void consoleInit();

    // Loads the table file; on refusal answers false, says why in reason, and changes nothing.
    bool tableCodage(const QString& path, QString* reason = nullptr);
    // The same from an already parsed file.
    void tableCodage(const TableFile& table);

    void fausseCarte(const QList<QPair<QString, QString>>& entries);
    // Copies test card n into dest (80 words; a blank card when n is out of range); answers whether a
    // further test card follows.
    bool m600_copy_code(quint16* dest, qint32 n) const;

    // One card in the current mode, ending with a line feed.
    QString encode(const Card& c) const;
    // What a keypunch printed over each column: one character per column (the first of a longer text),
    // whatever the display mode; kUnknownMark as the text view shows it.
    QString printedColumns(const Card& c) const;
    void encodeInto(QString& out, const Card& c) const;

    // Shows the loaded table as test cards, which join the deck.
    void voirCodage();

    void metLhexa(bool flag);
    bool lhexa() const { return m_lhexa; }

    // Adds one card (160 bytes; shorter data is completed with blank columns, longer cut) and appends
    // its rendering. why is the caller's status of the card (the controller passes its pass's bitmap); the
    // console takes every card alike and does not look at it.
    void prendre(const QByteArray& cardData, qint64 why = 0);

    void afficher();      // full rendering into the sink
    void consoleEfface(); // empty deck and view
    void faitTexte();
    void faitHexa();

    // What a re-read took from its file and what it left out.
    struct ReReadReport {
        qsizetype cards = 0;          // whole cards found in the file
        qsizetype droppedColumns = 0; // columns after the last whole card, left out of the deck
        qsizetype droppedFrom = 0;    // byte offset in the file where those columns begin
        qsizetype droppedBytes = 0;   // bytes of the file they came from (0 when nothing was dropped)
        QString refused;              // why the file is no raw card capture (nothing was taken)
    };
    // Re-reads raw capture bytes after (add) or instead of (replace) the deck. Only whole cards enter the
    // deck; columns after the last whole card are left out and counted in report. Files shorter than one
    // card's 160 bytes, or holding no whole card, are ignored: answers false and changes nothing. So is a
    // file that holds anything but hexadecimal digits, commas and line ends (report->refused says where).
    bool relire(const QByteArray& fileBytes, bool replace, ReReadReport* report = nullptr);

    // Cards were read or re-read since the deck was last saved or cleared (the test cards of voirCodage
    // come from the table, not from a reader, and do not count).
    bool unsaved() const { return m_unsaved; }
    void markSaved() { m_unsaved = false; }

    // State, read-only.
    const QByteArray& paquets() const { return m_paquets; }
    // "to show": the deck rendered as the view shows it, text or hexadecimal lines as lhexa() says.
    const QString& montrer() const { return m_montrer; }
    // The deck rendered as raw capture text (the "x" of hexadecimal), made by faitHexa() for a save.
    const QByteArray& montrex() const { return m_montrex; }
    // "total": the whole cards of the deck at its last full rendering (faitTexte or faitHexa).
    quint32 cumul() const { return m_cumul; }
    qint32 nbrCarte() const { return m_nbrCarte; }
    const QByteArray& badCard() const { return m_badCard; }
    qsizetype wholeCards() const { return m_paquets.size() / kCardBytes; }
    bool hasTable() const { return !m_tableCode.isEmpty(); }
    const QVector<QString>& tableCode() const { return m_tableCode; }
    // Which patterns the loaded table names (a key of the file); the others render as its blank.
    const QVector<bool>& defined() const { return m_defined; }
    // Shows a punched column whose pattern the table does not name as kUnknownMark instead of the table's
    // blank, so that holes never pass for a blank column (a lace column, a mispunch). Re-renders the deck.
    void setMarkUnknown(bool on);
    bool markUnknown() const { return m_markUnknown; }
    // Punched columns of the whole cards of the deck whose pattern the table does not name.
    qsizetype unknownColumns() const;
    static constexpr char16_t kUnknownMark = 0x00A4;
    QString displayName() const { return m_displayName; }
    // Keys of the last loaded table whose pattern value falls outside the table; they were left out.
    const QStringList& skippedKeys() const { return m_skipped; }

    // What a column shows while no table is loaded: blank stays blank, a punched column shows the
    // replacement character, so holes are never silently rendered as spaces.
    static constexpr char16_t kNoTableMark = 0xFFFD;

private:
    void rebuildFastPath();

    ConsoleSink* m_sink = nullptr;
    QVector<QString> m_tableCode;
    QVector<bool> m_defined;
    bool m_markUnknown = false;
    // When every pattern's text is one UTF-16 unit (the usual case) rendering copies from here.
    QVector<char16_t> m_single;
    QString m_displayName;
    QStringList m_skipped;
    QByteArray m_badCard;
    qint32 m_nbrCarte = 0;
    bool m_lhexa = false;

    QByteArray m_paquets;
    QString m_montrer;    // see montrer()
    QByteArray m_montrex; // see montrex()
    quint32 m_cumul = 0;  // see cumul()
    bool m_unsaved = false;
};

} // namespace card
