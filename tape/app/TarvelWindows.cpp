#include "TarvelWindows.h"

#include "program_setup.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QGroupBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QLabel>
#include <QLocale>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>

#include <cmath>

#include "AppServices.h"
#include "uihost.h"
#include "Console.h"
#include "TarvelTools.h"
#include "TapePanel.h"
#include "TapeScanImport.h"
#include "provenance.h"
#include "atomic_file.h"
#include "recent_files.h"
#include "bundle.h"
#include "defaults.h"
#include "line_view.h"
#include "localize.h"
#include "placement.h"
#include "ui_MainWindow.h"
#include "ui_Preferences.h"

namespace tarvelapp {

namespace {

// Where the operator left the windows, in the program's defaults.
const QString kMainWindowPlace = QStringLiteral("windowMain");
const QString kConsoleWindowPlace = QStringLiteral("windowConsole");

// Texts in the layouts that name a string-table entry rather than being shown as they stand.
bool isKey(const QString& s) {
    static const QRegularExpression re(QStringLiteral("^(fen|pref)_[A-Za-z0-9_]+$"));
    return re.match(s).hasMatch();
}

// A leader length is a count of at least one frame. An emptied or zero field is not a way to turn the
// leader end off (its check box is): leaving the field puts back the count it held when editing began.
class LeaderCountValidator : public QIntValidator {
public:
    explicit LeaderCountValidator(QLineEdit* edit) : QIntValidator(1, 999999, edit), m_edit(edit) {
        edit->installEventFilter(this);
        QObject::connect(edit, &QLineEdit::editingFinished, this, [this] { m_kept = m_edit->text(); });
    }
    void fixup(QString& input) const override { input = m_kept; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_edit && event->type() == QEvent::FocusIn && m_edit->hasAcceptableInput())
            m_kept = m_edit->text();
        return false;
    }

private:
    QLineEdit* m_edit;
    QString m_kept;
};

} // namespace

void localize(QWidget* root) {
    tvgui::localizeWidgetTree(root, isKey);
}

// ---------------------------------------------------------------------------------------------------------

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::TarvelMainWindow>()) {
    m_ui->setupUi(this);
    m_ui->o_combien->setId(m_ui->o_bloc, 0);
    m_ui->o_combien->setId(m_ui->o_ruba, 1);
    // The status bar shows short notices (a refused quit) over the bottom band, so it must not paint.
    statusBar()->setSizeGripEnabled(false);
    statusBar()->setAutoFillBackground(false);
    localize(this);
}

MainWindow::~MainWindow() = default;

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_guard && !m_guard(this)) {
        event->ignore();
        return;
    }
    event->accept();
}

PreferencesPanel::PreferencesPanel(QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::TarvelPreferences>()) {
    m_ui->setupUi(this);
    // Leader lengths are frame counts of at least 1: a slip of the finger (an emptied field, a 0) cannot
    // silently turn a leader test off.
    for (QLineEdit* e : {m_ui->o_C00, m_ui->o_Cff, m_ui->o_Cidle})
        e->setValidator(new LeaderCountValidator(e));
    connect(m_ui->b_fermer, &QPushButton::clicked, this, &PreferencesPanel::close);
    localize(this);
}

PreferencesPanel::~PreferencesPanel() = default;

void PreferencesPanel::closeEvent(QCloseEvent* event) {
    if (m_guard && !m_guard(this)) {
        event->ignore();
        return;
    }
    event->accept();
}

void PreferencesPanel::reject() {
    close();
}

// ---------------------------------------------------------------------------------------------------------

TarvelApp::TarvelApp(Options options) : m_options(options) {
    m_console = std::make_unique<tape::Console>();
    m_panel = std::make_unique<PreferencesPanel>();
    m_main = std::make_unique<MainWindow>();
    if (m_options.simulated)
        m_main->setWindowTitle(m_main->windowTitle() + QStringLiteral(" (") +
                               tvcore::tr_key(QStringLiteral("fen_simule")) + QLatin1Char(')'));

    auto& w = m_main->ui();
    auto& p = m_panel->ui();
    TapeOutlets& o = m_outlets;
    o.o_fenetre = m_main.get();
    o.o_theBox = w.o_theBox;
    o.o_vueStart = w.o_vueStart;
    o.o_lire = w.o_lire;
    o.o_aret = w.o_aret;
    o.r_code = w.r_code;
    o.r_hexa = w.r_hexa;
    o.r_sens = w.r_sens;
    o.o_combien = w.o_combien;
    o.o_etat = w.o_etat;
    o.o_consol = m_console.get();
    o.o_Prefer = m_panel.get();
    o.o_bCR = p.o_bCR;
    o.o_bLF = p.o_bLF;
    o.o_bETX = p.o_bETX;
    o.o_bEOT = p.o_bEOT;
    o.o_bETB = p.o_bETB;
    o.o_bEM = p.o_bEM;
    o.o_bFS = p.o_bFS;
    o.o_bGS = p.o_bGS;
    o.o_bRS = p.o_bRS;
    o.o_bUS = p.o_bUS;
    o.o_b00 = p.o_b00;
    o.o_bff = p.o_bff;
    o.o_C00 = p.o_C00;
    o.o_Cff = p.o_Cff;
    o.o_bIdle = p.o_bIdle;
    o.o_Cidle = p.o_Cidle;

    m_controller = std::make_unique<AppDelegate>(m_outlets);
    m_controller->setSimulatedFile(m_options.simulated ? m_options.simulatedFile : QString());
    wire();
    addTools();
    addFileCommandsAndPanel();

    // The title says which file Save writes, so that no file is overwritten unseen.
    m_title = m_main->windowTitle();
    connect(m_console.get(), &tape::Console::currentFileChanged, this, [this] { showTitle(); });
    connect(m_console.get(), &tape::Console::saved, this, [this](const QString& path, bool whole) {
        const QString name = QFileInfo(path).fileName();
        m_main->statusBar()->showMessage(
            whole ? tvcore::tr_key(QStringLiteral("fen_sauve")).replace(QStringLiteral("%@"), name)
                  : tvcore::tr_key(QStringLiteral("fen_sauveRendu")).replace(QStringLiteral("%@"), name),
            whole ? 5000 : 15000);
    });
    showTitle();
}

void TarvelApp::showTitle() {
    const QString file = m_console->currentFile();
    const QString shown =
        file.isEmpty() ? tvcore::tr_key(QStringLiteral("fen_nonSauve")) : QFileInfo(file).fileName();
    m_main->setWindowTitle(m_title + QStringLiteral(" \u2014 ") + shown);
    if (QWidget* cw = m_console->window())
        cw->setWindowTitle(tvcore::tr_key(QStringLiteral("cons_titre")) + QStringLiteral(" \u2014 ") + shown);
}

QString TarvelApp::currentFile() const {
    return m_console->currentFile();
}

void TarvelApp::addTools() {
    auto& w = m_main->ui();
    auto* tools = new QMenu(tvcore::tr_key(QStringLiteral("fen_menuOutils")), w.menubar);
    w.menubar->insertMenu(w.m_aide->menuAction(), tools);
    m_tools = tools;
    m_actCompare = tools->addAction(tvcore::tr_key(QStringLiteral("fen_comparer")));
    m_actSuggest = tools->addAction(tvcore::tr_key(QStringLiteral("fen_suggere")));
    m_actVerify = tools->addAction(tvcore::tr_key(QStringLiteral("fen_verifie")));
    tvgui::addAboutAction(w.m_aide, m_main.get(), QStringLiteral("Tarvel"), QStringLiteral("aboutWhat"));
    tape::Console* console = m_console.get();
    MainWindow* main = m_main.get();
    connect(m_actCompare, &QAction::triggered, this, [console, main] { compareWithFile(*console, main); });
    connect(m_actSuggest, &QAction::triggered, this, [console, main] { suggestTable(*console, main); });
    connect(m_actVerify, &QAction::triggered, this, [console, main] { verifyCapture(*console, main); });
    // A count of frames that are no longer there would mislead.
    connect(console, &tape::Console::cleared, this, [main] { main->ui().o_compte->clear(); });

    // Records beside saved captures: on unless the operator turned them off. The last item of Tools, as
    // in Zazozid.
    tools->addSeparator();
    m_provenance = tools->addAction(tvcore::tr_key(QStringLiteral("pref_prov")));
    m_provenance->setObjectName(QStringLiteral("act_fiche"));
    m_provenance->setToolTip(tvcore::tr_key(QStringLiteral("pref_prov_aide")));
    m_provenance->setCheckable(true);
    static const QString kKey = QStringLiteral("prov");
    tvcore::Defaults& d = tvcore::Defaults::standard();
    const bool on = !d.hasKey(kKey) || d.integerForKey(kKey) != 0;
    m_provenance->setChecked(on);
    m_console->setProvenanceOn(on);
    connect(m_provenance, &QAction::toggled, this, [console](bool checked) {
        console->setProvenanceOn(checked);
        tvcore::Defaults::standard().setInteger(kKey, checked ? 1 : 0);
        tvcore::Defaults::standard().sync();
    });
}

TarvelApp::~TarvelApp() {
    if (tvgui::UiHost::keepVisible() == m_console->o_Text()) tvgui::UiHost::setKeepVisible(nullptr);
    m_progress.stop();
    m_main->setCloseGuard({});
    m_panel->setCloseGuard({});
    // The windows outlive the controller by a moment while the members go: no event may reach it then.
    m_main->ui().o_lire->removeEventFilter(this);
    m_main->ui().o_aret->removeEventFilter(this);
    if (QWidget* cw = m_console->window()) cw->removeEventFilter(this);
}

void TarvelApp::wire() {
    auto& w = m_main->ui();
    AppDelegate* c = m_controller.get();

    connect(w.o_lire, &QAbstractButton::clicked, c, [c, b = w.o_lire] { c->a_lire(b); });
    connect(w.o_test, &QAbstractButton::clicked, c, [c, b = w.o_test] { c->a_test(b); });
    connect(w.o_aret, &QAbstractButton::clicked, c, [c, b = w.o_aret] { c->a_aret(b); });
    connect(w.o_prefr, &QAbstractButton::clicked, c, [c, b = w.o_prefr] { c->a_prefr(b); });
    connect(w.o_laide, &QAbstractButton::clicked, c, [c, b = w.o_laide] { c->a_laide(b); });
    connect(w.o_bloc, &QAbstractButton::clicked, c, [c, b = w.o_bloc] { c->a_bloc(b); });
    connect(w.o_ruba, &QAbstractButton::clicked, c, [c, b = w.o_ruba] { c->a_ruba(b); });
    // toggled, not clicked: the stored settings set these boxes at start-up too, and what they grey must
    // follow.
    connect(w.r_hexa, &QAbstractButton::toggled, c, [c, b = w.r_hexa] { c->a_hexa(b); });
    auto& p = m_panel->ui();
    for (QAbstractButton* box :
         {static_cast<QAbstractButton*>(p.o_b00), static_cast<QAbstractButton*>(p.o_bff),
          static_cast<QAbstractButton*>(p.o_bIdle)})
        connect(box, &QAbstractButton::toggled, c, [c] { c->blocRuban(); });
    tape::Console* console = m_console.get();
    connect(w.r_code, &QAbstractButton::clicked, console,
            [console, b = w.r_code] { console->changeCode(b); });

    // The menus reach the same actions as the buttons, so they obey the same enabling rules (see syncMenus).
    connect(w.act_lire, &QAction::triggered, c, [c, a = w.act_lire] { c->a_lire(a); });
    connect(w.act_test, &QAction::triggered, c, [c, a = w.act_test] { c->a_test(a); });
    connect(w.act_aret, &QAction::triggered, c, [c, a = w.act_aret] { c->a_aret(a); });
    connect(w.act_prefr, &QAction::triggered, c, [c, a = w.act_prefr] { c->a_prefr(a); });
    connect(w.act_laide, &QAction::triggered, c, [c, a = w.act_laide] { c->a_laide(a); });
    connect(w.act_console, &QAction::triggered, console, [console] { console->show(); });
    connect(w.act_quitter, &QAction::triggered, this, [this] {
        if (!m_controller->applicationShouldTerminate()) {
            m_main->statusBar()->showMessage(tvcore::tr_key(QStringLiteral("fen_refusQuit")), 5000);
            return;
        }
        m_main->close();
    });
    w.o_lire->installEventFilter(this);
    w.o_aret->installEventFilter(this);

    m_main->setCloseGuard([this, c](QWidget* win) {
        if (c->windowShouldClose(win)) return true;
        // Refused during a reading: say why. Refused by the operator (Cancel at the question about
        // unsaved frames): he knows.
        if (c->enCours())
            m_main->statusBar()->showMessage(tvcore::tr_key(QStringLiteral("fen_refusQuit")), 5000);
        return false;
    });
    m_panel->setCloseGuard([c](QWidget* win) { return c->windowShouldClose(win); });
    if (QWidget* cw = m_console->window()) cw->installEventFilter(this);

    m_progress.setInterval(250);
    connect(&m_progress, &QTimer::timeout, this, [this] { showProgress(false); });
    connect(c, &AppDelegate::readingStateChanged, this, &TarvelApp::startProgress);
}

bool TarvelApp::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::EnabledChange) syncMenus();
    // The console's own window closes only when the controller allows it (never during a reading).
    if (event->type() == QEvent::Close && watched == m_console->window()) {
        if (!m_controller->windowShouldClose(static_cast<QWidget*>(watched))) {
            event->ignore();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void TarvelApp::syncMenus() {
    auto& w = m_main->ui();
    w.act_lire->setEnabled(w.o_lire->isEnabled());
    w.act_test->setEnabled(w.o_lire->isEnabled());
    w.o_test->setEnabled(w.o_lire->isEnabled());
    w.act_aret->setEnabled(w.o_aret->isEnabled());
}

void TarvelApp::start(bool openingFiles) {
    // Alerts come beside the console's text, which the operator reads with them.
    tvgui::UiHost::setKeepVisible(m_console->o_Text());
    m_controller->setQuietAbsence(openingFiles);
    m_controller->awakeFromNib();
    m_controller->applicationDidFinishLaunching();
    syncMenus();
    tvgui::placeWindow(m_main.get(), kMainWindowPlace);
    m_main->show();
    // Side by side rather than one over the other the first time: the operator watches both during a
    // reading. Both then open where the operator left them, always on the screen.
    if (QWidget* cw = m_console->window()) {
        // The window's size once its panels are laid out, not the size it had before they were added.
        if (QLayout* layout = m_main->layout()) layout->activate();
        tvgui::placeBeside(m_main.get(), cw, kConsoleWindowPlace);
    }
    m_console->show();
    m_main->raise();
    m_main->activateWindow();
}

void TarvelApp::readWhenPresent(int timeoutMs) {
    auto* poll = new QTimer(this);
    auto left = std::make_shared<int>(timeoutMs / 100);
    poll->setInterval(100);
    connect(poll, &QTimer::timeout, this, [this, poll, left] {
        if (m_controller->present() && m_main->ui().o_lire->isEnabled()) {
            poll->deleteLater();
            m_main->ui().o_lire->click();
        } else if (--*left <= 0) {
            poll->deleteLater();
        }
    });
    poll->start();
}

void TarvelApp::startProgress(bool running) {
    if (running) {
        m_samples.clear();
        m_clock.start();
        showProgress(false);
        m_progress.start();
    } else {
        m_progress.stop();
        showProgress(true);
    }
}

double TarvelApp::rateOf(const std::deque<std::pair<qint64, qint64>>& samples) {
    if (samples.size() < 2) return 0.0;
    const auto& [t0, f0] = samples.front();
    const auto& [t1, f1] = samples.back();
    return t1 > t0 ? double(f1 - f0) * 1000.0 / double(t1 - t0) : 0.0;
}

void TarvelApp::showProgress(bool final) {
    const QLocale locale;
    const qint64 frames = m_controller->framesRead();
    QString text;
    if (final) {
        text = tvcore::tr_key(QStringLiteral("fen_compteFin")).arg(locale.toString(frames));
    } else {
        const qint64 now = m_clock.elapsed();
        m_samples.emplace_back(now, frames);
        while (m_samples.size() > 2 && now - m_samples[1].first >= 1000)
            m_samples.pop_front();
        text = tvcore::tr_key(QStringLiteral("fen_compte"))
                   .arg(locale.toString(frames), locale.toString(rateOf(m_samples), 'f', 0));
    }
    m_main->ui().o_compte->setText(text);
}

QString TarvelApp::progressText() const {
    return m_main->ui().o_compte->text();
}

void TarvelApp::addFileCommandsAndPanel() {
    auto& w = m_main->ui();
    MainWindow* win = m_main.get();

    // The last frames of the tape beside the reading controls; the operator can hide it.
    m_tapePanel = new TapePanel(*m_console);
    m_dock = new QDockWidget(tvcore::tr_key(QStringLiteral("fen_bande")), win);
    m_dock->setObjectName(QStringLiteral("o_dockBande"));
    m_dock->setWidget(m_tapePanel);
    m_dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    win->addDockWidget(Qt::RightDockWidgetArea, m_dock);
    // The panel comes beside the controls, which keep their room.
    win->resize(win->width() + m_tapePanel->sizeHint().width(), std::max(win->height(), 420));
    QMenu* view = new QMenu(tvcore::tr_key(QStringLiteral("fen_menuVue")), win);
    view->setObjectName(QStringLiteral("m_vue"));
    QAction* showTape = m_dock->toggleViewAction();
    showTape->setText(tvcore::tr_key(QStringLiteral("fen_voirBande")));
    showTape->setObjectName(QStringLiteral("act_bande"));
    view->addAction(showTape);
    // View before Tools, as in Zazozid.
    w.menubar->insertMenu(m_tools ? m_tools->menuAction() : w.m_aide->menuAction(), view);

    // File: Open (the re-read), Open Recent, Save, Save As, before the console and preference commands.
    auto addAction = [&](const char* key, const char* name, QKeySequence keys, auto slot) {
        auto* a = new QAction(tvcore::tr_key(QLatin1String(key)), win);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(keys);
        connect(a, &QAction::triggered, this, slot);
        w.m_fichier->insertAction(w.act_console, a);
        return a;
    };
    addAction("fen_ouvrir", "act_ouvrir", QKeySequence::Open, [this] { open(); });
    QMenu* recent = new QMenu(tvcore::tr_key(QStringLiteral("fen_recents")), win);
    recent->setObjectName(QStringLiteral("m_recents"));
    w.m_fichier->insertMenu(w.act_console, recent);
    m_importScans = addAction("fen_importer", "act_importer", QKeySequence(), [this] { chooseScans(); });
    addAction("fen_sauver", "act_sauver", QKeySequence::Save, [this] { save(); });
    addAction("fen_sauverSous", "act_sauverSous", QKeySequence::SaveAs, [this] { saveAs(); });
    w.m_fichier->insertSeparator(w.act_console);
    m_recent = new tvgui::RecentFiles(
        QStringLiteral("recents"), recent, [this](const QString& f) { return openFiles({f}); }, win);
}

bool TarvelApp::openFiles(const QStringList& paths) {
    // Every file is read before anything changes: a refused one leaves the console as it was, and the
    // operator is asked about the capture only for files that can be taken.
    QList<QByteArray> taken;
    for (const QString& path : paths) {
        QByteArray frames;
        if (!tape::Console::readCaptureFile(path, tape::Console::isCaptureTextName(path), &frames))
            return false;
        taken << frames;
    }
    // A capture already in the console is the operator's to keep or replace, as the re-read offers.
    bool replace = false;
    if (!paths.isEmpty() && !m_console->core().brut().isEmpty()) {
        tvgui::AlertSpec spec;
        spec.message = tvcore::tr_key(QStringLiteral("fen_ouvrirMode"));
        spec.informative = tvgui::AppServices::pathUser(paths.first());
        spec.buttons = {tvcore::tr_key(QStringLiteral("cons_ajout")),
                        tvcore::tr_key(QStringLiteral("cons_remplace")),
                        tvcore::tr_key(QStringLiteral("bAnnuler"))};
        const int answer = tvgui::UiHost::instance().runAlert(spec);
        if (answer != 0 && answer != 1) return false;
        replace = answer == 1;
        if (replace && !tvgui::AppServices::sauverAvant(
                           QStringLiteral("sauverEfface"), [this] { return m_console->core().unsaved(); },
                           [this] { return m_console->a_sauver(); }))
            return false;
    }
    for (qsizetype i = 0; i < paths.size(); ++i) {
        m_console->takeFile(paths[i], taken[i], replace);
        replace = false; // the files after the first join it
        if (m_recent) m_recent->add(paths[i]);
    }
    return true;
}

void TarvelApp::chooseScans() {
    // Several pictures at once: a long tape is scanned in overlapping pieces, given in the tape's order.
    QFileDialog dialog(m_main.get(), tvcore::tr_key(QStringLiteral("fen_importChoix")));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters({tvcore::tr_key(QStringLiteral("fen_importFiltre")) +
                               QStringLiteral(" (*.png *.jpg *.jpeg *.tif *.tiff *.pnm *.pbm *.pgm *.ppm)"),
                           tvcore::tr_key(QStringLiteral("fen_tousFichiers")) + QStringLiteral(" (*)")});
    if (dialog.exec() != QDialog::Accepted) return;
    importScans(dialog.selectedFiles());
}

bool TarvelApp::importScans(const QStringList& paths) {
    // A reading's frames and a scan's would interleave in the capture.
    if (m_controller->enCours()) {
        m_main->statusBar()->showMessage(tvcore::tr_key(QStringLiteral("fen_importLecture")), 5000);
        return false;
    }
    QList<ScannedStretch> stretches;
    QList<tape::ScannedTape> pieces;
    for (const QString& path : paths) {
        ScannedStretch s{path, {}};
        QString why;
        if (!tape::scanTapeFile(path, tape::TapeScanOptions{}, &s.tape, &why)) {
            tvgui::AppServices::refuseFile(QStringLiteral("fen_importErr"), path, why);
            return false;
        }
        if (!s.tape.found) {
            tvgui::AppServices::refuseFile(QStringLiteral("fen_importErr"), path,
                                           tvcore::tr_key(QStringLiteral("fen_importSansBande")));
            return false;
        }
        if (!stretches.isEmpty() && s.tape.channels != stretches.first().tape.channels) {
            tvgui::AppServices::refuseFile(QStringLiteral("fen_importErr"), path,
                                           tvcore::tr_key(QStringLiteral("fen_importCanaux"))
                                               .arg(s.tape.channels)
                                               .arg(stretches.first().tape.channels));
            return false;
        }
        stretches << s;
        pieces << s.tape;
    }
    if (stretches.isEmpty()) return false;
    const tape::JoinedTape joined = tape::joinPieces(pieces);
    TapeScanImportDialog dialog(stretches, joined, m_main.get());
    if (dialog.exec() != QDialog::Accepted) return false;

    // Into the console as a reading's frames come: after the capture already there.
    const qint64 before = m_console->core().brut().size();
    qint64 doubts = joined.places.size();
    QJsonArray images;
    for (const ScannedStretch& s : std::as_const(stretches)) {
        doubts += s.tape.doubts.size();
        const tvcore::Provenance::Source source = tvcore::sourceOf(s.path);
        images.append(QJsonObject{{QStringLiteral("file"), source.file},
                                  {QStringLiteral("sha256"), source.sha256},
                                  {QStringLiteral("frames"), qint64(s.tape.frames.size())},
                                  {QStringLiteral("channels"), s.tape.channels},
                                  {QStringLiteral("dpi"), std::round(s.tape.dpi * 10) / 10},
                                  {QStringLiteral("angle"), std::round(s.tape.angle * 100) / 100}});
    }
    if (!joined.frames.isEmpty()) m_console->nextChar(joined.frames, false);
    // The record of the scan, as a reading's: the pictures it came from (SHA-256), what each stretch's
    // outline told, and how many places were left in doubt.
    tvcore::Provenance r;
    r.program = QStringLiteral("tarvel");
    r.version = QStringLiteral(TV_VERSION);
    r.medium = QStringLiteral("tape");
    r.tableFile = m_console->defoCode();
    r.tableName = m_console->core().nameCode();
    r.settings = QJsonObject{{QStringLiteral("mode"), QStringLiteral("scan")},
                             {QStringLiteral("earlier frames in the console"), before}};
    r.count = joined.frames.size();
    r.end = QStringLiteral("scan");
    for (const QString& path : paths)
        r.derivedFrom << tvcore::sourceOf(path);
    r.extra.insert(QStringLiteral("images"), images);
    r.extra.insert(QStringLiteral("doubts"), doubts);
    m_console->addReadingRecord(r, before);
    m_main->statusBar()->showMessage(tvcore::tr_key(QStringLiteral("fen_importResume"))
                                         .arg(joined.frames.size())
                                         .arg(stretches.size())
                                         .arg(doubts),
                                     5000);
    return true;
}

void TarvelApp::open() {
    const QString before = m_console->mechin();
    const qsizetype frames = m_console->core().brut().size();
    m_console->a_relire(nullptr);
    if (m_recent && (m_console->mechin() != before || m_console->core().brut().size() != frames))
        m_recent->add(m_console->mechin());
}

void TarvelApp::saveAs() {
    if (m_console->a_sauver(nullptr) && m_recent) m_recent->add(m_console->chemin());
}

void TarvelApp::save() {
    const QString current = m_console->currentFile();
    if (current.isEmpty() || m_console->core().brut().isEmpty()) {
        saveAs();
        return;
    }
    // The form by the file's extension, and the record beside it, as the console's own save writes them.
    m_console->saveTo(current, tape::Console::formOfName(current));
}

} // namespace tarvelapp
