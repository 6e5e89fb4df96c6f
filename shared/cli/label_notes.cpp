/*
 * Takes the --label and --note values a command was given, trims them, and refuses any that would
 * break out of a one-line note. It then hands them on to a capture's record or as note lines at
 * the top of a capture text. labelNotesOf must succeed first; addToRecord and noteLines take the
 * checked values as they are.
 */
#include "label_notes.h"

#include "cli_support.h"

namespace tvcli {

namespace {

// Where a value would break out of its note line: any control character (a capture text's reader ends a
// note at LF and at CR; the others have no place in a name either), and the Unicode line separators.
qsizetype controlAt(const QString& value) {
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char16_t c = value[i].unicode();
        // Tab, CR and LF fall in the first range, so "a\tb" answers 1; the C1 range 0x80 to 0x9F
        // and DEL are refused as well.
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029) return i;
    }
    return -1;
}

} // namespace

QList<OptionDef> labelNoteOptions() {
    return {{QStringLiteral("label"), 0, QStringLiteral("TEXT"),
             QStringLiteral("the medium's name, kept in the record and as a \"# Label:\" line at the top of "
                            "a capture text (one line)"),
             QStringLiteral("none")},
            {QStringLiteral("note"), 0, QStringLiteral("TEXT"),
             QStringLiteral("an operator's note, kept in the record and as a \"# Note:\" line at the top of "
                            "a capture text (one line; may be given again)"),
             QStringLiteral("none")}};
}

bool labelNotesOf(const Options& options, const char* program, LabelNotes* out) {
    LabelNotes given;
    given.label = options.value(QStringLiteral("label")).trimmed();
    for (const QString& note : options.values(QStringLiteral("note")))
        if (const QString n = note.trimmed(); !n.isEmpty()) given.notes << n;
    QStringList values{given.label};
    values << given.notes;
    // Index 0 is always the label, which is how v names the option in the message; only the first
    // refused value is reported.
    for (qsizetype v = 0; v < values.size(); ++v) {
        const qsizetype at = controlAt(values[v]);
        if (at < 0) continue;
        printError(program, QString(),
                   QStringLiteral("--%1 takes one line of text: a line end or another control character "
                                  "(U+%2, at character %3) is refused")
                       .arg(v == 0 ? QStringLiteral("label") : QStringLiteral("note"))
                       .arg(int(values[v][at].unicode()), 4, 16, QLatin1Char('0'))
                       .arg(at + 1));
        return false;
    }
    *out = std::move(given);
    return true;
}

void addToRecord(const LabelNotes& given, tvcore::Provenance* record) {
    record->label = given.label;
    record->notes = given.notes;
}

QByteArray noteLines(const LabelNotes& given) {
    QByteArray lines;
    if (!given.label.isEmpty()) lines += "# Label: " + given.label.toUtf8() + '\n';
    for (const QString& note : given.notes)
        lines += "# Note: " + note.toUtf8() + '\n';
    return lines;
}

} // namespace tvcli
