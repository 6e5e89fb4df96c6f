#include "ZazozidWindow.h"

#include "Console.h"
#include "bundle.h"
#include "localize.h"
#include "placement.h"
#include "usbControle.h"

#include "ui_MainWindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCloseEvent>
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
}

Program::~Program() {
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
    QObject::connect(ui.act_lire, &QAction::triggered, c, [c] { c->a_lire(); });
    QObject::connect(ui.act_stop, &QAction::triggered, c, [c] { c->a_stop(); });
    QObject::connect(ui.act_alarmes, &QAction::triggered, c, [c] { c->a_alarmes(); });
    QObject::connect(ui.act_nerror, &QAction::triggered, c, [c] { c->a_nerror(); });
    QObject::connect(ui.act_lirCod, &QAction::triggered, c, [c] { c->a_lirCod(); });
    QObject::connect(ui.act_codeChange, &QAction::triggered, c, [c] { c->a_codeChange(); });
    QObject::connect(ui.act_ibm029, &QAction::triggered, c, [c] { c->a_ibm029(); });
    QObject::connect(ui.act_laide, &QAction::triggered, c, [c] { c->a_laide(); });
    QObject::connect(ui.act_sauver, &QAction::triggered, k, [k] { k->a_sauver(nullptr); });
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

void Program::runStateChanged(bool running) {
    Ui::ZazozidMainWindow& ui = m_window->ui();
    // Commands that the controller ignores during a run are shown disabled too, so the operator can
    // see why nothing happens.
    ui.act_lire->setEnabled(!running);
    ui.act_stop->setEnabled(running);
    ui.act_lirCod->setEnabled(!running);
    ui.act_codeChange->setEnabled(!running);
    ui.act_ibm029->setEnabled(!running);
}

void Program::start(bool show) {
    m_controller->awakeFromNib();
    if (show) {
        tvgui::placeWindow(m_window.get(), QStringLiteral("windowMain"));
        m_window->show();
    }
    m_controller->applicationDidFinishLaunching();
}

void Program::markSimulated(const QString& deckName) {
    m_window->setWindowTitle(m_window->windowTitle() + QStringLiteral(" (") +
                             tvcore::tr_key(QStringLiteral("win_simule")) + QStringLiteral(": ") + deckName +
                             QLatin1Char(')'));
}

} // namespace zazozidapp
