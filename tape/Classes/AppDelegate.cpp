#include "AppDelegate.h"

#include "AppServices.h"
#include "AuFond.h"
#include "Console.h"
#include "bundle.h"
#include "main_thread.h"
#include "notification_center.h"
#include "operation_queue.h"
#include "tape_format.h"
#include "tarvelqe1.h"
#include "uihost.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QJsonObject>
#include <QCoreApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QStackedWidget>
#include <QStringList>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>
#include <utility>

using tvcore::tr_key;

namespace {

const QString kDevice = QStringLiteral("device");

// Why a reading ended, from the flags of its last batch. A stop that the silence of the board asked for is
// the tape's end: the operator did not ask for it.
QString endReason(qint64 module, bool idleStopped, qint64 idleSeconds) {
    if (module < 0) return tr_key(QStringLiteral("fin_erreur"));
    if (idleStopped && module == tarvelnotif::StopRequest)
        return tr_key(QStringLiteral("fin_bande")).arg(idleSeconds);
    QStringList why;
    if (module & tarvelnotif::AllPunched) why << tr_key(QStringLiteral("fin_ff"));
    if (module & tarvelnotif::Blank) why << tr_key(QStringLiteral("fin_00"));
    if (module & tarvelnotif::StopCode) why << tr_key(QStringLiteral("fin_code"));
    if (module & tarvelnotif::StopRequest) why << tr_key(QStringLiteral("fin_demande"));
    return why.join(QStringLiteral(", "));
}

} // namespace

AppDelegate::AppDelegate(const TapeOutlets& outlets, QObject* parent)
    : QObject(parent), m_o(outlets), m_queue(std::make_unique<tvcore::OperationQueue>()), m_terminate([] {
          // Queued: the quit button of a start-up alarm is pressed before the event loop runs, when a direct
          // quit() would do nothing.
          if (QCoreApplication* a = QCoreApplication::instance())
              QMetaObject::invokeMethod(a, &QCoreApplication::quit, Qt::QueuedConnection);
      }) {
    if (QCoreApplication::instance() != nullptr)
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &AppDelegate::applicationWillTerminate);
}

AppDelegate::~AppDelegate() {
    m_gone->store(true);
    if (m_observer != 0) tvcore::NotificationCenter::defaultCenter().removeObserver(m_observer);
    if (m_timer != nullptr) m_timer->stop();
    // A reading still running is asked to stop; its batches are let go unhandled (the widgets may be gone),
    // and nothing is left waiting for the main thread.
    stop.store(true);
    m_queue->waitUntilAllOperationsAreFinished();
    if (!m_terminated) {
        if (tarvel_handle_t* h = handle.exchange(nullptr)) tarvel_close(h);
    }
}

// ---- Start-up --------------------------------------------------------------------------------------------

void AppDelegate::awakeFromNib() {
    m_enCours = false;
    // No host version is checked: every Linux host that runs Qt 6 runs the program.
    m_iCone = QIcon(tvcore::Bundle::main().pathForResource(QStringLiteral("trp125b.png")));
    m_brancher = tr_key(QStringLiteral("lectoui"));
    m_debrancher = tr_key(QStringLiteral("lectnon"));

    if (m_o.o_fenetre != nullptr) tvgui::metLeFond(m_o.o_fenetre, tvgui::BackgroundStyle::Banded);

    if (m_o.o_theBox != nullptr && m_o.o_vueStart != nullptr) {
        if (auto* stack = qobject_cast<QStackedWidget*>(m_o.o_theBox)) {
            if (stack->indexOf(m_o.o_vueStart) < 0) stack->addWidget(m_o.o_vueStart);
            stack->setCurrentWidget(m_o.o_vueStart);
        } else if (m_o.o_vueStart->parentWidget() != m_o.o_theBox) {
            QLayout* layout = m_o.o_theBox->layout();
            if (layout == nullptr) layout = new QVBoxLayout(m_o.o_theBox);
            layout->addWidget(m_o.o_vueStart);
        }
        m_o.o_vueStart->show();
    }

    if (tarvel_handle_t* h = handle.exchange(nullptr)) tarvel_close(h);
}

void AppDelegate::applicationDidFinishLaunching() {
    existePref();
    if (m_o.o_consol != nullptr) m_o.o_consol->consolInit();
    devalide(true);

    std::shared_ptr<std::atomic<bool>> gone = m_gone;
    m_observer = tvcore::NotificationCenter::defaultCenter().addObserver(
        tarvelnotif::name, [this, gone](const tvcore::Notification& note) {
            if (!gone->load()) anyThread_handle(note);
        });

    vendrID = numIdentifie(tr_key(QStringLiteral("vendeur"), kDevice));
    lectrID = numIdentifie(tr_key(QStringLiteral("lectRub"), kDevice));

    tarvel_initialize();
    tarvel_handle_t* h = nullptr;
    beurk.store(tarvel_open(&h));
    handle.store(h);
    m_present = (beurk.load() == TARVEL_ERROR_SUCCESS);
    if (!m_present && !m_quietAbsence) show_alarms(unsigned(beurk.load()));

    if (m_timer == nullptr) {
        auto* t = new QTimer(this);
        t->setInterval(500);
        connect(t, &QTimer::timeout, this, &AppDelegate::testPresent);
        setTimer(t);
    }
    m_timer->start();

    devalide(true);
    blocRuban();
    m_enCours = false;
    showStatus();
}

quint16 AppDelegate::numIdentifie(const QString& text, bool* ok) {
    return tarvel_parse_identifier(text.toLatin1().constData(), ok);
}

// ---- Presence poll ---------------------------------------------------------------------------------------

void AppDelegate::testPresent() {
    const bool was = m_present;
    if (!m_present) {
        // The board is opened again: the handle of its earlier opening is closed first, not leaked. No
        // reading uses it: a reading ends before it stores the outcome that made the board absent.
        if (tarvel_handle_t* old = handle.exchange(nullptr)) tarvel_close(old);
        tarvel_handle_t* h = nullptr;
        beurk.store(tarvel_open(&h));
        handle.store(h);
        m_present = (beurk.load() == TARVEL_ERROR_SUCCESS);
    }
    if (m_present) {
        if (!m_enCours)
            beurk.store(find_tarvel_device() == 0 ? TARVEL_ERROR_SUCCESS : TARVEL_ERROR_NOT_FOUND);
        m_present = (beurk.load() == TARVEL_ERROR_SUCCESS);
        if (!m_present) m_enCours = false;
    }
    showStatus();
    if (m_enCours) noteProgress(m_framesRead, false);
    if (was != m_present) emit presenceChanged(m_present);
}

void AppDelegate::showStatus() {
    if (m_o.o_etat == nullptr) return;
    QPalette pal = m_o.o_etat->palette();
    pal.setColor(QPalette::WindowText, m_present ? QColor(Qt::black) : QColor(Qt::red));
    m_o.o_etat->setPalette(pal);
    QString text = m_present ? m_brancher : m_debrancher;
    if (!m_enCours && !m_fin.isEmpty()) text += QStringLiteral(" · ") + m_fin;
    if (!m_enCours && !m_verdict.isEmpty()) text += QStringLiteral(" · ") + m_verdict;
    m_o.o_etat->setText(text);
}

// ---- Readings --------------------------------------------------------------------------------------------

void AppDelegate::laLecture(bool test) {
    // Batches of a reading that the poll ended early (device error) may still be on their way: they are
    // handled before another reading can start, so that two readings' frames never mix.
    if (!m_enCours && !m_queue->isIdle()) m_queue->waitUntilAllOperationsAreFinished();

    if (m_present) {
        if (m_enCours) return;
        if (m_o.o_Prefer != nullptr && m_o.o_Prefer->isVisible()) m_o.o_Prefer->hide();
        stop.store(false);
        devalide(false);
        m_entest = test;
        lecture();
    } else {
        if (m_o.o_lire != nullptr) {
            if (m_o.o_lire->isCheckable()) m_o.o_lire->setChecked(false);
            m_o.o_lire->setDown(false);
        }
        devalide(true);
        stop.store(true);
        tvgui::AppServices::auFeu_bouton_icon(tr_key(QStringLiteral("erreur05")), QString(), m_iCone);
    }
}

void AppDelegate::lecture() {
    if (!m_present) {
        tvgui::AppServices::auFeu_bouton_icon(tr_key(QStringLiteral("erreur05")), QString(), m_iCone);
        devalide(true);
        return;
    }
    prefere(false);
    devalide(false);
    // The table's stop list goes to the reading whole.
    static_assert(tarvelqe1::kStopCodes == tape::kStopCodeCount);
    m_arret.fill(0);
    if (extentColumn() == 0 && !m_entest && m_o.o_consol != nullptr) m_o.o_consol->carArret(m_reg, m_arret);
    m_enCours = true;
    stop.store(false);
    lanceOp();
}

void AppDelegate::lanceOp() {
    m_queue->cancelAllOperations();
    const bool leaderFF = m_o.o_bff != nullptr && m_o.o_bff->isChecked() && !m_entest;
    const bool leader00 = m_o.o_b00 != nullptr && m_o.o_b00->isChecked() && !m_entest;
    const qint64 sens = (m_o.r_sens != nullptr && m_o.r_sens->isChecked()) ? 1 : 0;
    const bool binr = (m_o.r_hexa != nullptr && m_o.r_hexa->isChecked()) || m_entest;
    quint64 masq = 0xFF;
    if (!m_entest && m_o.o_consol != nullptr) masq = m_o.o_consol->masque();
    std::shared_ptr<tarvelqe1> op =
        tarvelqe1::initialise(m_arret.data(), leaderFF ? m_ct_Cff : 0, leader00 ? m_ct_C00 : 0, sens, binr,
                              masq, &tarvelqe2::initialise, m_queue.get());
    m_queue->setMaxConcurrentOperationCount(4);
    if (!op) {
        m_enCours = false;
        devalide(true);
        return;
    }
    m_op = op;
    m_idleCount = 0;
    m_idleMark = 0;
    m_idleStopped = false;
    m_fin.clear();
    m_verdict.clear();
    // A test reading runs until Stop, as its button says: the operator may be feeding the tape by hand.
    if (m_idleStop && !m_entest) {
        if (m_idleTimer == nullptr) {
            m_idleTimer = new QTimer(this);
            m_idleTimer->setInterval(100);
            connect(m_idleTimer, &QTimer::timeout, this, &AppDelegate::surveille);
        }
        m_idleTimer->start();
    }
    m_framesRead = 0;
    m_capturedBefore = m_o.o_consol != nullptr ? m_o.o_consol->core().brut().size() : 0;
    m_meter.restart();
    m_lastSignal = -1000;
    m_clock.start();
    emit readingStateChanged(true);
    emit readingProgress(0, 0);
    if (m_o.o_consol != nullptr) m_o.o_consol->setLive(true);
    m_queue->addOperation(op);
}

void AppDelegate::a_aret(QObject*) {
    // The hand-offs already made are not cancelled: they carry frames the board has delivered, and the
    // batch that ends the reading follows them at the next cycle.
    stop.store(true);
    devalide(true);
}

void AppDelegate::anyThread_handle(const tvcore::Notification& note) {
    std::shared_ptr<std::atomic<bool>> gone = m_gone;
    tvcore::performOnMainThreadAndWait([this, gone, note] {
        if (!gone->load()) mainThread_handle(note);
    });
}

void AppDelegate::mainThread_handle(const tvcore::Notification& note) {
    const qint64 module = note.userInfo.value(tarvelnotif::module).toLongLong();
    const qint64 nbre = note.userInfo.value(tarvelnotif::nbre).toLongLong();
    // The capture gets a buffer of its own, never one shared with the hand-off that the reading thread
    // releases: the console keeps the first batch after a clear as it is given.
    const QByteArray handed = note.userInfo.value(tarvelnotif::donet).toByteArray();
    const QByteArray donet(handed.constData(), qBound<qint64>(0, nbre, handed.size()));

    if (module != 0) {
        m_queue->cancelAllOperations();
        devalide(true);
        if (m_idleTimer != nullptr) m_idleTimer->stop();
        m_lastFaults = m_op ? m_op->faults() : QList<tvcore::Provenance::Fault>();
        m_op.reset();
        // After a device error the operator needs where the reading stopped (in the whole capture) and
        // what to do; failures the library retried are said as such, never as an error.
        const QString why =
            module < 0 ? tr_key(QStringLiteral("fin_erreur_vers"))
                             .arg((m_entest ? 0 : m_capturedBefore) + m_framesRead + donet.size() + 1)
                       : endReason(module, m_idleStopped, m_idleSecs);
        m_fin = tr_key(QStringLiteral("fin_lecture")).arg(why);
        qint64 recovered = 0;
        for (const tvcore::Provenance::Fault& f : std::as_const(m_lastFaults))
            if (f.recovered) ++recovered;
        if (recovered > 0)
            m_fin += QStringLiteral("; ") + tr_key(QStringLiteral("fin_repris")).arg(recovered);
    }
    if (!donet.isEmpty() && m_o.o_consol != nullptr) m_o.o_consol->nextChar(donet, m_entest);
    // One read can prove itself: when the tape holds a known format, the status line gives its verdict.
    // A test reading added nothing to the capture: it proves nothing about it.
    if (module != 0 && !m_entest && m_o.o_consol != nullptr) {
        const tape::FormatReport format =
            tape::checkFormat(m_o.o_consol->core().brut(), QStringLiteral("auto"));
        m_verdict = format.key.isEmpty() ? QString() : tape::verdictLine(format);
    }
    // The reading's last batch: the view shows everything now, not at its next display period.
    if (module != 0 && m_o.o_consol != nullptr) m_o.o_consol->setLive(false);
    const bool was = m_enCours;
    m_enCours = (module == 0);
    m_framesRead += donet.size();
    noteProgress(m_framesRead, module != 0);
    if (module != 0) showStatus();
    if (was && !m_enCours) {
        // The record tells how the capture's frames were read; test frames are none of them.
        if (!m_entest) recordReading(module);
        emit readingStateChanged(false);
    }
}

void AppDelegate::recordReading(qint64 module) {
    if (m_o.o_consol == nullptr) return;
    tvcore::Provenance r;
    r.program = QStringLiteral("tarvel");
    r.version = QStringLiteral(TV_VERSION);
    r.medium = QStringLiteral("tape");
    r.vendor = vendrID;
    r.product = lectrID;
    r.simulated = !m_simulatedFile.isEmpty();
    r.simulatedFile = m_simulatedFile;
    r.tableFile = m_o.o_consol->defoCode();
    r.tableName = m_o.o_consol->core().nameCode();
    const bool binary = m_entest || (m_o.r_hexa != nullptr && m_o.r_hexa->isChecked());
    QStringList stops;
    if (!binary && extentColumn() == 0)
        for (int k = 0; k < tape::StopCount; ++k)
            if ((m_reg >> k) & 1) stops << QString::fromLatin1(tape::stopKeyNames()[size_t(k)]);
    const bool b00 = !m_entest && m_o.o_b00 != nullptr && m_o.o_b00->isChecked();
    const bool bff = !m_entest && m_o.o_bff != nullptr && m_o.o_bff->isChecked();
    // Only the settings that applied: stop codes and the extent of a reading belong to character reading,
    // leaders to any reading but the test.
    QJsonObject settings{
        {QStringLiteral("mode"), m_entest ? QStringLiteral("test")
                                 : binary ? QStringLiteral("binary")
                                          : QStringLiteral("character")},
        {QStringLiteral("direction"), (m_o.r_sens != nullptr && m_o.r_sens->isChecked()) ? 1 : 0},
        {QStringLiteral("earlier frames in the console"), m_capturedBefore}};
    if (!binary) {
        settings.insert(QStringLiteral("stop codes"),
                        stops.isEmpty() ? QStringLiteral("none") : stops.join(QLatin1Char(',')));
        settings.insert(QStringLiteral("reading"), extentColumn() == 0 ? QStringLiteral("up to a stop code")
                                                                       : QStringLiteral("the whole tape"));
    }
    if (!m_entest) {
        settings.insert(QStringLiteral("blank leader"), b00 ? m_ct_C00 : 0);
        settings.insert(QStringLiteral("punched leader"), bff ? m_ct_Cff : 0);
    }
    r.settings = settings;
    r.count = m_framesRead;
    if (module < 0)
        r.end = QStringLiteral("device error");
    else if (module & (tarvelnotif::AllPunched | tarvelnotif::Blank))
        r.end = QStringLiteral("leader");
    else if (module & tarvelnotif::StopCode)
        r.end = QStringLiteral("stop code");
    else if (m_idleStopped)
        r.end = QStringLiteral("idle");
    else
        r.end = QStringLiteral("stop request");
    r.faults = m_lastFaults;
    m_o.o_consol->addReadingRecord(r, m_capturedBefore);
}

void AppDelegate::surveille() {
    if (!m_op || !m_clock.isValid()) {
        if (m_idleTimer != nullptr) m_idleTimer->stop();
        return;
    }
    // Measured on the frames the reading took from the board, not on those the console has shown: a slow
    // main thread must not make a tape that is still running look silent, nor the reverse.
    const qint64 now = m_clock.elapsed();
    const qint64 received = m_op->framesReceived();
    if (received != m_idleCount) {
        m_idleCount = received;
        m_idleMark = now;
        return;
    }
    if (m_idleStopped || stop.load() || now - m_idleMark < m_idleSecs * 1000) return;
    m_idleStopped = true;
    stop.store(true);
}

void AppDelegate::noteProgress(qint64 frames, bool force) {
    if (!m_clock.isValid()) return;
    const qint64 now = m_clock.elapsed();
    const double rate = force ? m_meter.overall(now, frames) : m_meter.update(now, frames);
    if (force || now - m_lastSignal >= 250) {
        m_lastSignal = now;
        emit readingProgress(frames, rate);
    }
}

// ---- Alarms ----------------------------------------------------------------------------------------------

QString AppDelegate::alarmKey(unsigned code) {
    switch (code) {
    case TARVEL_ERROR_ALREADY_INIT:
        return QStringLiteral("erreur10");
    case TARVEL_ERROR_LIBUSB:
        return QStringLiteral("erreur09");
    case TARVEL_ERROR_NOT_INIT:
        return QStringLiteral("erreur03");
    case TARVEL_ERROR_NOT_FOUND:
        return QStringLiteral("erreur04");
    case TARVEL_ERROR_MEMORY:
        return QStringLiteral("erreur08");
    case TARVEL_ERROR_TIMEOUT:
        return QStringLiteral("erreur07");
    case TARVEL_ERROR_IO:
        return QStringLiteral("erreur11");
    case TARVEL_ERROR_EINVAL:
        return QStringLiteral("erreur12");
    default:
        return QString();
    }
}

bool AppDelegate::show_alarms(unsigned code) {
    return show_alarms(code, true);
}

bool AppDelegate::show_alarms(unsigned code, bool) {
    showStatus();
    const QString key = alarmKey(code);
    if (key.isEmpty()) return false;
    tvgui::AlertSpec spec;
    spec.message = tr_key(QStringLiteral("defoTitre"));
    spec.informative = tr_key(key);
    spec.buttons = {tr_key(QStringLiteral("Ok")), tr_key(QStringLiteral("quit"))};
    if (tvgui::UiHost::instance().runAlert(spec) == 1 && mayLoseCapture()) {
        m_enCours = false;
        terminate();
    }
    return false;
}

// ---- Ending ----------------------------------------------------------------------------------------------

bool AppDelegate::applicationShouldTerminate() {
    return !m_enCours;
}

bool AppDelegate::windowShouldClose(QWidget* window) {
    if (window != nullptr && window == m_o.o_Prefer) return true;
    if (m_enCours) return false;
    if (window != m_o.o_fenetre) return true;
    if (!mayLoseCapture()) return false;
    if (m_o.o_consol != nullptr) m_o.o_consol->fermeConsole();
    if (m_o.o_Prefer != nullptr && m_o.o_Prefer->isVisible()) m_o.o_Prefer->hide();
    terminate();
    return true;
}

bool AppDelegate::mayLoseCapture() {
    tape::Console* console = m_o.o_consol;
    if (console == nullptr) return true;
    return tvgui::AppServices::sauverAvant(
        QStringLiteral("sauverQuit"), [console] { return console->unsaved(); },
        [console] { return console->a_sauver(); });
}

void AppDelegate::terminate() {
    if (!applicationShouldTerminate()) return;
    applicationWillTerminate();
    if (m_terminate) m_terminate();
}

void AppDelegate::applicationWillTerminate() {
    if (m_terminated) return;
    m_terminated = true;
    if (m_timer != nullptr) m_timer->stop();
    // Normally no reading runs here (quitting is refused during one), but the program can also be ended
    // from outside: the reading is stopped and its last batches handled before the board is closed under it.
    if (!m_queue->isIdle()) {
        stop.store(true);
        m_queue->waitUntilAllOperationsAreFinished();
    }
    if (tarvel_handle_t* h = handle.exchange(nullptr)) tarvel_close(h);
    prefere(false);
}

// ---- Window actions and enabling -------------------------------------------------------------------------

void AppDelegate::a_lire(QObject*) {
    laLecture(false);
}

void AppDelegate::a_test(QObject*) {
    laLecture(true);
}

void AppDelegate::a_prefr(QObject*) {
    if (m_o.o_Prefer == nullptr) return;
    if (m_o.o_Prefer->isVisible()) {
        m_o.o_Prefer->hide();
    } else {
        m_o.o_Prefer->show();
        m_o.o_Prefer->raise();
    }
}

void AppDelegate::a_laide(QObject*) {
    tvgui::AppServices::ouvreAide(QStringLiteral("fen_sansAide"));
}

void AppDelegate::a_bloc(QObject*) {
    blocRuban();
}

void AppDelegate::a_ruba(QObject*) {
    blocRuban();
}

void AppDelegate::devalide(bool idle) {
    if (m_o.o_aret != nullptr) m_o.o_aret->setEnabled(!idle);
    for (QAbstractButton* b : {m_o.o_lire, m_o.r_code, m_o.r_hexa, m_o.r_sens})
        if (b != nullptr) b->setEnabled(idle);
    m_startControls = idle;
    blocRuban();
    if (m_o.o_fenetre != nullptr) m_o.o_fenetre->update();
}

void AppDelegate::blocRuban() {
    // A binary reading takes every frame and never looks for a stop code: neither how far to read nor the
    // stop classes mean anything then. The choices stay as they were for the next character reading.
    const bool binary = m_o.r_hexa != nullptr && m_o.r_hexa->isChecked();
    if (m_o.o_combien != nullptr)
        for (QAbstractButton* b : m_o.o_combien->buttons())
            b->setEnabled(m_startControls && !binary);
    const bool codes = extentColumn() == 0 && !binary;
    for (int bit = 0; bit < 10; ++bit)
        if (QAbstractButton* b = regBox(bit)) b->setEnabled(codes);
    for (auto [box, field] : {std::pair{m_o.o_b00, m_o.o_C00}, std::pair{m_o.o_bff, m_o.o_Cff},
                              std::pair{m_o.o_bIdle, m_o.o_Cidle}})
        if (field != nullptr) field->setEnabled(box == nullptr || box->isChecked());
}

void AppDelegate::a_hexa(QObject*) {
    blocRuban();
}

int AppDelegate::extentColumn() const {
    if (m_o.o_combien == nullptr) return 0;
    return qMax(0, m_o.o_combien->checkedId());
}

void AppDelegate::setExtentColumn(int column) {
    if (m_o.o_combien == nullptr) return;
    QAbstractButton* b = m_o.o_combien->button(column);
    if (b == nullptr) b = m_o.o_combien->button(0);
    if (b != nullptr) b->setChecked(true);
}

QAbstractButton* AppDelegate::regBox(int bit) const {
    QAbstractButton* const boxes[reglages::count] = {m_o.o_bCR,  m_o.o_bLF, m_o.o_bETX, m_o.o_bEOT,
                                                     m_o.o_bETB, m_o.o_bEM, m_o.o_bFS,  m_o.o_bGS,
                                                     m_o.o_bRS,  m_o.o_bUS, m_o.o_b00,  m_o.o_bff};
    return (bit >= 0 && bit < reglages::count) ? boxes[bit] : nullptr;
}

void AppDelegate::setTimer(QTimer* t) {
    if (m_timer == t) return;
    if (m_timer != nullptr && m_timer->parent() == this) delete m_timer;
    m_timer = t;
}
