// tarvel-cli table: a code table's view as the console shows it, then every entry with its code, or why
// the table is refused.
#include "cli_common.h"
#include "cli_commands.h"
#include "console_core.h"
#include "plist.h"

namespace tapecli {

namespace {

// A character as a person reads it in a listing: control codes by their usual names.
QString shown(quint16 c) {
    static const char* const names[32] = {"NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL",
                                          "BS",  "HT",  "LF",  "VT",  "FF",  "CR",  "SO",  "SI",
                                          "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB",
                                          "CAN", "EM",  "SUB", "ESC", "FS",  "GS",  "RS",  "US"};
    if (c < 32) return QLatin1String(names[c]);
    if (c == 0x7F) return QStringLiteral("DEL");
    if (c == 0x20) return QStringLiteral("space");
    return QString(QChar(c));
}

// The entries in the order of the file's lines: the entry number as the file writes it (decimal, the
// shifted half above the shift offset), the frame in hexadecimal and the character it gives.
QString entryListing(const tape::CodeTable& table) {
    QString out = QStringLiteral("\nentry  frame  character\n");
    for (const QString& key : table.tmpArray) {
        const qint64 index = plist::intValue(key);
        if (index < 0 || index > 511) continue;
        const quint16 c = table.tableCd[size_t(index)];
        const qint64 frame = table.shiftHow > 0 && index >= table.shiftHow ? index - table.shiftHow : index;
        // The shift codes give no character (the table holds 0 for them): they are named as the tape
        // picture names them.
        QString character = shown(c);
        if (table.shiftHow != 0 && (frame & 0xFF) == table.FIGu)
            character = QStringLiteral("FIGS (figures shift)");
        else if (table.shiftHow != 0 && (frame & 0xFF) == table.LETr)
            character = QStringLiteral("LTRS (letters shift)");
        QString line = QStringLiteral("%1  %2  %3")
                           .arg(index, 5)
                           .arg(QStringLiteral("%1").arg(frame & 0xFF, 2, 16, QLatin1Char('0')).toUpper(), 5)
                           .arg(character);
        if (table.shiftHow > 0 && index >= table.shiftHow) line += QStringLiteral(" (shifted)");
        out += line + QLatin1Char('\n');
    }
    return out;
}

int runTable(const QStringList& args) {
    Options p({});
    int status = ExitOk;
    if (!tvcli::parseCommand(
            p, kProgram, QStringLiteral("table"), args, QStringLiteral("table NAME|FILE"),
            QStringLiteral(
                "Loads a code table, shipped (by name: ASCII7b, ASCII8, ITA2, USTTY) or a file, and prints "
                "its\ntable view (UTF-8): the name, then the printable "
                "characters in the\norder of the file's lines, 64 to a line; then every entry with its "
                "frame in hexadecimal and\nthe character it gives (control codes and shifts by name). Exits "
                "2 with "
                "the reason when the table is refused."),
            &status))
        return status;
    const QStringList files = p.positional();
    if (files.size() != 1) {
        printError(QString(),
                   QStringLiteral("table takes exactly one NAME or FILE (try 'tarvel-cli table --help')"));
        return ExitUsage;
    }
    tape::RecordingSink sink;
    tape::ConsoleCore core(&sink);
    if (!loadTable(core, files.first())) return ExitInput;
    core.voirTable();
    // The console ends its view's lines with carriage returns; a terminal would print them over each other.
    QString view = sink.text();
    view.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    while (view.endsWith(QStringLiteral("\n\n")))
        view.chop(1);
    return writeOutput(QString(), (view + entryListing(core.table())).toUtf8());
}

} // namespace

const tvcli::CliCommand tableCommand{"table", "show a code table as the console does, or why it is refused",
                                     &runTable};

} // namespace tapecli
