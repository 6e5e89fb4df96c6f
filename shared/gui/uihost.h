#pragma once
// Modal alerts, file panels and the desktop's "open this file" behind one interface, so that tests can
// answer a panel or record an alert instead of blocking on a real dialog.
#include <QIcon>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

class QWidget;

namespace tvgui {

struct AlertSpec {
    QString message;     // the alert's main text (title line)
    QString informative; // the detailed text
    QStringList buttons; // first is the default button; at least one
    QIcon icon;          // null: the standard icon
};

struct FilePanelSpec {
    enum Kind { Open, Save };
    Kind kind = Open;
    QString message;         // shown as the dialog's title/prompt
    QString startFolder;     // folder shown first
    QStringList nameFilters; // Qt name filters, e.g. "Raw capture (*.srt)"; may be empty
    int selectedFilter = 0;  // in: filter selected at start; out: the filter the user chose
    bool chooseFiles = true; // open panel: files (true) or folders (false)
    bool canCreateFolders = false;
    // Save panel: the extension of the chosen form. A name that does not end with it (compared without
    // regard to case) gets it added, so that the file's name always says what the file holds.
    QString defaultSuffix;
    QWidget* accessory = nullptr; // extra controls shown in the dialog (re-read mode and the like)
    // Called when the user picks another name filter while the dialog is open; it may change
    // defaultSuffix, which the open dialog then follows.
    std::function<void(int)> filterChanged;
    // A program's own folder (its shipped code tables among string tables, help and pictures): shown with
    // its files only, the folders that are the program's own business left out.
    QString filesOnlyIn;
    // The type the panel gives the files of its name filters, instead of the system's guess from their
    // content (a code table opens with a comment, which the system takes for C source).
    QString fileTypeName;
};

// The name a save panel answers for a form with this extension: path itself when its extension already
// is suffix (in any case), else path with "." and suffix added. An empty suffix leaves path as it is.
QString withSuffix(const QString& path, const QString& suffix);

// The folder a panel really opens in: folder itself when it exists, else the nearest folder above it
// that does, else the home folder. A panel never gets a missing folder, whose last name it would
// otherwise offer as the file name.
QString existingFolder(const QString& folder);

class UiHost {
public:
    virtual ~UiHost() = default;
    // Runs a modal alert; answers the index of the button pressed.
    virtual int runAlert(const AlertSpec& spec) = 0;
    // Runs a modal file panel; answers the chosen path, or an empty string when cancelled.
    virtual QString runFilePanel(FilePanelSpec& spec) = 0;
    // Opens a file or URL with the desktop's default application; answers whether that was possible.
    virtual bool openUrl(const QUrl& url) = 0;

    static UiHost& instance();
    // Replaces the host (tests); nullptr restores the real dialogs. Does not take ownership.
    static void setInstance(UiHost* host);
    // What alerts must not cover (the console's text, which the operator reads with the alert): they
    // stand beside it where the screen has room. nullptr: none.
    static void setKeepVisible(QWidget* widget);
    static QWidget* keepVisible();
};

// The real dialogs: QMessageBox, QFileDialog, QDesktopServices.
class QtUiHost : public UiHost {
public:
    int runAlert(const AlertSpec& spec) override;
    QString runFilePanel(FilePanelSpec& spec) override;
    bool openUrl(const QUrl& url) override;
};

// For tests: records alerts and panels, answers panels from a list prepared by the test.
class RecordingUiHost : public UiHost {
public:
    struct PanelAnswer {
        QString path;                                        // empty: the user cancelled
        int filter = -1;                                     // -1: keep the filter the panel offered
        std::function<void(QWidget* accessory)> beforeClose; // e.g. pick an item in an accessory view
    };
    QList<AlertSpec> alerts;
    QList<FilePanelSpec> panels;
    QList<QUrl> opened;
    bool canOpenUrls = true;    // false: a desktop without a browser (openUrl records nothing, answers false)
    QList<PanelAnswer> answers; // consumed front first; no answer left means cancel
    int alertAnswer = 0;        // button index every alert answers
    std::function<void(const AlertSpec&)> onAlert;

    int runAlert(const AlertSpec& spec) override;
    QString runFilePanel(FilePanelSpec& spec) override;
    bool openUrl(const QUrl& url) override;
};

} // namespace tvgui
