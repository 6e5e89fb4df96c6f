#include "ZazozidWindow.h"

#include "program_setup.h"

#include "CardPanel.h"
#include "Console.h"
#include "ZazozidTools.h"
#include "ScanImport.h"
#include "card_code.h"
#include "provenance.h"
#include "AppServices.h"
#include "atomic_file.h"
#include "deck_forms.h"
#include "defaults.h"
#include "recent_files.h"
#include "uihost.h"

#include <cmath>
#include <utility>
#include "bundle.h"
#include "defaults.h"
#include "line_view.h"
#include "localize.h"
#include "placement.h"
#include "usbControle.h"

#include "ui_MainWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QScreen>
#include <QUrl>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>

namespace zazozidapp {

namespace {

bool isKey(const QString& s) {
    return s.startsWith(QLatin1String("win_")) || s == QLatin1String("lectoui") ||
           s == QLatin1String("lectnon");
}

constexpr int kStatusMessageMs = 5000;

} // namespace

void localize(QWidget* root) {
    tvgui::localizeWidgetTree(root, isKey);
}

// ---- main window ------------------------------------------------------------------------------------

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent), m_ui(std::make_unique<Ui::ZazozidMainWindow>()) {
    m_ui->setupUi(this);
    localize(this);
}

MainWindow::~MainWindow() = default;

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_guard && !m_guard(this)) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_closed) m_closed(this);
}

// ---- the program ------------------------------------------------------------------------------------

Program::Program() {
    m_console = std::make_unique<card::Console>();
    m_window = std::make_unique<MainWindow>();
    Ui::ZazozidMainWindow& ui = m_window->ui();

    if (QWidget* view = m_console->view()) ui.consoleLayout->addWidget(view);
    if (QWidget* name = m_console->ceCodage()) ui.codeNameLayout->addWidget(name);

    auto* paquet = new QButtonGroup(m_window.get());
    paquet->addButton(ui.r_une, 0);
    paquet->addButton(ui.r_paquet, 1);

    card::CardOutlets o;
    o.o_fenetre = m_window.get();
    o.o_theBox = ui.o_theBox;
    o.o_vueStart = ui.o_vueStart;
    o.o_paquet = paquet;
    o.o_hexa = ui.o_hexa;
    o.o_etat = ui.o_etat;
    o.o_lire = ui.o_lire;
    o.o_stop = ui.o_stop;
    o.o_console = m_console.get();
    o.o_compte = ui.o_compte;
    m_controller = std::make_unique<card::usbControle>(o);
    wire();
    addTools();
    addViewAndFileCommands();

    // The title says which file Save writes, so that no file is overwritten unseen.
    m_title = m_window->windowTitle();
    card::Console* k = m_console.get();
    MainWindow* w = m_window.get();
    QObject::connect(k, &card::Console::currentFileChanged, w, [this] { showTitle(); });
    QObject::connect(k, &card::Console::saved, w, [w](const QString& path, bool whole) {
        const QString name = QFileInfo(path).fileName();
        w->statusBar()->showMessage(
            tvcore::tr_key(whole ? QStringLiteral("win_sauve") : QStringLiteral("win_sauveRendu"))
                .replace(QStringLiteral("%@"), name),
            whole ? kStatusMessageMs : 3 * kStatusMessageMs);
    });
    showTitle();
}

void Program::showTitle() {
    const QString file = m_console->currentFile();
    m_window->setWindowTitle(
        m_title + QStringLiteral(" \u2014 ") +
        (file.isEmpty() ? tvcore::tr_key(QStringLiteral("win_nonSauve")) : QFileInfo(file).fileName()));
}

QString Program::currentFile() const {
    return m_console->currentFile();
}

void Program::addTools() {
    Ui::ZazozidMainWindow& ui = m_window->ui();
    // Help stays the last menu, as on every desktop.
    auto* tools = new QMenu(tvcore::tr_key(QStringLiteral("win_mOutils")), ui.menubar);
    ui.menubar->insertMenu(ui.m_aide->menuAction(), tools);
    m_actCompare = tools->addAction(tvcore::tr_key(QStringLiteral("win_aComparer")));
    m_actSuggest = tools->addAction(tvcore::tr_key(QStringLiteral("win_aSuggere")));
    m_actVerify = tools->addAction(tvcore::tr_key(QStringLiteral("win_aVerifie")));
    m_actSort = tools->addAction(tvcore::tr_key(QStringLiteral("win_aTrier")));
    tools->addSeparator();
    m_actProvenance = tools->addAction(tvcore::tr_key(QStringLiteral("win_aFiche")));
    tvgui::addAboutAction(ui.m_aide, m_window.get(), QStringLiteral("Zazozid"), QStringLiteral("aboutWhat"));
    m_actProvenance->setCheckable(true);
    card::Console* k = m_console.get();
    card::usbControle* c = m_controller.get();
    MainWindow* w = m_window.get();
    QObject::connect(m_actCompare, &QAction::triggered, w, [k, w] {
        compareWithFile(*k, k->mechin().isEmpty() ? QString() : QFileInfo(k->mechin()).absolutePath(), w);
    });
    QObject::connect(m_actSuggest, &QAction::triggered, w,
                     [k, c, w] { suggestTable(*k, c->cheminCode(), w); });
    QObject::connect(m_actVerify, &QAction::triggered, w, [k, w] { verifySequence(*k, w); });
    QObject::connect(m_actSort, &QAction::triggered, w, [k] { sortBySequence(*k); });
    // A count of cards that are no longer there would mislead.
    QObject::connect(k, &card::Console::cleared, w, [w] { w->ui().o_compte->clear(); });

    // Records beside saved decks: on unless the operator turned them off.
    static const QString kKey = QStringLiteral("prov");
    tvcore::Defaults& d = tvcore::Defaults::standard();
    const bool on = !d.hasKey(kKey) || d.integerForKey(kKey) != 0;
    m_actProvenance->setChecked(on);
    k->setProvenanceOn(on);
    QObject::connect(m_actProvenance, &QAction::toggled, w, [k](bool checked) {
        k->setProvenanceOn(checked);
        tvcore::Defaults::standard().setInteger(kKey, checked ? 1 : 0);
        tvcore::Defaults::standard().sync();
    });
}

void Program::setSimulatedFile(const QString& file) {
    m_controller->setSimulatedFile(file);
}

Program::~Program() {
    if (tvgui::UiHost::keepVisible() == m_console->lineView()) tvgui::UiHost::setKeepVisible(nullptr);
    // The controller first: it stops a run and waits for its hand-offs, which may still reach the console.
    m_controller.reset();
    m_console.reset();
    m_window.reset();
}

void Program::wire() {
    Ui::ZazozidMainWindow& ui = m_window->ui();
    card::usbControle* c = m_controller.get();
    card::Console* k = m_console.get();

    QObject::connect(ui.o_lire, &QAbstractButton::clicked, c, [c] { c->a_lire(); });
    QObject::connect(ui.o_stop, &QAbstractButton::clicked, c, [c] { c->a_stop(); });
    // clicked, not toggled: the preferences set the box without it being a command.
    QObject::connect(ui.o_hexa, &QAbstractButton::clicked, c, [c] { c->a_hexa(); });
    // Reader > Read card and Read the deck are the window's two reading modes: the menu sets the mode the
    // window shows, then reads, so that the window never says one mode while the reader runs the other.
    QObject::connect(ui.act_lire, &QAction::triggered, c, [c, r = ui.r_une] {
        r->setChecked(true);
        c->a_lire();
    });
    m_readDeck = new QAction(tvcore::tr_key(QStringLiteral("win_aLirePaquet")), m_window.get());
    m_readDeck->setObjectName(QStringLiteral("act_lirePaquet"));
    m_readDeck->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R));
    ui.m_lecteur->insertAction(ui.act_stop, m_readDeck);
    QObject::connect(m_readDeck, &QAction::triggered, c, [c, r = ui.r_paquet] {
        r->setChecked(true);
        c->a_lire();
    });
    // The operator's word that the cards that went through unread are back in front of the hopper.
    m_cardsBack = new QAction(tvcore::tr_key(QStringLiteral("win_aRemise")), m_window.get());
    m_cardsBack->setObjectName(QStringLiteral("act_remise"));
    ui.m_lecteur->insertAction(ui.act_alarmes, m_cardsBack);
    m_cardsBack->setEnabled(false);
    QObject::connect(m_cardsBack, &QAction::triggered, k, [k] { k->missingCardsBack(); });
    QObject::connect(k, &card::Console::missingChanged, m_cardsBack,
                     [this, k] { m_cardsBack->setEnabled(!k->missingCards().isEmpty()); });
    QObject::connect(ui.act_stop, &QAction::triggered, c, [c] { c->a_stop(); });
    QObject::connect(ui.act_alarmes, &QAction::triggered, c, [c] { c->a_alarmes(); });
    QObject::connect(ui.act_nerror, &QAction::triggered, c, [c] { c->a_nerror(); });
    QObject::connect(ui.act_lirCod, &QAction::triggered, c, [c] { c->a_lirCod(); });
    QObject::connect(ui.act_codeChange, &QAction::triggered, c, [c] { c->a_codeChange(); });
    QObject::connect(ui.act_ibm029, &QAction::triggered, c, [c] { c->a_ibm029(); });
    QObject::connect(ui.act_laide, &QAction::triggered, c, [c] { c->a_laide(); });
    QObject::connect(ui.act_sauver, &QAction::triggered, k, [this] { save(); });
    QObject::connect(ui.act_relire, &QAction::triggered, k, [k] { k->a_relire(nullptr); });
    QObject::connect(ui.act_effacer, &QAction::triggered, k, [k] { k->a_effacer(nullptr); });
    MainWindow* w = m_window.get();
    QObject::connect(ui.act_quitter, &QAction::triggered, c, [c, w] {
        if (!c->applicationShouldTerminate()) {
            w->statusBar()->showMessage(tvcore::tr_key(QStringLiteral("win_refusQuit")), kStatusMessageMs);
            return;
        }
        w->close();
    });
    QObject::connect(c, &card::usbControle::readingStateChanged, w,
                     [this](bool running) { runStateChanged(running); });

    m_window->setCloseGuard([c, w](QWidget* win) {
        if (c->windowShouldClose(win)) return true;
        // Refused during a run: say why. Refused by the operator at the question about unsaved cards:
        // nothing to add.
        if (c->enCours())
            w->statusBar()->showMessage(tvcore::tr_key(QStringLiteral("win_refusQuit")), kStatusMessageMs);
        return false;
    });
    m_window->setClosedHandler([c](QWidget* win) { c->windowWillClose(win); });
    runStateChanged(false);
}

void Program::addViewAndFileCommands() {
    Ui::ZazozidMainWindow& ui = m_window->ui();
    MainWindow* w = m_window.get();
    card::Console* k = m_console.get();

    // The card panel, below the console; the operator can hide it (View menu, or its close box).
    m_panel = new CardPanel(*k, k->lineView());
    m_dock = new QDockWidget(tvcore::tr_key(QStringLiteral("win_carte")), w);
    m_dock->setObjectName(QStringLiteral("o_dockCarte"));
    m_dock->setWidget(m_panel);
    m_dock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    w->addDockWidget(Qt::BottomDockWidgetArea, m_dock);
    // The card below the console, which keeps its room.
    int height = w->height() + m_panel->sizeHint().height();
    if (const QScreen* screen = w->screen())
        height = std::min(height, screen->availableGeometry().height() - 40);
    w->resize(w->width(), std::max(height, w->height()));

    QMenu* view = new QMenu(tvcore::tr_key(QStringLiteral("win_mVue")), w);
    view->setObjectName(QStringLiteral("m_vue"));
    m_markUnknown = view->addAction(tvcore::tr_key(QStringLiteral("win_aMarquer")));
    m_markUnknown->setObjectName(QStringLiteral("act_marquer"));
    m_markUnknown->setCheckable(true);
    m_markUnknown->setChecked(tvcore::Defaults::standard().integerForKey(QStringLiteral("marquer")) != 0);
    k->setMarkUnknown(m_markUnknown->isChecked());
    QObject::connect(m_markUnknown, &QAction::toggled, k, [k](bool on) {
        k->setMarkUnknown(on);
        tvcore::Defaults::standard().setInteger(QStringLiteral("marquer"), on ? 1 : 0);
    });
    QAction* showCard = m_dock->toggleViewAction();
    showCard->setText(tvcore::tr_key(QStringLiteral("win_aCarte")));
    showCard->setObjectName(QStringLiteral("act_carte"));
    view->addAction(showCard);
    ui.menubar->insertMenu(ui.m_lecteur->menuAction(), view);

    // File: Open (the re-read, Ctrl+O), Open Recent, Save (Ctrl+S), Save As (Ctrl+Shift+S), then Clear and
    // Quit: the order of Tarvel's File menu.
    auto* saveAs = new QAction(tvcore::tr_key(QStringLiteral("win_aSauverSous")), w);
    saveAs->setObjectName(QStringLiteral("act_sauverSous"));
    saveAs->setShortcut(QKeySequence::SaveAs);
    QObject::connect(saveAs, &QAction::triggered, k, [this] { this->saveAs(); });
    QMenu* recent = new QMenu(tvcore::tr_key(QStringLiteral("win_mRecents")), w);
    recent->setObjectName(QStringLiteral("m_recents"));
    m_recent = new tvgui::RecentFiles(
        QStringLiteral("recents"), recent, [this](const QString& f) { return openFiles({f}); }, w);
    ui.m_fichier->removeAction(ui.act_relire);
    ui.m_fichier->removeAction(ui.act_sauver);
    ui.m_fichier->insertAction(ui.act_effacer, ui.act_relire);
    ui.m_fichier->insertMenu(ui.act_effacer, recent);
    m_importScans = new QAction(tvcore::tr_key(QStringLiteral("win_aImporter")), w);
    m_importScans->setObjectName(QStringLiteral("act_importer"));
    QObject::connect(m_importScans, &QAction::triggered, k, [this] { chooseScans(); });
    ui.m_fichier->insertAction(ui.act_effacer, m_importScans);
    ui.m_fichier->insertAction(ui.act_effacer, ui.act_sauver);
    ui.m_fichier->insertAction(ui.act_effacer, saveAs);
    ui.m_fichier->insertSeparator(ui.act_effacer);
}

bool Program::openFiles(const QStringList& paths) {
    // Every file is checked before anything changes: a refused one leaves the deck as it was, and the
    // operator is asked about the deck only for files that can be taken.
    for (const QString& path : paths) {
        QString why;
        if (!m_console->canReadFile(path, &why)) {
            tvgui::AppServices::refuseFile(QStringLiteral("win_ouvrirErr"), path, why);
            return false;
        }
    }
    // A deck already in the console is the operator's to keep or replace, as the re-read offers.
    bool replace = false;
    if (!paths.isEmpty() && !m_console->core().paquets().isEmpty()) {
        tvgui::AlertSpec spec;
        spec.message = tvcore::tr_key(QStringLiteral("win_ouvrirMode"));
        spec.informative = tvgui::AppServices::pathUser(paths.first());
        spec.buttons = {tvcore::tr_key(QStringLiteral("ajoutAdd")),
                        tvcore::tr_key(QStringLiteral("ajoutRemplace")),
                        tvcore::tr_key(QStringLiteral("bAnnuler"))};
        const int answer = tvgui::UiHost::instance().runAlert(spec);
        if (answer != 0 && answer != 1) return false;
        replace = answer == 1;
        if (replace && !tvgui::AppServices::sauverAvant(
                           QStringLiteral("sauverEfface"), [this] { return m_console->core().unsaved(); },
                           [this] { return m_console->a_sauver(nullptr); }))
            return false;
    }
    for (const QString& path : paths) {
        QString why;
        const bool replacing = std::exchange(replace, false); // the files after the first join it
        if (!m_console->relireFichier(path, replacing, &why)) {
            tvgui::AppServices::refuseFile(QStringLiteral("win_ouvrirErr"), path, why);
            return false;
        }
        if (m_recent) m_recent->add(path);
    }
    return true;
}

void Program::chooseScans() {
    // Several pictures at once: the sides and pieces of one deck are scanned to several files.
    QFileDialog dialog(m_window.get(), tvcore::tr_key(QStringLiteral("win_importChoix")));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setNameFilters({tvcore::tr_key(QStringLiteral("win_importFiltre")) +
                               QStringLiteral(" (*.png *.jpg *.jpeg *.tif *.tiff *.pnm *.pbm *.pgm *.ppm)"),
                           tvcore::tr_key(QStringLiteral("win_tousFichiers")) + QStringLiteral(" (*)")});
    if (dialog.exec() != QDialog::Accepted) return;
    importScans(dialog.selectedFiles());
}

bool Program::importScans(const QStringList& paths) {
    // A reading's cards and a scan's would interleave in the deck.
    if (m_controller->enCours()) {
        m_window->statusBar()->showMessage(tvcore::tr_key(QStringLiteral("win_importLecture")),
                                           kStatusMessageMs);
        return false;
    }
    QList<ScannedPicture> pictures;
    for (const QString& path : paths) {
        ScannedPicture picture{path, {}};
        QString why;
        if (!card::scanCardFile(path, &picture.scan, &why)) {
            tvgui::AppServices::refuseFile(QStringLiteral("win_importErr"), path, why);
            return false;
        }
        if (picture.scan.cards.isEmpty()) {
            tvgui::AppServices::refuseFile(QStringLiteral("win_importErr"), path,
                                           tvcore::tr_key(QStringLiteral("win_importSansCarte")));
            return false;
        }
        pictures << picture;
    }
    if (pictures.isEmpty()) return false;
    ScanImportDialog dialog(pictures, m_window.get());
    if (dialog.exec() != QDialog::Accepted) return false;

    // Into the console as a reading's cards come: after the deck already there, one card at a time.
    const qint64 before = m_console->core().wholeCards();
    qint64 cards = 0;
    qint64 doubts = 0;
    QJsonArray images;
    for (const ScannedPicture& picture : std::as_const(pictures)) {
        QJsonArray found;
        for (const card::ScannedCard& c : picture.scan.cards) {
            m_console->prendre(card::cardToBytes(c.columns), 0);
            ++cards;
            found.append(QJsonObject{{QStringLiteral("dpi"), std::round(c.dpi * 10) / 10},
                                     {QStringLiteral("angle"), std::round(c.angle * 100) / 100},
                                     {QStringLiteral("face_down"), c.faceDown},
                                     {QStringLiteral("oriented"), c.oriented}});
        }
        doubts += picture.scan.doubts.size();
        const tvcore::Provenance::Source source = tvcore::sourceOf(picture.path);
        images.append(QJsonObject{{QStringLiteral("file"), source.file},
                                  {QStringLiteral("sha256"), source.sha256},
                                  {QStringLiteral("side"), QStringLiteral("either")},
                                  {QStringLiteral("cards"), found}});
    }
    m_console->afficher();
    // The record of the scan, as a reading's: the pictures it came from (SHA-256), what each card's
    // outline told, and how many places were left in doubt.
    tvcore::Provenance r;
    r.program = QStringLiteral("zazozid");
    r.version = QStringLiteral(TV_VERSION);
    r.medium = QStringLiteral("cards");
    r.tableFile = m_controller->cheminCode();
    r.tableName = m_console->displayName();
    r.settings = QJsonObject{{QStringLiteral("reading"), QStringLiteral("scan")},
                             {QStringLiteral("earlier cards in the console"), before}};
    r.count = cards;
    r.end = QStringLiteral("scan");
    for (const QString& path : paths)
        r.derivedFrom << tvcore::sourceOf(path);
    r.extra.insert(QStringLiteral("images"), images);
    r.extra.insert(QStringLiteral("doubts"), doubts);
    m_console->addReadingRecord(r, before);
    m_window->statusBar()->showMessage(
        tvcore::tr_key(QStringLiteral("win_importResume")).arg(cards).arg(pictures.size()).arg(doubts),
        kStatusMessageMs);
    return true;
}

void Program::saveAs() {
    if (m_console->a_sauver(nullptr) && m_recent) m_recent->add(m_console->chemin());
}

void Program::save() {
    const QString current = m_console->currentFile();
    if (current.isEmpty() || m_console->core().wholeCards() == 0) {
        saveAs();
        return;
    }
    // The form by the file's extension, and the record beside it, as the console's own save writes them.
    m_console->saveTo(current);
}

void Program::runStateChanged(bool running) {
    Ui::ZazozidMainWindow& ui = m_window->ui();
    // Commands that the controller ignores during a run are shown disabled too, so the operator can
    // see why nothing happens.
    ui.act_lire->setEnabled(!running);
    if (m_readDeck) m_readDeck->setEnabled(!running);
    ui.act_stop->setEnabled(running);
    if (m_importScans) m_importScans->setEnabled(!running);
    ui.act_lirCod->setEnabled(!running);
    ui.act_codeChange->setEnabled(!running);
    ui.act_ibm029->setEnabled(!running);
}

void Program::start(bool show) {
    // Alerts come beside the console's text, which the operator reads with them.
    tvgui::UiHost::setKeepVisible(m_console->lineView());
    m_controller->awakeFromNib();
    if (show) {
        tvgui::placeWindow(m_window.get(), QStringLiteral("windowMain"));
        m_window->show();
    }
    m_controller->applicationDidFinishLaunching();
}

void Program::markSimulated(const QString& deckName) {
    m_title += QStringLiteral(" (") + tvcore::tr_key(QStringLiteral("win_simule")) + QStringLiteral(": ") +
               deckName + QLatin1Char(')');
    showTitle();
}

} // namespace zazozidapp
