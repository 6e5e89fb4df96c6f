#pragma once
// The controller of the card reader program: start-up, the presence poll of the reader, reading runs and
// the passes they hand on, the code-table and reader commands, the alarms, the preferences (prefs.cpp)
// and the rules for quitting.
//
// The window code builds the widgets, fills a CardOutlets with them, creates the controller, connects the
// controls' signals to the actions below, then calls awakeFromNib() and applicationDidFinishLaunching().
// Every member runs on the main thread except anyThread_handle(), which runs on a hand-off's thread.
#include <QElapsedTimer>
#include <QIcon>
#include <QObject>
#include <QString>

#include "m600a.h"
#include "rate_meter.h"

#include <atomic>
#include <functional>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QLabel;
class QStackedWidget;
class QTimer;
class QWidget;

namespace tvcore {
class OperationQueue;
struct Notification;
} // namespace tvcore

namespace card {

class Console;

// The widgets the controller drives. Pointers the window code leaves null are skipped.
struct CardOutlets {
    QWidget* o_fenetre = nullptr;       // the main window; closing it ends the program
    QStackedWidget* o_theBox = nullptr; // shows o_vueStart once started
    QWidget* o_vueStart = nullptr;      // the start view
    QButtonGroup* o_paquet = nullptr;   // reading mode; button id = column (0: one card, 1: continuous)
    QAbstractButton* o_hexa = nullptr;  // hexadecimal display in the console
    QLabel* o_etat = nullptr;           // reader status line
    QAbstractButton* o_lire = nullptr;  // Read
    QAbstractButton* o_stop = nullptr;  // Stop
    Console* o_console = nullptr;       // the card console
    QLabel* o_compte = nullptr;         // cards read and rate during a run (optional)
};

class usbControle : public QObject {
    Q_OBJECT
public:
    explicit usbControle(const CardOutlets& outlets, QObject* parent = nullptr);
    ~usbControle() override;

    const CardOutlets& outlets() const { return m_o; }

    // Start-up, in this order.
    void awakeFromNib();
    void applicationDidFinishLaunching();
    // Started to open files: a reader missing at start-up is said on the status line only, without an
    // alert in front of the files. Before applicationDidFinishLaunching.
    void setQuietAbsence(bool quiet) { m_quietAbsence = quiet; }

    // Window commands.
    void a_lire(QObject* sender = nullptr);
    void a_stop(QObject* sender = nullptr);
    void a_lirCod(QObject* sender = nullptr);
    void a_codeChange(QObject* sender = nullptr);
    void a_ibm029(QObject* sender = nullptr);
    void a_hexa(QObject* sender = nullptr);
    void a_alarmes(QObject* sender = nullptr);
    void a_nerror(QObject* sender = nullptr);
    void a_laide(QObject* sender = nullptr); // opens the guide

    // Internal steps, public so the window and tests can drive them.
    void valide(bool idle); // true: Read enabled, Stop disabled; false: the reverse
    void lecture();
    void lanceOp();
    void show_alarms(unsigned bitmap);
    // The same alert with its words replaced (instead, when not empty) and more paragraphs after them.
    void show_alarms(unsigned bitmap, const QString& instead, const QStringList& more);
    void metHexa();
    void testPresent();
    void anyThread_handle(const tvcore::Notification& note);
    void mainThread_handle(const tvcore::Notification& note);

    // Ending.
    bool applicationShouldTerminate(); // false while busy
    // False while busy. For the main window, cards read since the last save are offered for saving
    // first (Save, Cancel, Don't Save): Cancel or a failed save keeps the window and the program.
    bool windowShouldClose(QWidget* window);
    void windowWillClose(QWidget* window); // the main window closing ends the program
    void applicationWillTerminate();       // closes the reader, stores the settings; runs once
    // Asks the program to end: does nothing while busy, else ends it.
    void terminate();

    // Preferences (prefs.cpp).
    void defautsExiste();
    void lireReglage();
    void defautReglages();
    void sauveReglage();
    static QString defaultTablePath(); // "IBM029.code" of the program's resources

    // State.
    bool enCours() const { return m_enCours; }
    bool present() const { return m_present; }
    // The order of the deck by its sequence numbers after the last reading, as the status line gives it
    // (empty: the deck has no sequence field).
    QString sequenceVerdict() const { return m_verdict; }
    bool lues() const { return m_lues; }
    bool hexa() const { return m_hexa; }
    QString cheminCode() const { return m_cheminCode; }
    QString brancher() const { return m_brancher; }
    QString debrancher() const { return m_debrancher; }
    QIcon iCone() const { return m_iCone; }
    QTimer* timer() const { return m_isPresent; }
    tvcore::OperationQueue* queue() const { return m_queue.get(); }

    // What the window shows during a run: cards handed to the console by the current (or last) run and
    // the rate in cards per minute over the last few seconds.
    qint64 cardsRead() const { return m_cardsRead; }
    double currentRate() const { return m_meter.rate(); }

    // How the program ends once ending is allowed (default: QCoreApplication::quit). Tests replace it.
    void setTerminateHandler(std::function<void()> fn) { m_terminate = std::move(fn); }

    // The reader is the simulated one, loaded with this file: said in the record of each reading.
    void setSimulatedFile(const QString& file) { m_simulatedFile = file; }

signals:
    void readingStateChanged(bool running);
    // A few times per second during a run, and once at its end.
    void readingProgress(qint64 cards, double cardsPerMinute);
    void presenceChanged(bool present);

private:
public:
    // "1 card read", "2 cards read", in the language of the window.
    static QString cardsReadText(qint64 n);

private:
    // Hands the console the record of the run that just ended (kept beside the deck when saved).
    void recordReading(unsigned bitmap);
    // The reader stopped on an empty hopper (no device error).
    static bool hopperEmptied(unsigned bitmap);
    // The console's missing cards, "2, 5"; empty when none.
    QString missingList() const;
    void setBusy(bool busy);
    int paquetColumn() const;
    void setPaquetColumn(int column);
    void showPresence();
    void noteSequence();
    void updateProgress(bool force);
    bool openReaderIfNeeded();
    void alertBoutonIcon(const QString& text);
    void alertDefBoutonIcon(const QString& text);
    void alertDefBouton(const QString& text, const QString& buttonKey);

    CardOutlets m_o;
    QString m_simulatedFile;
    qint64 m_cardsBefore = 0;     // whole cards the console held when the run started
    std::shared_ptr<m600a> m_run; // the current (or last) run, for what it recorded of failed exchanges
    bool m_quietAbsence = false;
    QString m_cheminCode;
    bool m_hexa = false;
    QIcon m_iCone;
    bool m_enCours = false;
    bool m_present = false;
    QString m_verdict;
    // "(cards) read": a card was read since the reader last reported its hopper empty, so that an empty
    // hopper now means the deck went through ("M6B7") rather than no card to read ("M6B4").
    bool m_lues = false;
    bool m_reading = false;
    QTimer* m_isPresent = nullptr;
    QTimer* m_progressTimer = nullptr;
    QString m_brancher;
    QString m_debrancher;
    std::unique_ptr<tvcore::OperationQueue> m_queue;
    int m_observer = 0;
    bool m_terminated = false;
    bool m_launched = false;
    std::function<void()> m_terminate;
    // Set once the controller goes away: hand-offs still in flight are let go unhandled.
    std::shared_ptr<std::atomic<bool>> m_gone = std::make_shared<std::atomic<bool>>(false);

    qint64 m_cardsRead = 0;
    // Cards a minute, over about three seconds; from half a second on, the rate since the start until then.
    tvcore::RateMeter m_meter{3000, 60000.0, 500};
    QElapsedTimer m_clock;
};

} // namespace card
