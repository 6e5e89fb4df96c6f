#pragma once
// The controller of the tape reader program: start-up, the presence poll of the board, readings and the
// batches they hand on, the device alarms, the preferences (Pref.cpp) and the rules for quitting.
//
// The window code builds the widgets, fills a TapeOutlets with them, creates the controller, connects the
// controls' signals to the actions below, then calls awakeFromNib() and applicationDidFinishLaunching().
// Every member runs on the main thread except anyThread_handle(), which runs on a hand-off's thread.
#include "code_table.h"
#include "provenance.h"
#include "rate_meter.h"

#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QLineEdit;
class QWidget;
class tarvelqe1;

namespace tape {
class Console;
}
namespace tvcore {
class OperationQueue;
struct Notification;
} // namespace tvcore

// The widgets the controller drives. Pointers the window code leaves null are skipped.
struct TapeOutlets {
    // Main window
    QWidget* o_fenetre = nullptr;      // the main window; closing it ends the program
    QWidget* o_theBox = nullptr;       // container that receives o_vueStart (a QStackedWidget or any widget)
    QWidget* o_vueStart = nullptr;     // the start view
    QAbstractButton* o_lire = nullptr; // Read
    QAbstractButton* o_aret = nullptr; // Stop
    QAbstractButton* r_code = nullptr; // the console's code-table choice: only enabled/disabled here
    QAbstractButton* r_hexa = nullptr; // checked: binary reading
    QAbstractButton* r_sens = nullptr; // checked: direction 1
    QButtonGroup* o_combien = nullptr; // reading extent; button id = column (0: up to a stop code)
    QLabel* o_etat = nullptr;          // status line
    tape::Console* o_consol = nullptr; // the decoding console

    // Preference panel
    QWidget* o_Prefer = nullptr;
    QAbstractButton* o_bCR = nullptr;
    QAbstractButton* o_bLF = nullptr;
    QAbstractButton* o_bETX = nullptr;
    QAbstractButton* o_bEOT = nullptr;
    QAbstractButton* o_bETB = nullptr;
    QAbstractButton* o_bEM = nullptr;
    QAbstractButton* o_bFS = nullptr;
    QAbstractButton* o_bGS = nullptr;
    QAbstractButton* o_bRS = nullptr;
    QAbstractButton* o_bUS = nullptr;
    QAbstractButton* o_b00 = nullptr;   // end on a blank leader
    QAbstractButton* o_bff = nullptr;   // end on an all-punched leader
    QLineEdit* o_C00 = nullptr;         // blank-leader length
    QLineEdit* o_Cff = nullptr;         // all-punched-leader length
    QAbstractButton* o_bIdle = nullptr; // end when no frame has come for a while
    QLineEdit* o_Cidle = nullptr;       // that while, in seconds
};

// `reg`: the stop-code classes (bits 0 to 9) and the two leader switches (bits 10 and 11).
namespace reglages {
enum Bit : quint32 {
    bCR = 1u << 0,
    bLF = 1u << 1,
    bETX = 1u << 2,
    bEOT = 1u << 3,
    bETB = 1u << 4,
    bEM = 1u << 5,
    bFS = 1u << 6,
    bGS = 1u << 7,
    bRS = 1u << 8,
    bUS = 1u << 9,
    b00 = 1u << 10,
    bff = 1u << 11,
};
constexpr int count = 12;
// Settings keys of the twelve bits, bit 0 first.
extern const char* const keys[count];
} // namespace reglages

class AppDelegate : public QObject {
    Q_OBJECT
public:
    explicit AppDelegate(const TapeOutlets& outlets, QObject* parent = nullptr);
    ~AppDelegate() override;

    const TapeOutlets& outlets() const { return m_o; }

    // Start-up, in this order.
    void awakeFromNib();
    void applicationDidFinishLaunching();
    // Started to open files: a reader missing at start-up is said on the status line only, without an
    // alert in front of the files. Before applicationDidFinishLaunching.
    void setQuietAbsence(bool quiet) { m_quietAbsence = quiet; }

    // Parses a board identifier: decimal, 0x-hexadecimal or 0-octal; keeps the low 16 bits. Text that
    // holds no number gives 0 (and *ok false when given).
    static quint16 numIdentifie(const QString& text, bool* ok = nullptr);

    // Presence poll, every 0.5 s on the main thread.
    void testPresent();

    // Readings.
    void laLecture(bool test);
    void lecture();
    void lanceOp();
    void a_aret(QObject* sender = nullptr);

    // Batches of a reading: the observer of "tarvel_notif" (hand-off thread) and the handling on the main
    // thread.
    void anyThread_handle(const tvcore::Notification& note);
    void mainThread_handle(const tvcore::Notification& note);

    // Alarm for a device error code; always answers false. Codes 0 and 9 and above show nothing.
    bool show_alarms(unsigned code);
    bool show_alarms(unsigned code, bool stop); // the second argument has no effect
    // Message key of an error code, or an empty string when the code shows nothing.
    static QString alarmKey(unsigned code);

    // Ending.
    bool applicationShouldTerminate(); // false while a reading runs
    // The window's close event asks this. Closing the main window ends the program: frames read since
    // the last save are offered for saving first, and Cancel or a failed save keeps it open.
    bool windowShouldClose(QWidget* window);
    void applicationWillTerminate(); // closes the board, stores the settings; runs once
    // Asks the program to end: does nothing while a reading runs, else ends it.
    void terminate();
    // Asks the operator about frames read since the last save (Save, Cancel, Don't Save); answers whether
    // the program may end without them.
    bool mayLoseCapture();

    // Window actions.
    void a_lire(QObject* sender = nullptr);
    void a_test(QObject* sender = nullptr);
    void a_prefr(QObject* sender = nullptr);
    void a_laide(QObject* sender = nullptr);
    void a_bloc(QObject* sender = nullptr);
    void a_ruba(QObject* sender = nullptr);

    // Enabling: devalide(true) is the idle state (start controls on, stop off). blocRuban greys what the
    // chosen mode ignores: the ten stop-class boxes unless a character reading goes up to a stop code, the
    // reading extent during a binary reading, and each length whose check box is off.
    void devalide(bool idle);
    void blocRuban();
    void a_hexa(QObject* sender = nullptr);

    // Why the last reading ended, in the operator's words (empty before the first one ends).
    QString finLecture() const { return m_fin; }
    // The format verdict of the capture after the last reading (empty: no format recognised).
    QString formatVerdict() const { return m_verdict; }
    // Watches a running reading for the tape's end: no frame for the chosen time stops it.
    void surveille();

    // Preferences (Pref.cpp).
    void existePref();
    void prefere(bool gsens); // true: store -> fields -> panel; false: panel -> fields -> store
    void lireReglages();
    void sauveReglages();
    void defautReglages();
    // Loads the table at path; when it is refused, says which file and why and puts the default in force.
    void chargeTable(const QString& path);
    static QString defaultTablePath();
    static QString defaultFolder();

    // State.
    bool enCours() const { return m_enCours; }
    bool entest() const { return m_entest; }
    bool present() const { return m_present; }
    quint32 reg() const { return m_reg; }
    qint64 ct_C00() const { return m_ct_C00; }
    qint64 ct_Cff() const { return m_ct_Cff; }
    bool idleStop() const { return m_idleStop; }
    qint64 idleSeconds() const { return m_idleSecs; }
    const quint8* arret() const { return m_arret.data(); }
    QString brancher() const { return m_brancher; }
    QString debrancher() const { return m_debrancher; }
    QTimer* timer() const { return m_timer; }
    void setTimer(QTimer* t);
    tvcore::OperationQueue* queue() const { return m_queue.get(); }

    // What the window shows while a reading runs: frames handed to the console by the current (or last)
    // reading and the rate over the last second or so.
    qint64 framesRead() const { return m_framesRead; }
    double currentRate() const { return m_meter.rate(); }

    // How the program ends once ending is allowed (default: QCoreApplication::quit). Tests replace it.
    void setTerminateHandler(std::function<void()> fn) { m_terminate = std::move(fn); }

    // The reader is the simulated one, loaded with this file: said in the record of each reading.
    void setSimulatedFile(const QString& file) { m_simulatedFile = file; }

signals:
    // A reading started (true) or ended (false).
    void readingStateChanged(bool running);
    // At most a few times per second during a reading, and once at its end.
    void readingProgress(qint64 frames, double framesPerSecond);
    // The board was found or lost.
    void presenceChanged(bool present);

private:
    void showStatus();
    void noteProgress(qint64 frames, bool force);
    // Hands the console the record of the reading that just ended (kept beside the capture when saved).
    void recordReading(qint64 module);
    int extentColumn() const;
    void setExtentColumn(int column);
    QAbstractButton* regBox(int bit) const;

    TapeOutlets m_o;
    bool m_enCours = false;
    bool m_entest = false;
    bool m_present = false;
    QString m_simulatedFile;
    qint64 m_capturedBefore = 0;                   // frames the console held when the reading started
    QList<tvcore::Provenance::Fault> m_lastFaults; // of the reading that just ended
    bool m_quietAbsence = false;
    bool m_startControls = true; // the start controls are on (devalide)
    QTimer* m_timer = nullptr;
    QString m_brancher;
    QString m_debrancher;
    std::unique_ptr<tvcore::OperationQueue> m_queue;
    quint32 m_reg = 0;
    qint64 m_ct_C00 = 0;
    qint64 m_ct_Cff = 0;
    bool m_idleStop = true;
    qint64 m_idleSecs = 2;
    tape::StopList m_arret{};
    QIcon m_iCone;
    int m_observer = 0;
    bool m_terminated = false;
    std::function<void()> m_terminate;
    // Set while the controller is being destroyed: batches still in flight are then let go unhandled.
    std::shared_ptr<std::atomic<bool>> m_gone = std::make_shared<std::atomic<bool>>(false);

    qint64 m_framesRead = 0;
    tvcore::RateMeter m_meter{1000, 1000.0}; // frames a second, over about a second
    QElapsedTimer m_clock;                   // runs during a reading
    qint64 m_lastSignal = -1000;             // clock reading of the last progress signal

    // The tape's end: the running reading, the frames it had taken at the last look and when that count
    // last moved; set once the silence stopped it, so that its end is not called a stop request.
    std::shared_ptr<tarvelqe1> m_op;
    QTimer* m_idleTimer = nullptr;
    qint64 m_idleCount = 0;
    qint64 m_idleMark = 0;
    bool m_idleStopped = false;
    QString m_fin;
    QString m_verdict;
};
