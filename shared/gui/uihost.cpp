#include "uihost.h"
#include "placement.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSortFilterProxyModel>

#include <memory>
#include <utility>

namespace tvgui {

namespace {
UiHost* g_host = nullptr;

// The dialog's own default suffix is added only to a name without any extension: "probe.srt" typed
// while the text form is chosen would keep its name and get text. The name in the field is brought to the
// form's extension before the dialog checks it, so that its overwrite question is about the real name.
class SavePanel : public QFileDialog {
public:
    using QFileDialog::QFileDialog;

    void accept() override {
        if (acceptMode() == AcceptSave && !defaultSuffix().isEmpty()) {
            if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
                const QString typed = edit->text();
                // A folder typed into the field is entered, not saved into: leave it to the dialog.
                const QString full = QDir(directory().absolutePath()).absoluteFilePath(typed);
                if (!typed.isEmpty() && !typed.endsWith(QLatin1Char('/')) && !QFileInfo(full).isDir()) {
                    const QString fixed = withSuffix(typed, defaultSuffix());
                    if (fixed != typed) edit->setText(fixed);
                }
            }
        }
        QFileDialog::accept();
    }
};

} // namespace

QString withSuffix(const QString& path, const QString& suffix) {
    if (suffix.isEmpty() || path.isEmpty()) return path;
    if (QFileInfo(path).suffix().compare(suffix, Qt::CaseInsensitive) == 0) return path;
    if (path.endsWith(QLatin1Char('.'))) return path + suffix;
    return path + QLatin1Char('.') + suffix;
}

QString existingFolder(const QString& folder) {
    if (folder.isEmpty()) return QDir::homePath();
    QFileInfo info(QDir::cleanPath(QDir(folder).absolutePath()));
    while (!info.isDir()) {
        const QString up = info.absolutePath();
        if (up == info.absoluteFilePath()) return QDir::homePath();
        info = QFileInfo(up);
    }
    return info.absoluteFilePath();
}

UiHost& UiHost::instance() {
    static QtUiHost real;
    if (g_host) return *g_host;
    return real;
}

void UiHost::setInstance(UiHost* host) {
    g_host = host;
}

namespace {
QPointer<QWidget> g_keepVisible;
} // namespace

void UiHost::setKeepVisible(QWidget* widget) {
    g_keepVisible = widget;
}

QWidget* UiHost::keepVisible() {
    return g_keepVisible;
}

// ---------------------------------------------------------------------------------------------------
// Real dialogs

namespace {

// The alert beside what it must not cover, when that is on the screen and there is room.
void placeBesideKept(QWidget& box) {
    QWidget* kept = UiHost::keepVisible();
    if (!kept || !kept->isVisible()) return;
    const QScreen* screen = kept->screen();
    if (!screen) return;
    box.ensurePolished();
    if (QLayout* layout = box.layout()) layout->activate();
    box.adjustSize();
    const QRect avoid(kept->mapToGlobal(QPoint(0, 0)), kept->size());
    // The frame the window system adds is not known before the alert is shown: leave room for a title
    // bar and borders.
    const QSize frame = box.size() + QSize(16, 40);
    const QRect placed = besideNotOver(frame, avoid, screen->availableGeometry());
    if (!placed.isNull()) box.move(placed.topLeft());
}

} // namespace

int QtUiHost::runAlert(const AlertSpec& spec) {
    QMessageBox box(QApplication::activeWindow());
    // The program's name as its windows write it ("Tarvel"): the application name is the command's, in
    // lower case, and the programs set no display name (Qt would append it to every window title).
    QString title = QGuiApplication::applicationName();
    if (!title.isEmpty()) title[0] = title[0].toUpper();
    box.setWindowTitle(title);
    box.setText(spec.message);
    box.setInformativeText(spec.informative);
    // Plain text: an error message may contain '<' or '&' and must be shown exactly.
    box.setTextFormat(Qt::PlainText);
    if (!spec.icon.isNull())
        box.setIconPixmap(spec.icon.pixmap(64, 64));
    else if (!QApplication::windowIcon().isNull())
        box.setIconPixmap(QApplication::windowIcon().pixmap(64, 64));
    else
        box.setIcon(QMessageBox::Information);
    const QStringList labels = spec.buttons.isEmpty() ? QStringList{QStringLiteral("OK")} : spec.buttons;
    QList<QPushButton*> buttons;
    for (int i = 0; i < labels.size(); ++i) {
        const auto role =
            i == 0 ? QMessageBox::AcceptRole : (i == 1 ? QMessageBox::RejectRole : QMessageBox::ActionRole);
        buttons.append(box.addButton(labels[i], role));
    }
    box.setDefaultButton(buttons.first());
    box.setEscapeButton(buttons.size() > 1 ? buttons[1] : buttons.first());
    placeBesideKept(box);
    box.exec();
    const int idx = int(buttons.indexOf(qobject_cast<QPushButton*>(box.clickedButton())));
    return idx < 0 ? (buttons.size() > 1 ? 1 : 0) : idx;
}

namespace {

// Leaves out the folders of one folder (FilePanelSpec::filesOnlyIn).
class FilesOnlyIn : public QSortFilterProxyModel {
public:
    FilesOnlyIn(const QString& folder, QObject* parent)
        : QSortFilterProxyModel(parent), m_folder(QDir::cleanPath(QFileInfo(folder).absoluteFilePath())) {}

protected:
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (!files) return true;
        const QModelIndex index = files->index(row, 0, parent);
        return !(files->isDir(index) && QDir::cleanPath(files->filePath(parent)) == m_folder);
    }

private:
    QString m_folder;
};

// Names the type of the files of the panel's filters (FilePanelSpec::fileTypeName).
class NamedTypes : public QFileIconProvider {
public:
    NamedTypes(QStringList patterns, QString name)
        : m_patterns(std::move(patterns)), m_name(std::move(name)) {}
    QString type(const QFileInfo& info) const override {
        if (info.isFile() && QDir::match(m_patterns, info.fileName())) return m_name;
        return QFileIconProvider::type(info);
    }

private:
    QStringList m_patterns;
    QString m_name;
};

} // namespace

QString QtUiHost::runFilePanel(FilePanelSpec& spec) {
    std::unique_ptr<NamedTypes> types; // outlives the dialog that uses it
    SavePanel dlg(QApplication::activeWindow(), spec.message, existingFolder(spec.startFolder));
    if (!spec.filesOnlyIn.isEmpty() || !spec.fileTypeName.isEmpty()) {
        // Both are Qt's own dialog's features.
        dlg.setOption(QFileDialog::DontUseNativeDialog, true);
        if (!spec.filesOnlyIn.isEmpty()) dlg.setProxyModel(new FilesOnlyIn(spec.filesOnlyIn, &dlg));
        if (!spec.fileTypeName.isEmpty()) {
            QStringList patterns;
            static const QRegularExpression inBrackets(QStringLiteral("\\(([^)]*)\\)"));
            for (const QString& filter : std::as_const(spec.nameFilters)) {
                const QRegularExpressionMatch m = inBrackets.match(filter);
                patterns << (m.hasMatch() ? m.captured(1) : filter).split(u' ', Qt::SkipEmptyParts);
            }
            types = std::make_unique<NamedTypes>(patterns, spec.fileTypeName);
            dlg.setIconProvider(types.get());
        }
    }
    if (spec.kind == FilePanelSpec::Save) {
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setFileMode(QFileDialog::AnyFile);
        if (!spec.defaultSuffix.isEmpty()) {
            // The name rule lives in SavePanel::accept, which only Qt's own dialog calls.
            dlg.setOption(QFileDialog::DontUseNativeDialog, true);
            dlg.setDefaultSuffix(spec.defaultSuffix);
        }
    } else {
        dlg.setAcceptMode(QFileDialog::AcceptOpen);
        if (spec.chooseFiles) {
            dlg.setFileMode(QFileDialog::ExistingFile);
        } else {
            dlg.setFileMode(QFileDialog::Directory);
            dlg.setOption(QFileDialog::ShowDirsOnly, true);
        }
        dlg.setOption(QFileDialog::ReadOnly, !spec.canCreateFolders);
    }
    dlg.setOption(QFileDialog::DontResolveSymlinks, true);
    if (!spec.nameFilters.isEmpty()) {
        dlg.setNameFilters(spec.nameFilters);
        if (spec.selectedFilter >= 0 && spec.selectedFilter < spec.nameFilters.size())
            dlg.selectNameFilter(spec.nameFilters[spec.selectedFilter]);
    }
    // An accessory widget can only be placed in Qt's own dialog, not in a platform one.
    QPointer<QWidget> accessory = spec.accessory;
    QWidget* accessoryParent = accessory ? accessory->parentWidget() : nullptr;
    if (accessory) {
        dlg.setOption(QFileDialog::DontUseNativeDialog, true);
        if (auto* grid = qobject_cast<QGridLayout*>(dlg.layout()))
            grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
        else if (dlg.layout())
            dlg.layout()->addWidget(accessory);
        accessory->show();
    }
    const QStringList filters = spec.nameFilters;
    auto onFilter = spec.filterChanged;
    QFileDialog* panel = &dlg;
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg,
                     [&spec, filters, onFilter, panel](const QString& f) {
                         const int idx = int(filters.indexOf(f));
                         if (idx < 0) return;
                         spec.selectedFilter = idx;
                         if (onFilter) onFilter(idx);
                         // The form just chosen decides the extension the name gets.
                         if (spec.kind == FilePanelSpec::Save && !spec.defaultSuffix.isEmpty())
                             panel->setDefaultSuffix(spec.defaultSuffix);
                     });
    const bool accepted = dlg.exec() == QDialog::Accepted;
    // Give the accessory back to its owner: the dialog must not delete it with itself.
    if (accessory) {
        accessory->hide();
        accessory->setParent(accessoryParent);
    }
    if (!spec.nameFilters.isEmpty()) {
        const int idx = int(spec.nameFilters.indexOf(dlg.selectedNameFilter()));
        if (idx >= 0) spec.selectedFilter = idx;
    }
    if (!accepted) return {};
    return dlg.selectedFiles().value(0);
}

bool QtUiHost::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

// ---------------------------------------------------------------------------------------------------
// Test host

int RecordingUiHost::runAlert(const AlertSpec& spec) {
    alerts.append(spec);
    if (onAlert) onAlert(spec);
    const int count = int(std::max<qsizetype>(1, spec.buttons.size()));
    return std::clamp(alertAnswer, 0, count - 1);
}

QString RecordingUiHost::runFilePanel(FilePanelSpec& spec) {
    panels.append(spec);
    if (answers.isEmpty()) return {};
    const PanelAnswer a = answers.takeFirst();
    if (a.filter >= 0 && a.filter != spec.selectedFilter) {
        spec.selectedFilter = a.filter;
        if (spec.filterChanged) spec.filterChanged(a.filter);
    }
    if (a.beforeClose) a.beforeClose(spec.accessory);
    panels.last().selectedFilter = spec.selectedFilter;
    return a.path;
}

bool RecordingUiHost::openUrl(const QUrl& url) {
    if (!canOpenUrls) return false;
    opened.append(url);
    return true;
}

} // namespace tvgui
