#include "usbControle.h"

#include "AppServices.h"
#include "AuFond.h"
#include "Console.h"
#include "bundle.h"
#include "deck_sequence.h"
#include "m600.h"
#include "m600a.h"
#include "main_thread.h"
#include "notification_center.h"
#include "operation_queue.h"
#include "uihost.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QMainWindow>
#include <QPalette>
#include <QStackedWidget>
#include <QTimer>

namespace card {

namespace {

constexpr int kPresencePollMs = 500;
constexpr int kProgressMs = 250; // the count of cards is redrawn four times a second

QString text(const char* key) {
    return tvcore::tr_key(QString::fromLatin1(key));
}

} // namespace

usbControle::usbControle(const CardOutlets& outlets, QObject* parent) : QObject(parent), m_o(outlets) {}

usbControle::~usbControle() {
    // Nobody handles passes any more: a run still going stops after its pass, and its hand-offs are let
    // go without touching this controller.
    m_gone->store(true);
    stopit.store(true);
    if (m_observer) tvcore::NotificationCenter::defaultCenter().removeObserver(m_observer);
    if (m_queue) {
        m_queue->cancelAllOperations();
        m_queue->waitUntilAllOperationsAreFinished();
    }
}

// ---- start-up ---------------------------------------------------------------------------------------

void usbControle::awakeFromNib() {
    setBusy(true);
    m_brancher = text("lectoui");
    m_debrancher = text("lectnon");
    tvgui::metLeFond(m_o.o_fenetre, tvgui::BackgroundStyle::Framed);
}

void usbControle::applicationDidFinishLaunching() {
    setBusy(false);
    // No host version is checked: every Linux host that runs Qt 6 runs the program.
    const QString icon =
        tvcore::Bundle::main().pathForResource(QStringLiteral("Documa"), QStringLiteral("png"));
    m_iCone = icon.isEmpty() ? QIcon() : QIcon(icon);
    m_cheminCode.clear();
    if (m_o.o_console) m_o.o_console->consoleInit();
    m600_Init();
    defautsExiste();

    const QFileInfo stored(m_cheminCode);
    QString refusal;
    const bool tableOk = stored.exists() && !stored.isDir() && m_o.o_console &&
                         m_o.o_console->tableCodage(m_cheminCode, &refusal);
    if (!tableOk) {
        // A table that is there but refused is the operator's own file: say which and why before the
        // built-in table takes its place.
        const QString refused =
            stored.exists() && !stored.isDir() && m_o.o_console ? m_cheminCode : QString();
        defautReglages();
        if (m_o.o_console) m_o.o_console->tableCodage(m_cheminCode);
        if (!refused.isEmpty())
            alertDefBouton(
                text("tableRefusee").arg(tvgui::AppServices::instance().pathUser(refused), refusal),
                QStringLiteral("Ok"));
    }

    m_hexa = m_o.o_hexa && m_o.o_hexa->isChecked();
    metHexa();
    if (m_o.o_theBox && m_o.o_vueStart) {
        if (m_o.o_theBox->indexOf(m_o.o_vueStart) < 0) m_o.o_theBox->addWidget(m_o.o_vueStart);
        m_o.o_theBox->setCurrentWidget(m_o.o_vueStart);
    }

    m_present = true;
    const unsigned opened = m600_open();
    if (m_quietAbsence && (opened & M600_BIT_NOT_FOUND)) {
        m_present = false;
        showPresence();
    } else {
        show_alarms(opened);
    }

    setBusy(false);
    m_lues = false;

    if (!m_observer) {
        auto gone = m_gone;
        m_observer = tvcore::NotificationCenter::defaultCenter().addObserver(
            kM600Notif, [this, gone](const tvcore::Notification& note) {
                if (!gone->load()) anyThread_handle(note);
            });
    }
    if (!m_queue) m_queue = std::make_unique<tvcore::OperationQueue>();

    if (!m_isPresent) {
        m_isPresent = new QTimer(this);
        m_isPresent->setInterval(kPresencePollMs);
        connect(m_isPresent, &QTimer::timeout, this, &usbControle::testPresent);
    }
    m_isPresent->start();
    if (!m_progressTimer) {
        m_progressTimer = new QTimer(this);
        m_progressTimer->setInterval(kProgressMs);
        connect(m_progressTimer, &QTimer::timeout, this, [this] { updateProgress(false); });
    }
    valide(true);
    m_present = false;
    m_launched = true;
}

// ---- commands ---------------------------------------------------------------------------------------

void usbControle::a_lire(QObject*) {
    if (!m_present) {
        if (m_o.o_lire) {
            if (m_o.o_lire->isCheckable()) m_o.o_lire->setChecked(false);
            m_o.o_lire->setEnabled(true);
        }
        if (m_o.o_stop) m_o.o_stop->setEnabled(false);
        alertBoutonIcon(text("erreur05"));
        return;
    }
    if (m_enCours) return;
    uneCrt.store(paquetColumn() == 0);
    m_lues = false;
    lecture();
}

void usbControle::a_stop(QObject*) {
    stopit.store(true);
}

void usbControle::a_lirCod(QObject*) {
    if (m_enCours || !m_o.o_console) return;
    setBusy(true);
    m_o.o_console->voirCodage();
    setBusy(false);
}

void usbControle::a_codeChange(QObject*) {
    if (m_enCours) return;
    setBusy(true);
    // Opened in the shipped tables' folder (the folder of the built-in table), showing the tables there
    // and none of the program's own folders, as Tarvel's chooser does.
    tvgui::FilePanelSpec spec;
    spec.kind = tvgui::FilePanelSpec::Open;
    spec.message = text("Ficode");
    spec.startFolder = QFileInfo(defaultTablePath()).absolutePath();
    spec.nameFilters = {text("filtreChoix").arg(QStringLiteral("*.code"))};
    spec.filesOnlyIn = tvcore::Bundle::main().resourceFolder();
    spec.fileTypeName = text("typeTable");
    const QString chosen = tvgui::UiHost::instance().runFilePanel(spec);
    if (!chosen.isEmpty() && m_o.o_console) {
        const QString previous = m_cheminCode;
        m_cheminCode = chosen;
        if (!m_o.o_console->tableCodage(m_cheminCode)) {
            QString message = text("coderr");
            const QString shown = tvgui::AppServices::instance().pathUser(chosen);
            if (message.contains(QLatin1String("%@")))
                message.replace(QLatin1String("%@"), shown);
            else
                message = message.arg(shown);
            alertDefBouton(message, QStringLiteral("Ok"));
            m_cheminCode = previous;
            m_o.o_console->tableCodage(m_cheminCode);
        }
    }
    sauveReglage();
    setBusy(false);
}

void usbControle::a_laide(QObject*) {
    tvgui::AppServices::ouvreAide(QStringLiteral("win_sansAide"));
}

void usbControle::a_ibm029(QObject*) {
    if (m_enCours) return;
    setBusy(true);
    m_cheminCode = defaultTablePath();
    if (m_o.o_console) m_o.o_console->tableCodage(m_cheminCode);
    sauveReglage();
    setBusy(false);
}

void usbControle::a_hexa(QObject*) {
    metHexa();
}

void usbControle::a_alarmes(QObject*) {
    if (m600_get_state() != 0) alertDefBoutonIcon(text("erreur02"));
}

void usbControle::a_nerror(QObject*) {
    if (!m_present) {
        alertBoutonIcon(text("erreur07"));
        return;
    }
    m_lues = false;
    // A reader that was absent at start-up has no open handle yet, and the reset command does not open
    // one by itself.
    if (!isM600Open()) m600_open();
    m600_reset();
}

// ---- runs -------------------------------------------------------------------------------------------

void usbControle::valide(bool idle) {
    if (m_o.o_lire) m_o.o_lire->setEnabled(idle);
    if (m_o.o_stop) m_o.o_stop->setEnabled(!idle);
}

bool usbControle::openReaderIfNeeded() {
    if (isM600Open()) return true;
    // The reader was absent (or could not be opened) at start-up and has been plugged in since: open it
    // now, or the run would have no device to talk to.
    const unsigned b = m600_open();
    if (b == 0) return true;
    show_alarms(b);
    return false;
}

void usbControle::lecture() {
    if (!m_present) {
        alertBoutonIcon(text("erreur05"));
        return;
    }
    if (!openReaderIfNeeded()) return;
    sauveReglage();
    setBusy(true);
    valide(false);
    stopit.store(false);
    lanceOp();
}

void usbControle::lanceOp() {
    if (!m_queue) m_queue = std::make_unique<tvcore::OperationQueue>();
    m_queue->cancelAllOperations();
    std::shared_ptr<m600a> op = m600a::initialise(&m600b::initialise, m_queue.get());
    m_queue->setMaxConcurrentOperationCount(2);
    if (!op) return;
    m_cardsRead = 0;
    m_cardsBefore = m_o.o_console ? m_o.o_console->core().wholeCards() : 0;
    m_meter.restart();
    m_clock.start();
    m_reading = true;
    if (m_o.o_console) m_o.o_console->setLive(true);
    emit readingStateChanged(true);
    updateProgress(true);
    if (m_progressTimer) m_progressTimer->start();
    m_run = op;
    m_queue->addOperation(std::move(op));
    valide(false);
}

void usbControle::anyThread_handle(const tvcore::Notification& note) {
    auto gone = m_gone;
    // Waits until the main thread has handled the pass, alert included; answers at once when the
    // program is ending and nobody will handle it.
    tvcore::performOnMainThreadAndWait([this, gone, note] {
        if (!gone->load()) mainThread_handle(note);
    });
}

void usbControle::mainThread_handle(const tvcore::Notification& note) {
    const unsigned bitmap = static_cast<unsigned>(note.userInfo.value(QStringLiteral("module")).toLongLong());
    const qint64 nbre = note.userInfo.value(QStringLiteral("nbre")).toLongLong();
    if (nbre != 0) {
        // The deck gets a buffer of its own, never one shared with the hand-off that the reading thread
        // releases.
        const QByteArray handed = note.userInfo.value(QStringLiteral("card")).toByteArray();
        const QByteArray card(handed.constData(), handed.size());
        if (m_o.o_console) m_o.o_console->prendre(card, bitmap);
        ++m_cardsRead;
    }
    if (bitmap == 0 && !uneCrt.load()) {
        m_lues = true;
        return;
    }
    if (m_queue) m_queue->cancelAllOperations();
    m_reading = false;
    if (m_progressTimer) m_progressTimer->stop();
    // The run's last card: the view shows every card now, not at its next display period.
    if (m_o.o_console) m_o.o_console->setLive(false);
    updateProgress(true);
    noteSequence();
    recordReading(bitmap);
    emit readingStateChanged(false);
    // What became of the exchanges that failed: a card that went through without its columns is named
    // (its deck number) with what to do; failures retried without loss are said as such.
    QStringList told;
    const qint64 lost = m_run ? m_run->lostCard() : 0;
    qint64 recovered = 0;
    if (m_run)
        for (const tvcore::Provenance::Fault& f : m_run->faults())
            if (f.recovered) ++recovered;
    if (lost > 0) {
        if (m_o.o_console) m_o.o_console->noteMissingCard(m_cardsBefore + lost);
        told << text("M6perdue").arg(m_cardsBefore + lost);
    }
    if (recovered > 0) told << text("M6repris").arg(recovered);
    if (bitmap != 0) {
        // A hopper found empty while a card is unaccounted for is no proof that every card was read.
        const QString missing = missingList();
        if (hopperEmptied(bitmap) && !missing.isEmpty())
            show_alarms(bitmap, text("M6manque").arg(missing), told);
        else
            show_alarms(bitmap, QString(), told);
    } else if (!told.isEmpty()) {
        alertDefBouton(told.join(QStringLiteral("\n\n")), QStringLiteral("Ok"));
    }
    setBusy(false);
    valide(true);
    m_lues = true;
}

void usbControle::recordReading(unsigned bitmap) {
    if (!m_o.o_console) return;
    tvcore::Provenance r;
    r.program = QStringLiteral("zazozid");
    r.version = QStringLiteral(TV_VERSION);
    r.medium = QStringLiteral("cards");
    r.vendor = 0x2A2A;
    r.product = 0xF00F;
    r.simulated = !m_simulatedFile.isEmpty();
    r.simulatedFile = m_simulatedFile;
    r.tableFile = m_cheminCode;
    r.tableName = m_o.o_console->displayName();
    r.settings = QJsonObject{
        {QStringLiteral("reading"), uneCrt.load() ? QStringLiteral("single") : QStringLiteral("continuous")},
        {QStringLiteral("earlier cards in the console"), m_cardsBefore}};
    r.count = m_cardsRead;
    // A clean last pass ends a single-card reading: the one card asked for is the stop asked for.
    if ((bitmap & M600_REPORT_MASK) == 0 || ((bitmap & M600_BIT_ERROR) && (bitmap & M600_BIT_STOPPED)))
        r.end = QStringLiteral("stop request");
    else if (bitmap & (M600_BIT_ERROR | M600_BIT_NOT_FOUND))
        r.end = QStringLiteral("device error");
    else if (bitmap & M600_BIT_ALARM_2)
        r.end = QStringLiteral("hopper empty");
    else
        r.end = QStringLiteral("alarm");
    // The lost card of this run is counted as missing before its record is made.
    const qint64 lost = m_run ? m_run->lostCard() : 0;
    const bool missing = lost > 0 || !missingList().isEmpty();
    const QString key =
        hopperEmptied(bitmap) && missing ? QStringLiteral("M6manque") : alarmKey(bitmap, m_cardsRead > 0);
    if (!key.isEmpty()) r.alarms << key;
    if (m_run) r.faults = m_run->faults();
    m_o.o_console->addReadingRecord(r, m_cardsBefore);
}

QString usbControle::cardsReadText(qint64 n) {
    // One form for one card (and for none, where the language says so), another for more.
    const char* key = n == 1 ? "win_lues_1" : n == 0 ? "win_lues_0" : "win_lues";
    return text(key).arg(n);
}

bool usbControle::hopperEmptied(unsigned bitmap) {
    return (bitmap & M600_BIT_ALARM_2) && !(bitmap & (M600_BIT_NOT_FOUND | M600_BIT_ERROR));
}

QString usbControle::missingList() const {
    QStringList cards;
    if (m_o.o_console)
        for (const qint64 card : m_o.o_console->missingCards())
            cards << QString::number(card);
    return cards.join(QStringLiteral(", "));
}

void usbControle::show_alarms(unsigned b) {
    show_alarms(b, QString(), QStringList());
}

void usbControle::show_alarms(unsigned b, const QString& instead, const QStringList& more) {
    if ((b & M600_REPORT_MASK) == 0) return;
    m_present = (b & M600_BIT_NOT_FOUND) == 0;
    const QString key = alarmKey(b, m_lues);
    if (b & M600_BIT_ALARM_2 && !(b & M600_BIT_NOT_FOUND)) m_lues = false;
    showPresence();
    tvgui::AlertSpec spec;
    spec.message = text("defoTitre");
    spec.informative =
        (QStringList{instead.isEmpty() ? tvcore::tr_key(key) : instead} + more).join(QStringLiteral("\n\n"));
    spec.buttons = QStringList{text("Ok")};
    tvgui::UiHost::instance().runAlert(spec);
}

void usbControle::metHexa() {
    if (m_enCours) return;
    m_hexa = m_o.o_hexa && m_o.o_hexa->isChecked();
    if (m_o.o_console) m_o.o_console->metLhexa(m_hexa);
}

void usbControle::testPresent() {
    const bool was = m_present;
    // The window must not freeze while a reading thread waits out a failing exchange: a busy library
    // means the reader is in use, and the run itself reports what becomes of it.
    const int probe = m600_probe_device_nowait();
    if (probe >= 0) m_present = probe == 1;
    showPresence();
    if (was != m_present) emit presenceChanged(m_present);
}

void usbControle::showPresence() {
    if (!m_o.o_etat) return;
    QString line = m_present ? m_brancher : m_debrancher;
    // A reader gone is the news: the deck's order waits until it is back.
    if (m_present && !m_reading && !m_verdict.isEmpty()) line += QStringLiteral(" · ") + m_verdict;
    m_o.o_etat->setText(line);
}

void usbControle::noteSequence() {
    m_verdict.clear();
    if (m_o.o_console) {
        const card::ConsoleCore& core = m_o.o_console->core();
        QStringList printed;
        const QByteArray& deck = core.paquets();
        for (qsizetype at = 0; at + card::kCardBytes <= deck.size(); at += card::kCardBytes)
            printed << core.printedColumns(card::cardFromBytes(deck, at));
        // A deck that proves its order says so when the reading ends.
        const card::SequenceReport r = card::checkSequence(printed, card::SeqField());
        if (r.found)
            m_verdict =
                r.inOrder() ? text("win_seqBon").arg(r.cards) : text("win_seqMal").arg(r.problemCount);
    }
    showPresence();
}

void usbControle::updateProgress(bool force) {
    if (!m_clock.isValid()) return;
    const qint64 now = m_clock.elapsed();
    // When a run ends, its rate is the whole run's, timed to the nanosecond: one shorter than the meter's
    // first measure, or than a millisecond, would otherwise be shown as 0 cards a minute.
    const bool ended = force && !m_reading;
    const qint64 ns = m_clock.nsecsElapsed();
    const double rate =
        !ended ? m_meter.update(now, m_cardsRead) : (ns > 0 ? double(m_cardsRead) * 60e9 / double(ns) : 0.0);
    if (m_o.o_compte) {
        // The cards of this run, and the deck they joined: the card panel numbers cards in the deck.
        const qint64 deck = m_o.o_console ? m_o.o_console->core().wholeCards() : m_cardsRead;
        m_o.o_compte->setText(text("win_compte").arg(cardsReadText(m_cardsRead)).arg(deck).arg(qRound(rate)));
    }
    if (force || m_reading) emit readingProgress(m_cardsRead, rate);
}

// ---- ending -----------------------------------------------------------------------------------------

bool usbControle::applicationShouldTerminate() {
    return !m_enCours;
}

bool usbControle::windowShouldClose(QWidget* window) {
    if (m_enCours) return false;
    // Closing the main window ends the program: cards not saved yet are offered for saving first.
    if (window != nullptr && window == m_o.o_fenetre && m_o.o_console != nullptr) {
        Console* console = m_o.o_console;
        return tvgui::AppServices::sauverAvant(
            QStringLiteral("sauverQuit"), [console] { return console->unsaved(); },
            [console] { return console->a_sauver(); });
    }
    return true;
}

void usbControle::windowWillClose(QWidget* window) {
    if (window && window == m_o.o_fenetre) terminate();
}

void usbControle::terminate() {
    if (!applicationShouldTerminate()) return;
    if (m_terminate)
        m_terminate();
    else
        QCoreApplication::quit();
}

void usbControle::applicationWillTerminate() {
    if (m_terminated) return;
    m_terminated = true;
    // Quitting is refused during a run, but the session may end the program anyway: stop the run after
    // its pass and let its hand-offs go, so that nothing waits for a main thread that has stopped
    // serving, and the reader is not reopened behind the close below.
    if (m_queue && !m_queue->isIdle()) {
        stopit.store(true);
        m_gone->store(true);
        m_queue->cancelAllOperations();
        m_queue->waitUntilAllOperationsAreFinished();
    }
    m600_close();
    m600_cleanup();
    if (m_isPresent) m_isPresent->stop();
    if (m_progressTimer) m_progressTimer->stop();
    if (m_launched) sauveReglage();
}

// ---- helpers ----------------------------------------------------------------------------------------

void usbControle::setBusy(bool busy) {
    m_enCours = busy;
}

int usbControle::paquetColumn() const {
    if (!m_o.o_paquet) return 0;
    const int id = m_o.o_paquet->checkedId();
    return id < 0 ? 0 : id;
}

void usbControle::setPaquetColumn(int column) {
    if (!m_o.o_paquet) return;
    if (QAbstractButton* b = m_o.o_paquet->button(column)) b->setChecked(true);
}

void usbControle::alertBoutonIcon(const QString& message) {
    tvgui::AppServices::instance().auFeu_bouton_icon(message, QString(), m_iCone);
}

void usbControle::alertDefBoutonIcon(const QString& message) {
    tvgui::AppServices::instance().auFeu_defBouton_icon(message, QString(), m_iCone);
}

void usbControle::alertDefBouton(const QString& message, const QString& buttonKey) {
    tvgui::AppServices::instance().auFeu(message, buttonKey);
}

} // namespace card
