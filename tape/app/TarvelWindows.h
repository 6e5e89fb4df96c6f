#pragma once
// Tarvel's two windows (the main window and the preference panel), built from their Designer layouts, and
// the object that assembles a whole program around them: console, controller, outlets and wiring. The
// program's main() and the tests build the same thing, so a test drives exactly what the operator sees.
#include <QDialog>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

class QAction;
class QMenu;
class QCheckBox;

#include <deque>
#include <memory>
#include <utility>

#include "AppDelegate.h"

namespace Ui {
class TarvelMainWindow;
class TarvelPreferences;
} // namespace Ui

class QDockWidget;

namespace tape {
class Console;
}

namespace tvgui {
class RecentFiles;
}

namespace tarvelapp {

// Replaces every text of the widget tree (titles, labels, buttons, tool tips, menus, actions) that is a
// key of the "Localisable" table ("fen_lire", "pref_LF") by its localised text.
void localize(QWidget* root);

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    Ui::TarvelMainWindow& ui() { return *m_ui; }
    // Asked before the window closes; answering false keeps it open.
    void setCloseGuard(std::function<bool(QWidget*)> guard) { m_guard = std::move(guard); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<Ui::TarvelMainWindow> m_ui;
    std::function<bool(QWidget*)> m_guard;
};

class PreferencesPanel : public QDialog {
    Q_OBJECT
public:
    explicit PreferencesPanel(QWidget* parent = nullptr);
    ~PreferencesPanel() override;

    Ui::TarvelPreferences& ui() { return *m_ui; }
    void setCloseGuard(std::function<bool(QWidget*)> guard) { m_guard = std::move(guard); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override; // Escape hides the panel like its close box

private:
    std::unique_ptr<Ui::TarvelPreferences> m_ui;
    std::function<bool(QWidget*)> m_guard;
};

// The whole program: console, windows and controller, wired together.
class TarvelApp : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool simulated = false; // the board is the simulated reader: said in the window title
        QString simulatedFile;  // what the simulated reader was loaded with, for the records of readings
    };
    explicit TarvelApp(Options options);
    TarvelApp() : TarvelApp(Options{}) {}
    ~TarvelApp() override;

    // awakeFromNib, applicationDidFinishLaunching, then shows the main window and the console.
    // openingFiles: the program was started to open files (no alert for a missing reader).
    void start(bool openingFiles = false);
    // Presses Read once the board is present (the demo and the screenshot); gives up after timeoutMs.
    void readWhenPresent(int timeoutMs = 5000);

    // Opens capture files as a re-read in append mode does, one after another (the program's arguments,
    // the recent files): .srt capture text, any other file one frame per byte. Answers false, after telling
    // the operator, when one could not be read.
    bool openFiles(const QStringList& paths);
    // File > Import scans: reads the tape of the pictures (pieces of one tape, in order), shows each
    // stretch beside what was read with its doubts, and adds the joined frames to the console when the
    // operator accepts, with a record like a reading's. Answers whether frames were added; a picture that
    // cannot be read or shows no tape is told and nothing changes.
    bool importScans(const QStringList& paths);
    QAction* importAction() const { return m_importScans; }
    // Save writes the capture again to the file last saved, in the form its extension names; Save As asks.
    void save();
    void saveAs();
    void open();
    QString currentFile() const;
    class TapePanel* tapePanel() const {
        return m_tapePanel;
    }
    QDockWidget* tapeDock() const { return m_dock; }
    tvgui::RecentFiles* recentFiles() const { return m_recent; }

    MainWindow* mainWindow() const { return m_main.get(); }
    PreferencesPanel* panel() const { return m_panel.get(); }
    tape::Console* console() const { return m_console.get(); }
    AppDelegate* controller() const { return m_controller.get(); }
    const TapeOutlets& outlets() const { return m_outlets; }
    // Tools menu: the capture compared with a file, the tables ranked for it; the preference that writes
    // a record beside each saved capture of a reading.
    QAction* compareAction() const { return m_actCompare; }
    QAction* suggestAction() const { return m_actSuggest; }
    QAction* verifyAction() const { return m_actVerify; }
    QAction* provenanceAction() const { return m_provenance; }

    // The progress line of the main window, as shown now.
    QString progressText() const;
    // Frames per second over the samples of the last second (0 with fewer than two samples).
    static double rateOf(const std::deque<std::pair<qint64, qint64>>& samples);

private:
    void wire();
    void startProgress(bool running);
    void showProgress(bool final);
    void syncMenus();
    void addFileCommandsAndPanel();
    bool eventFilter(QObject* watched, QEvent* event) override;

    void addTools();
    void chooseScans();

    Options m_options;
    QAction* m_actCompare = nullptr;
    QAction* m_actSuggest = nullptr;
    QAction* m_actVerify = nullptr;
    QAction* m_provenance = nullptr;
    QAction* m_importScans = nullptr;
    QMenu* m_tools = nullptr;
    std::unique_ptr<tape::Console> m_console;
    std::unique_ptr<PreferencesPanel> m_panel;
    std::unique_ptr<MainWindow> m_main;
    TapeOutlets m_outlets;
    std::unique_ptr<AppDelegate> m_controller;
    class TapePanel* m_tapePanel = nullptr;
    QDockWidget* m_dock = nullptr;
    tvgui::RecentFiles* m_recent = nullptr;
    void showTitle();
    QString m_title;   // the main window's title before the name of the capture's file
    QTimer m_progress; // reads the controller's counters a few times a second during a reading
    // Frame counts of the last second, with their times: the rate shown is measured here, so that it falls
    // to 0 as soon as the tape stops moving, even though no batch then comes to update the controller.
    QElapsedTimer m_clock;
    std::deque<std::pair<qint64, qint64>> m_samples; // (ms, frames)
};

} // namespace tarvelapp
