#pragma once
// --label TEXT and --note TEXT of the commands that write a capture (read, decode, merge, scan): the
// medium's name and the operator's notes, kept in the capture's record and, in a capture text, as note
// lines at its top ("# Label: TEXT", "# Note: TEXT": the lines the catalogue reads a label from).
#include "cli_options.h"
#include "provenance.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace tvcli {

struct LabelNotes {
    QString label;     // empty: not given
    QStringList notes; // in the order given
    bool isEmpty() const { return label.isEmpty() && notes.isEmpty(); }
};

// The two options, as a command's option list takes them.
QList<OptionDef> labelNoteOptions();

// The label and notes given. A value holding a line end or another control character is refused (false
// after saying so on standard error, a usage error): in a capture text it would end its note line, and what
// followed would be read as frames.
bool labelNotesOf(const Options& options, const char* program, LabelNotes* out);

// The record holds them as given.
void addToRecord(const LabelNotes& given, tvcore::Provenance* record);

// The note lines at the top of a capture text: "# Label: TEXT\n" then "# Note: TEXT\n" for each note
// (nothing when none was given).
QByteArray noteLines(const LabelNotes& given);

} // namespace tvcli
