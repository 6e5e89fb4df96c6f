#pragma once
// What tarvel-cli's commands share beyond what both companions share (cli_support, cli_options): reading
// tape captures, the tape code table and the output forms.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include "cli_commands.h"
#include "cli_options.h"
#include "cli_support.h"

namespace tape {
class ConsoleCore;
}

namespace tapecli {

using tvcli::Exit;
using enum tvcli::Exit;
using tvcli::OptionDef;
using tvcli::Options;

constexpr const char* kProgram = "tarvel-cli";
constexpr const char* kDescription = "Paper tape captures without the desktop program.";
// render runs in a program of its own (cli_application.h); tarvel-cli lists it and hands it over.
constexpr const char* kRenderProgram = "tarvel-cli-render";
constexpr const char* kRenderSummary = "draw the tape as an SVG or PNG picture";
// catalogue runs in a program of its own that reads both media (catalogue/); tarvel-cli hands it over.
constexpr const char* kCatalogueProgram = "tarvel-cli-catalogue";
constexpr const char* kCatalogueSummary = "a static web site of the captures and decks in folders";
// scan runs in a program of its own: the picture libraries it loads would slow the start of every other
// command and double a command's memory. tarvel-cli lists it and hands it over.
constexpr const char* kScanProgram = "tarvel-cli-scan";
constexpr const char* kScanSummary = "read a tape from scans or photographs of it";

// The commands, each defined in the file of its name (compare and merge in compare.cpp) and listed by
// main.cpp. renderCommand is render_handoff.cpp's in tarvel-cli and render.cpp's in tarvel-cli-render.
extern const tvcli::CliCommand catalogueCommand;
extern const tvcli::CliCommand compareCommand;
extern const tvcli::CliCommand decodeCommand;
extern const tvcli::CliCommand guessCommand;
extern const tvcli::CliCommand mergeCommand;
extern const tvcli::CliCommand readCommand;
extern const tvcli::CliCommand renderCommand;
extern const tvcli::CliCommand scanCommand;
extern const tvcli::CliCommand tableCommand;
extern const tvcli::CliCommand verifyCommand;

// "tarvel-cli: FILE: what is wrong" (or "tarvel-cli: what is wrong" when file is empty) on standard error.
void printError(const QString& file, const QString& what);

// The frames of one capture. path "-" is standard input, read as raw capture text. from is "srt", "raw" or
// empty (choose by extension: "srt" is capture text, anything else one frame per byte). A file read as raw
// bytes by its extension that looks like capture text (a .txt dump of another reader's software) is still
// read as bytes, with a warning that names --from srt.
bool readCapture(const QString& path, const QString& from, QByteArray* frames, QString* error);

// The one input rule of every command that reads captures: --from srt|raw, its check (false after saying
// why: exit status ExitUsage) and the lines of help that say how a file is read.
OptionDef captureFromOption();
bool checkFrom(const Options& p, QString* from);
QString captureInputHelp();

// True when the bytes hold only hexadecimal pairs (one or two digits), blanks, commas, line ends and lines
// of notes beginning with '#': capture text, whatever the file's name. Only the start of a long file
// needs to be given (a value cut at its end is allowed).
bool looksLikeCaptureText(const QByteArray& head);
// The warning for a file read as raw bytes although it looks like capture text.
void warnCaptureText(const QString& path);

// Loads the table named by a --table argument (a file, or a shipped table by name) into core, or the
// built-in "ASCII7b" when arg is empty. On refusal prints the reason naming the file and answers false
// (exit status ExitInput).
bool loadTable(tape::ConsoleCore& core, const QString& arg);

// Writes data to path atomically, or to standard output when path is empty or "-". Answers an exit status
// (ExitOk or ExitOutput, after printing why).
int writeOutput(const QString& path, const QByteArray& data);

// The capture in the console (after relire) in one of the output forms: what decode and read write.
QByteArray renderForm(tape::ConsoleCore& core, const QString& shown, const QString& form, bool sevenBit,
                      bool comma);

// The output forms of --to, and the check of one.
const QStringList& outputForms();
bool checkForm(const QString& form, const QStringList& allowed);
// The form to write: --to, else the form of the -o file's extension, else fallback; a --to that contradicts
// the extension is refused unless --force. False after saying why (exit status ExitUsage).
bool chooseForm(const Options& p, const QString& fallback, QString* form);
// The --force option of the commands that take --to and -o.
OptionDef forceOption();

} // namespace tapecli
