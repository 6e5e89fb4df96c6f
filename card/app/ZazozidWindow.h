#pragma once
// Zazozid's main window, built from its Designer layout, and the object that assembles the whole program
// around it: console, window, controller, outlets and wiring. main() and the tests build the same thing,
// so a test drives exactly what the operator sees.
#include <QMainWindow>

class QAction;

#include <functional>
#include <memory>

namespace Ui {
class ZazozidMainWindow;
}

class QAction;
class QDockWidget;

namespace card {
class Console;
class usbControle;
} // namespace card

namespace tvgui {
class RecentFiles;
}

namespace zazozidapp {

// Replaces every text of the widget tree (window title, labels, buttons, group titles, menus, actions)
// that is a key of the "Localized" table ("win_lire") by its localised text.
void localize(QWidget* root);

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    Ui::ZazozidMainWindow& ui() { return *m_ui; }
    // Asked before the window closes; answering false keeps it open.
    void setCloseGuard(std::function<bool(QWidget*)> guard) { m_guard = std::move(guard); }
    // Told once the window has accepted to close.
    void setClosedHandler(std::function<void(QWidget*)> fn) { m_closed = std::move(fn); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::ZazozidMainWindow> m_ui;
    std::function<bool(QWidget*)> m_guard;
    std::function<void(QWidget*)> m_closed;
};

// The program's objects and their wiring.
class Program {
public:
    Program();
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // awakeFromNib, show the window (unless told not to: tests), applicationDidFinishLaunching.
    void start(bool show = true);
    // Marks the window title with the simulated reader's name.
    void markSimulated(const QString& deckName);
    // The simulated reader's file, for the records of readings.
    void setSimulatedFile(const QString& file);

    // Tools menu: the deck compared with a file, the tables ranked for it, and the preference that writes
    // a record beside each saved deck of a reading.
    QAction* compareAction() const { return m_actCompare; }
    QAction* suggestAction() const { return m_actSuggest; }
    QAction* verifyAction() const { return m_actVerify; }
    QAction* sortAction() const { return m_actSort; }
    QAction* provenanceAction() const { return m_actProvenance; }

    // Opens deck files one after another (the program's arguments, the recent files), after asking
    // whether they join the deck or replace it when it is not empty. Answers false, after telling the
    // operator, when one could not be read; nothing changes then.
    bool openFiles(const QStringList& paths);
    // File > Import scans: reads the cards of the pictures, shows them beside what was read with their
    // doubts, and adds them to the deck when the operator accepts, with a record like a reading's.
    // Answers whether cards were added; a picture that cannot be read or holds no card is told and
    // nothing changes.
    bool importScans(const QStringList& paths);
    QAction* importAction() const { return m_importScans; }
    // Save: writes the deck again to the file last saved, in that file's form; Save As asks.
    void save();
    QString currentFile() const;

    class CardPanel* cardPanel() const {
        return m_panel;
    }
    QDockWidget* cardDock() const { return m_dock; }
    QAction* markUnknownAction() const { return m_markUnknown; }
    // Reader > Read the deck (Read card is the layout's act_lire); Reader > Missing cards back.
    QAction* readDeckAction() const { return m_readDeck; }
    QAction* cardsBackAction() const { return m_cardsBack; }
    tvgui::RecentFiles* recentFiles() const { return m_recent; }

    MainWindow& window() { return *m_window; }
    card::Console& console() { return *m_console; }
    card::usbControle& controller() { return *m_controller; }

private:
    void wire();
    void addTools();
    void addViewAndFileCommands();
    void saveAs();
    void chooseScans();
    void runStateChanged(bool running);

    QAction* m_actCompare = nullptr;
    QAction* m_actSuggest = nullptr;
    QAction* m_actVerify = nullptr;
    QAction* m_actSort = nullptr;
    QAction* m_actProvenance = nullptr;

    std::unique_ptr<card::Console> m_console;
    std::unique_ptr<MainWindow> m_window;
    std::unique_ptr<card::usbControle> m_controller;
    class CardPanel* m_panel = nullptr;
    QDockWidget* m_dock = nullptr;
    QAction* m_markUnknown = nullptr;
    QAction* m_readDeck = nullptr;
    QAction* m_cardsBack = nullptr;
    QAction* m_importScans = nullptr;
    tvgui::RecentFiles* m_recent = nullptr;
    void showTitle();
    QString m_title; // the window's title before the name of the deck's file
};

} // namespace zazozidapp
