/*
 * Runs the three Tools commands on the console's capture. Each first calls captureIsEmpty, which
 * alerts the operator and stops the command when there are no frames. compareWithFile reads a
 * chosen capture file and compares the two; suggestTable ranks the shipped code tables, plus the
 * one in force, against the frames; verifyCapture runs the format check. Each hands its text to
 * showResult and returns the window it gives, or nullptr when the command stopped early.
 */
#include "TarvelTools.h"

#include "AppServices.h"
#include "Console.h"
#include "bundle.h"
#include "compare.h"
#include "guess.h"
#include "result_window.h"
#include "tape_format.h"
#include "uihost.h"

#include <QDir>
#include <QFileInfo>

namespace tarvelapp {

namespace {

// The alert is raised here, so the callers only have to return nullptr.
bool captureIsEmpty(const tape::Console& console) {
    if (!console.core().brut().isEmpty()) return false;
    tvgui::AppServices::auFeu(tvcore::tr_key(QStringLiteral("erreur06")), QString());
    return true;
}

} // namespace

tvgui::ResultWindow* compareWithFile(tape::Console& console, QWidget* parent) {
    if (captureIsEmpty(console)) return nullptr;
    tvgui::FilePanelSpec spec;
    spec.kind = tvgui::FilePanelSpec::Open;
    spec.message = tvcore::tr_key(QStringLiteral("outil_compareQuoi"));
    spec.startFolder = tape::Console::leDossier(console.mechin());
    spec.nameFilters = {tvcore::tr_key(QStringLiteral("cons_f_srt")),
                        tvcore::tr_key(QStringLiteral("cons_f_raw")),
                        tvcore::tr_key(QStringLiteral("outil_f_tout"))};
    const QString path = tvgui::UiHost::instance().runFilePanel(spec);
    if (path.isEmpty()) return nullptr;
    QByteArray other;
    // A file that cannot be read ends the command without a result window; its form (text or raw)
    // is chosen by its name.
    if (!tape::Console::readCaptureFile(path, tape::Console::isCaptureTextName(path), &other)) return nullptr;
    const QByteArray& mine = console.core().brut();
    const tape::TapeComparison c = tape::compareTapes(mine, other);
    // The report opens with both sizes and the other file's path in the platform's separators,
    // then a blank line and the comparison.
    QString report = tvcore::tr_key(QStringLiteral("outil_compareAB"))
                         .arg(mine.size())
                         .arg(QDir::toNativeSeparators(path))
                         .arg(other.size());
    report += QStringLiteral("\n\n");
    report += tape::describeComparison(c, mine, other, 500).join(QLatin1Char('\n'));
    return tvgui::showResult(parent, tvcore::tr_key(QStringLiteral("outil_compare")), report);
}

tvgui::ResultWindow* suggestTable(tape::Console& console, QWidget* parent) {
    if (captureIsEmpty(console)) return nullptr;
    QStringList tables;
    const QDir shipped(tvcore::Bundle::main().resourceFolder());
    // Only plain files ending in .code, in name order, with their full paths.
    for (const QString& name : shipped.entryList({QStringLiteral("*.code")}, QDir::Files, QDir::Name))
        tables << shipped.filePath(name);
    const QString current = console.defoCode();
    // The table in force is added only when it is not already one of the shipped tables and still
    // exists on disk, so no table is ranked twice.
    if (!current.isEmpty() && !tables.contains(current) && QFileInfo::exists(current)) tables << current;
    const tape::TapeGuess g = tape::guessTable(console.core().brut(), tables);
    return tvgui::showResult(parent, tvcore::tr_key(QStringLiteral("outil_suggere")),
                             tape::describeGuess(g).join(QLatin1Char('\n')),
                             tvcore::tr_key(QStringLiteral("outil_scoreAide")));
}

tvgui::ResultWindow* verifyCapture(tape::Console& console, QWidget* parent) {
    if (captureIsEmpty(console)) return nullptr;
    // The same check the tape panel runs to mark frames.
    const tape::FormatReport r = tape::checkFormat(console.core().brut(), QStringLiteral("auto"));
    tvgui::ResultWindow* shown = tvgui::showResult(parent, tvcore::tr_key(QStringLiteral("outil_verifie")),
                                                   tape::describeFormat(r, 500).join(QLatin1Char('\n')),
                                                   tvcore::tr_key(QStringLiteral("outil_verifieAide")));
    // The report is sentences: read whole, never behind a horizontal scroll bar.
    shown->setWrapped(true);
    return shown;
}

} // namespace tarvelapp
