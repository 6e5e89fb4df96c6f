#pragma once
// The tape console: its window (decoded text or hexadecimal lines, the table's name, the commands) around
// the widget-free ConsoleCore that keeps the capture and the code table. One instance, made with the
// program's windows; the controller feeds it batches with nextChar().
#include "console_core.h"
#include "provenance.h"

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMediaPlayer;
class QAudioOutput;
class QPushButton;
class QWidget;

namespace tvgui {
struct FilePanelSpec;
class LineView;
} // namespace tvgui

namespace tape {

class ConsoleView;

// The bell: one player, restarted when a bell comes while the last one still sounds, so that a tape full of
// bell codes neither piles up players nor slows decoding. No audio device or plug-in: silence.
class Bell : public QObject {
    Q_OBJECT
public:
    explicit Bell(QObject* parent = nullptr);
    ~Bell() override;
    void ring();
    int rings() const { return m_rings; }
    // The file played (the resource "BELL" of type "mp3"); empty when the resource is missing.
    QString source() const { return m_source; }

private:
    QMediaPlayer* m_player = nullptr;
    QAudioOutput* m_output = nullptr;
    QString m_source;
    int m_rings = 0;
};

class Console : public QObject {
    Q_OBJECT
public:
    explicit Console(QObject* parent = nullptr);
    ~Console() override;

    // --- What the controller and the preferences use
    void consolInit();
    void fermeConsole();
    void show();
    QWidget* window() const;
    quint64 masque() const { return m_core.masque(); }
    void carArret(quint32 flags, tape::StopList& dest) const { m_core.carArret(flags, dest); }
    // why: a test reading (ConsoleCore::nextChar). Tape frames entering an empty console start a capture
    // that no file holds yet.
    void nextChar(const QByteArray& frames, bool why);
    // While a reading runs (on), its batches reach the view at a display rate rather than one by one; off
    // writes what is still gathered at once. The capture itself never waits.
    void setLive(bool on);
    QString defoCode() const { return m_core.defoCode(); }
    void setDefoCode(const QString& path) { m_core.setDefoCode(path); }
    bool faitTable(const QString& path, QString* why = nullptr) {
        const bool loaded = m_core.faitTable(path, why);
        if (loaded) withdrawOffer(); // another table in force: the operator chose
        return loaded;
    }
    QString chemin() const { return m_chemin; }
    void setChemin(const QString& path) { m_chemin = path; }
    QString mechin() const { return m_mechin; }
    void setMechin(const QString& path) { m_mechin = path; }
    // Frames read from a file named on its own (an argument, a recent file) join the capture or replace it.
    void takeFile(const QString& path, const QByteArray& frames, bool replace);
    // The console's hexadecimal switch; setting it shows the capture again in that mode.
    bool hexa() const;
    void setHexa(bool on);

    // Frames were read or re-read since the capture was last saved or cleared.
    bool unsaved() const { return m_core.unsaved(); }
    // The file the capture in the console is: the file it was opened from or last saved to whole, for as
    // long as the capture is still that file's work (frames added to it keep it; Clear, a replacing
    // re-read or frames entering an empty console end it). Empty: no file, Save asks for one.
    QString currentFile() const { return m_current; }
    // Whether a save in this form keeps every frame as read: capture text written seven-bit does not when
    // a frame has channel 8 punched, nor do the text, RTF and binary forms.
    bool keepsEveryFrame(int form) const;
    // Whether the last save that wrote a file kept every frame (false: it wrote a rendering).
    bool lastSaveWhole() const { return m_lastSaveWhole; }

    // --- Commands of the console window
    // Answers whether the capture was written (false: empty capture, dialog cancelled, write failed).
    bool a_sauver(QObject* sender = nullptr);
    // Writes the capture to path in a form of the save dialog (0 capture text, 1 text, 2 RTF, 3 the table's
    // binary, 4 the raw image) with its record beside it, as the dialog's save does; false after an alert.
    bool saveTo(const QString& path, int form);
    // The save form a file name stands for (a name the dialog's forms do not know: capture text).
    static int formOfName(const QString& path);
    void a_chExtn(QObject* sender = nullptr);
    void a_relire(QObject* sender = nullptr);
    void changeCode(QObject* sender = nullptr);
    void a_hexade(QObject* sender = nullptr);
    // Frames not saved yet are offered for saving first; Cancel, or a save that fails, keeps everything.
    void a_efface(QObject* sender = nullptr);
    void a_ascii7(QObject* sender = nullptr);
    void a_codage(QObject* sender = nullptr);

    // Whether a re-read file is capture text ("srt") rather than a tape image of one frame per byte: by its
    // extension, else by the re-read dialog's list it was chosen from (0 capture text, 1 images, 2 all).
    static bool rereadsAsCaptureText(const QString& path, int filter);
    // Whether a file named on its own (an argument, a recent file, the file compared) is capture text:
    // by its extension "srt", as the companion reads it.
    static bool isCaptureTextName(const QString& path);
    // A capture file's frames: capture text when asText (a file that is not is refused with the reason,
    // never turned into frames), else one frame per byte. False after an alert that names the file and says
    // why. contents, when given, receives the file's bytes.
    static bool readCaptureFile(const QString& path, bool asText, QByteArray* frames,
                                QByteArray* contents = nullptr);
    // --- The record written beside a saved capture (FILE.json)
    // The capture now holds what this reading produced; a save writes the record beside it until the
    // capture changes otherwise (re-read, cleared).
    void setReadingRecord(const tvcore::Provenance& record);
    // The record of a reading that added its frames after `before` frames already in the console: the
    // first reading of a capture gives its record; a later one adds itself to its "readings" and
    // "faults" (numbered in the whole capture), so that the capture says where a gap may be.
    void addReadingRecord(const tvcore::Provenance& reading, qint64 before);
    const tvcore::Provenance& readingRecord() const { return m_record; }
    bool hasReadingRecord() const { return m_hasRecord; }
    // The preference: records written at all.
    void setProvenanceOn(bool on) { m_provenanceOn = on; }
    bool provenanceOn() const { return m_provenanceOn; }
    // What the last re-read found beside its file (empty: no record).
    QString lastProvenance() const { return m_lastProvenance; }

    // The folder a dialog starts in for a remembered path.
    static QString leDossier(const QString& path);
    // The console font: the first of the preferred families present, else a fixed-pitch system font, at 13
    // points; checked to be really fixed pitch.
    static QFont chooseConsoleFont();

    // --- For tests and the window code
    ConsoleCore& core() { return m_core; }
    const ConsoleCore& core() const { return m_core; }
    // The view, with every batch already handed over written into it.
    tvgui::LineView* o_Text() const;
    QLineEdit* o_nomc() const { return m_nomc; }
    QCheckBox* o_hexa() const { return m_hexa; }
    QComboBox* o_ajout() const { return m_ajout; }
    QCheckBox* o_bits() const { return m_bits; }
    QCheckBox* o_virg() const { return m_virg; }
    int o_choix() const { return m_choix; }
    void setO_choix(int item) { m_choix = item; }
    QFont lafonte() const { return m_font; }
    Bell* bell() const { return m_bell; }
    // Text of the view as plain text (line breaks as '\n'), every batch handed over included.
    QString viewText() const;
    // After a capture was opened: when the table in force decodes it poorly and another shipped table
    // clearly better, the console offers that one (a bar above the text, one click); it never switches
    // by itself. The bar goes when the table changes or the capture goes.
    void offerBetterTable();
    // The table offered now (empty: no offer shown), and its button.
    QString offeredTable() const { return m_offered; }
    QPushButton* o_offer() const { return m_offerUse; }

    // The frames (from 0, ascending) a check of the capture names as wrong: marked in the hexadecimal
    // view, now and whenever it is shown again.
    void markFrames(const QList<qint64>& frames);

signals:
    // The operator cleared the capture (it is empty now): counters of the last reading no longer apply.
    void cleared();
    // currentFile() changed.
    void currentFileChanged(const QString& path);
    // A save wrote path; whole: every frame is kept there (false: a rendering, the capture still unsaved).
    void saved(const QString& path, bool whole);

private:
    void buildWindow();
    QByteArray render(int form);

    ConsoleCore m_core;
    std::unique_ptr<ConsoleView> m_view;
    QPointer<QWidget> m_display;
    tvgui::LineView* m_text = nullptr;
    QLineEdit* m_nomc = nullptr;
    QCheckBox* m_hexa = nullptr;
    QPushButton* m_code = nullptr;
    QPointer<QWidget> m_lavue; // save dialog accessory
    QCheckBox* m_bits = nullptr;
    QCheckBox* m_virg = nullptr;
    QPointer<QWidget> m_append; // re-read dialog accessory
    QComboBox* m_ajout = nullptr;
    int m_choix = 0;
    tvgui::FilePanelSpec* m_saveSpec = nullptr; // the save dialog while it is open
    QString m_chemin;
    QString m_mechin;
    QFont m_font;
    Bell* m_bell = nullptr;
    tvcore::Provenance m_record;
    bool m_hasRecord = false;
    QStringList m_sources; // the files the capture was re-read from since it was last cleared or replaced
    void noteSource(const QString& path, bool replace);
    void setCurrent(const QString& path);
    // After a file's frames entered the console: it is the console's file when they are all of it and
    // Save, writing the form its name says, would give back the very frames.
    void noteOpened(const QString& path, bool wholeCapture);
    QString m_current;
    bool m_lastSaveWhole = false;
    void withdrawOffer();
    QPointer<QWidget> m_offerBar;
    QLabel* m_offerText = nullptr;
    QPushButton* m_offerUse = nullptr;
    QString m_offered;
    bool m_provenanceOn = true;
    QString m_lastProvenance;
};

} // namespace tape
