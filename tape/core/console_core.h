#pragma once
// The tape console without its window: the capture, the code table in force, the frame decoder and the file
// renderings. The console window, tarvel-cli and the tests drive this one class; what it shows goes to a
// TextSink, the bell to a callback.
#include "capture_file.h"
#include "code_table.h"
#include "rtf_writer.h"
#include "styled_text.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <functional>

namespace tape {

// Where the console's text goes. Runs arrive in order; flush() marks the end of one batch of appends (a
// good moment to show them and scroll once).
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual void clear() = 0;
    virtual void appendPlain(const QString& text) = 0; // headings and hexadecimal lines: plain attributes
    virtual void appendRun(const QString& text, int style) = 0;
    // A hexadecimal line, whose first frame is the capture's frame firstFrame (from 0); plain attributes.
    virtual void appendHexLine(const QString& text, qint64 firstFrame) {
        Q_UNUSED(firstFrame);
        appendPlain(text);
    }
    virtual void flush() {}
    virtual void nameChanged(const QString& name) { Q_UNUSED(name); }
};

// Collects everything in memory (tarvel-cli, tests).
class RecordingSink : public TextSink {
public:
    struct Piece {
        QString text;
        int style = 0;
        bool plain = false;
    };
    QList<Piece> pieces;
    QString name;
    int clears = 0;
    int flushes = 0;

    void clear() override {
        pieces.clear();
        ++clears;
    }
    void appendPlain(const QString& text) override { pieces.append({text, 0, true}); }
    void appendRun(const QString& text, int style) override { pieces.append({text, style, false}); }
    void flush() override { ++flushes; }
    void nameChanged(const QString& n) override { name = n; }
    QString text() const {
        QString s;
        for (const Piece& p : pieces)
            s += p.text;
        return s;
    }
};

// What the decoder remembers between frames.
struct DecoderState {
    bool isLET = false; // shifted (letters)
    bool Bac = false;   // a backspace waits for its accent
    bool Sou = false;   // an underline frame marks the next printable character
    bool MAJ = false;   // the last character stored with case tracking was A to Z
    bool atri = false;  // a styled run is open
    int style = 0;      // style of the pending run
    bool operator==(const DecoderState&) const = default;
};

class ConsoleCore {
public:
    explicit ConsoleCore(TextSink* sink = nullptr);

    void setSink(TextSink* sink) { m_sink = sink; }
    TextSink* sink() const { return m_sink; }
    // Called for every bell code; must return at once (the console plays the sound asynchronously).
    void setBell(std::function<void()> bell) { m_bell = std::move(bell); }

    // --- code table ---
    // Loads the table file; on refusal nothing changes and why (when given) says what is wrong.
    bool faitTable(const QString& path, QString* why = nullptr);
    // Same from bytes already read (path is what defoCode will hold).
    bool faitTableData(const QByteArray& bytes, const QString& path, QString* why = nullptr);
    // Character lines the last successful or refused load ignored, with the reason for each.
    QStringList lastSkippedLines() const { return m_lastReport.skipped; }
    void setDefoCode(const QString& path) { faitTable(path); }
    QString defoCode() const { return m_defoCode; }
    QString nameCode() const { return m_table.nameCode; }
    quint64 masque() const { return m_table.tablmask; }
    const CodeTable& table() const { return m_table; }
    void carArret(quint32 flags, StopList& dest) const { stopList(m_table, flags, dest); }
    void voirTable();

    // --- decoder ---
    // Frames arriving from the reader: the only ones whose bell codes ring. why means "test reading": its
    // frames are shown as hexadecimal lines of raw frames, whatever the display mode (the controller
    // passes its test-reading setting; every other caller false).
    void nextChar(const QByteArray& frames, bool why);
    // Decodes frames for a file, from the decoder's initial state, without touching the display's state.
    StyledText nextCharForFile(const QByteArray& frames);
    // --- streaming file decoding ---
    // Receives the runs of a file rendering one by one, as nextCharForFile would have stored them; the
    // text is only valid during the call.
    class RunSink {
    public:
        virtual ~RunSink() = default;
        virtual void run(const char16_t* text, qsizetype n, int style) = 0;
    };
    // nextCharForFile in pieces, for captures too large to hold decoded: begin, any number of feeds (a
    // piece may end anywhere, inside a shift, an accent or a CR LF alike), end. The characters and their
    // styles are those nextCharForFile gives for all the pieces joined, in runs that may be cut elsewhere;
    // the display's state is given back at the end.
    void beginFileDecode(RunSink* sink);
    void feedFileDecode(const quint8* frames, qsizetype n);
    void endFileDecode();
    quint16 hexaASCII(quint8 frame);
    quint64 diacritq(quint64 c) const;
    const DecoderState& state() const { return m_st; }
    bool cetest() const { return m_cetest; }

    // --- capture and commands ---
    // Every frame read from the tape or a file. A test reading's frames are the board's own, not the
    // tape's: they are shown while it runs and never enter the capture.
    const QByteArray& brut() const { return m_brut; }
    // Frames came in (a reading or a re-read) since the capture was last saved or cleared.
    bool unsaved() const { return m_unsaved; }
    void markSaved() { m_unsaved = false; }
    bool o_hexa() const { return m_hexa; }
    // Sets the switch only (the next batches follow it); hexade() also shows the capture again.
    void setHexa(bool on) { m_hexa = on; }
    void hexade(bool on);
    void efface();
    // Frames of a re-read capture file; replace empties the capture and the text first.
    void relire(const QByteArray& frames, bool replace);

    // --- file renderings of the capture ---
    QByteArray faitHexa(CaptureWriteOptions options = {}) const;
    QByteArray faitText();
    QByteArray faitRTF(const RtfFont& font);
    QByteArray faitBin() const;
    // The raw tape image: the frames exactly as captured, one byte per frame. Unlike faitBin() nothing is
    // masked, reordered or appended, so an emulator or a later re-read sees the very tape that was read.
    QByteArray faitRaw() const { return m_brut; }

    // The full hexadecimal line for the frames (at most 16), as the console shows it.
    QString hexaLine(const quint8* frames, int n, bool test);

private:
    void decode(const QByteArray& frames, bool why, bool fromReader); // why: a test reading, as for nextChar
    void redecodeWhole();
    // The view without the lines of a test reading: the capture shown again.
    void dropTestLines();
    void encdASCII(quint8 leKar);
    void ranger(quint16 kara, bool natr);
    void purge();
    void attributs(qint64 style);
    void hexaFlush(qint64 firstFrame);
    void F06();

    TextSink* m_sink = nullptr;
    std::function<void()> m_bell;

    QString m_defoCode;
    CodeTable m_table;
    TableLoadReport m_lastReport;

    QByteArray m_brut;
    StyledText m_strtf;
    DecoderState m_st;
    bool m_textatt = false;
    bool m_cetest = false;
    bool m_hexa = false;
    bool m_unsaved = false;
    bool m_ringing = false; // bell codes ring only while frames from the reader are decoded
    std::array<quint8, 80> m_recu{};
    std::array<char16_t, 60> m_Recus{};
    int m_nomb = 0;
    // While a file is decoded in pieces: where its runs go, and the display's state to give back.
    RunSink* m_runSink = nullptr;
    // For each shift state, the character of every frame that is simply stored (no special frame, no
    // control code), else 0: most frames of a text go through this and nothing else.
    std::array<std::array<char16_t, 256>, 2> m_plainFrames{};
    struct SavedDisplay {
        DecoderState st;
        int nomb = 0;
        std::array<char16_t, 60> recus{};
    } m_savedDisplay;
};

} // namespace tape
