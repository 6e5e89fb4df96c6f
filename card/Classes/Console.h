#pragma once
// Zazozid's console: the deck of cards read since start-up shown as text through the card code table
// or as hexadecimal patterns, and the commands that clear it, save it and read a saved deck back.
// The rules live in card::ConsoleCore; this class gives them a view, panels and alerts. The main
// window places view(), ceCodage() and the controls; the controller calls the operations below.
#include "console_core.h"
#include "deck_forms.h"
#include "display_throttle.h"
#include "provenance.h"
#include "uihost.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class QComboBox;
class QLineEdit;
class QWidget;

namespace tvgui {
class LineView;
}

namespace card {

class Console : public QObject, private ConsoleSink {
    Q_OBJECT
public:
    explicit Console(QObject* parent = nullptr);
    ~Console() override;

    // Widgets owned by the console until the main window adopts them.
    QWidget* view() const;             // the console text (o_texte)
    tvgui::LineView* lineView() const; // the same, as what it is
    QLineEdit* ceCodage() const;       // the loaded table's display name (o_ceCodage)
    QWidget* saveAccessory() const;    // o_lavue, holding the format pop-up o_choix
    QComboBox* choix() const;          // item 0 raw capture "brt", item 1 text "txt"
    QWidget* openAccessory() const;    // o_append, holding the re-read mode pop-up o_ajout
    QComboBox* ajout() const;          // item 0 add after the deck, item 1 replace it
    QString displayName() const { return m_core.displayName(); }

    // Controller-facing operations.
    void consoleInit();
    bool tableCodage(const QString& path);
    bool tableCodage(const QString& path, QString* reason);
    void voirCodage();
    void metLhexa(bool flag);
    // A card read entering an empty console starts a deck that no file holds yet.
    void prendre(const QByteArray& card, qint64 why);
    // While a reading runs (on), its cards reach the view at a display rate rather than one by one; off
    // writes what is still gathered at once. The deck itself never waits.
    void setLive(bool on);

    // The rest of the console.
    void consoleEfface();
    // The deck replaced by these cards (160 bytes each), shown again; the deck is no longer what a
    // reading produced, so a later save writes no record of that reading.
    void replaceDeck(const QByteArray& cards);
    void afficher();
    void afficher(const QString& s);
    void faitTexte() { m_core.faitTexte(); }
    void faitHexa() { m_core.faitHexa(); }
    QString priseFichier(const QString& q);
    QString prise_Donnee(const QString& q);
    // Copies the last card the card library read (its card_buffer) into dest, 80 words; nothing when
    // dest is null.
    void m600_copy_buffer(quint16* dest) const;

    const ConsoleCore& core() const { return m_core; }
    // The view option "Mark unknown punches": punched columns the table does not define show as a mark.
    void setMarkUnknown(bool on) { m_core.setMarkUnknown(on); }
    // Reads a deck file as a re-read does, without the panel: a raw capture, or by its extension column
    // binary (.cbn) or a text deck (.txt, .text, .asc). False with the reason when the file cannot be used.
    bool relireFichier(const QString& path, bool replace, QString* reason);
    // Whether relireFichier would take the file, without changing the deck; false with the reason.
    bool canReadFile(const QString& path, QString* reason) const;
    // The bytes a save to path writes, by its extension: the raw capture (brt), column binary (cbn), an
    // ASCII deck (asc, from the text view whichever view is shown), else the text as shown, UTF-16 with
    // byte-order mark.
    QByteArray deckData(const QString& path);
    // Writes the deck to path in the form its extension names, with its record beside it, as the save
    // panel's save does; false after an alert.
    bool saveTo(const QString& path);
    QString chemin() const { return m_chemin; }
    QString mechin() const { return m_mechin; }
    // The save panel of the last save, if any (its allowed type follows o_choix).
    const tvgui::FilePanelSpec* choixFichier() const { return m_choixFichier ? &*m_choixFichier : nullptr; }
    const tvgui::FilePanelSpec* choixDonnee() const { return m_choixDonnee ? &*m_choixDonnee : nullptr; }
    int appendMode() const { return m_append; }

    // The record written beside a saved deck (FILE.json): the deck now holds what this reading produced,
    // until it changes otherwise (re-read, cleared). The preference turns records off.
    void setReadingRecord(const tvcore::Provenance& record);
    // The record of a run that added its cards after `before` cards already in the deck: the first run
    // gives the record; a later one adds itself to its "readings" and "faults" (numbered in the deck).
    void addReadingRecord(const tvcore::Provenance& reading, qint64 before);
    bool hasReadingRecord() const { return m_hasRecord; }
    void setProvenanceOn(bool on) { m_provenanceOn = on; }
    bool provenanceOn() const { return m_provenanceOn; }
    // What the last re-read found beside its file (empty: no record).
    QString lastProvenance() const { return m_lastProvenance; }

    // The cards (from 1, ascending) a check of the deck names as wrong: marked in the view, in text and
    // in hexadecimal alike, now and whenever it is shown again.
    void markCards(const QList<qint64>& cards);
    const QList<qint64>& markedCards() const { return m_marked; }

    // The fixed-pitch console font at 12 points (the system's, checked to be really fixed-pitch).
    static QFont consoleFont();

    // Cards were read or re-read since the deck was last saved or cleared.
    bool unsaved() const { return m_core.unsaved(); }
    // The file the deck in the console is: the raw capture or column binary it was opened from or last
    // saved to, for as long as the deck is still that file's work (cards added to it keep it; Clear, a
    // replacing re-read, a deck replaced by a tool or cards entering an empty console end it). Empty: no
    // file, Save asks for one.
    QString currentFile() const { return m_current; }
    // Deck numbers of cards that went through the reader without being read: unaccounted for until the
    // deck is cleared or replaced, or the operator says they are back in front of the hopper. A saved
    // deck's record lists them.
    const QList<qint64>& missingCards() const { return m_missing; }
    void noteMissingCard(qint64 card);
    void missingCardsBack();

public slots:
    // Cards not saved yet are offered for saving first; Cancel, or a save that fails, keeps the deck.
    void a_effacer(QObject* sender = nullptr);
    // Answers whether the deck was written (false: nothing to save, panel cancelled, write failed).
    bool a_sauver(QObject* sender = nullptr);
    void a_relire(QObject* sender = nullptr);
    void a_choix(QObject* sender = nullptr);

signals:
    // The operator cleared the deck (it is empty now): counters of the last reading no longer apply.
    void cleared();
    // The deck was replaced or read back from a file (its cards may have changed without their number).
    void deckChanged();
    // currentFile() changed.
    void currentFileChanged(const QString& path);
    // missingCards() changed.
    void missingChanged();
    // A save wrote path; whole: every punch is kept there (false: a rendering, the deck still unsaved).
    void saved(const QString& path, bool whole);

private:
    void replaceAll(const QString& text) override;
    void append(const QString& text) override;
    void setDisplayName(const QString& name) override;
    void alert(const QString& text);
    void writePending();
    void applyMarks();
    void write(); // what is gathered, into the view
    QString suffixForChoice() const;
    // Column binary or a text deck into the deck; false with the reason, the deck unchanged.
    bool takeDeckForm(const QByteArray& bytes, DeckInput form, bool replace, QString* reason);
    // A file's cards entered the deck (replacing it, or added to it when it was empty or not).
    void noteSource(const QString& path, bool replace, bool wasEmpty);
    void setCurrent(const QString& path);
    QString m_current;
    QList<qint64> m_missing;

    ConsoleCore m_core;
    QPointer<tvgui::LineView> o_texte;
    QPointer<QLineEdit> o_ceCodage;
    QPointer<QWidget> o_lavue;
    QPointer<QComboBox> o_choix;
    QPointer<QWidget> o_append;
    QPointer<QComboBox> o_ajout;
    std::optional<tvgui::FilePanelSpec> m_choixFichier;
    std::optional<tvgui::FilePanelSpec> m_choixDonnee;
    bool m_savePanelOpen = false;
    QString m_chemin;
    QString m_mechin;
    qint32 m_append = 0;
    QFont m_attribs;
    tvcore::Provenance m_record;
    bool m_hasRecord = false;
    QStringList m_sources; // the files the deck was read back from since it was last cleared or replaced
    QString m_tablePath;   // the table in force, as last loaded
    bool m_provenanceOn = true;
    QString m_lastProvenance;
    QString m_pending; // cards' text not yet in the view
    QList<qint64> m_marked;
    tvgui::DisplayThrottle m_display;
};

} // namespace card
