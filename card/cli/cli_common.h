#pragma once
// What zazozid-cli's commands share beyond what both companions share (cli_support, cli_options): the card
// code table and the deck's output forms.
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "cli_commands.h"
#include "cli_options.h"
#include "cli_support.h"

namespace card {
class ConsoleCore;
}

namespace zzcli {

inline constexpr char kProgram[] = "zazozid-cli";
inline constexpr char kDescription[] =
    "Decodes, shows and reads 80-column punched card decks without a desktop.";
// render runs in a program of its own (cli_application.h); zazozid-cli lists it and hands it over.
inline constexpr char kRenderProgram[] = "zazozid-cli-render";
inline constexpr char kRenderSummary[] = "draw cards of a deck as an SVG or PNG picture";
// catalogue runs in a program of its own that reads both media (catalogue/); zazozid-cli hands it over.
inline constexpr char kCatalogueProgram[] = "zazozid-cli-catalogue";
inline constexpr char kCatalogueSummary[] = "a static web site of the captures and decks in folders";
// scan runs in a program of its own: the picture libraries it loads would slow the start of every other
// command and double a command's memory. zazozid-cli lists it and hands it over.
inline constexpr char kScanProgram[] = "zazozid-cli-scan";
inline constexpr char kScanSummary[] = "read cards from scans or photographs of them";

// The commands, each defined in the file of its name (compare and merge in compare.cpp, verify and sort in
// sequence.cpp) and listed by main.cpp. renderCommand is render_handoff.cpp's in zazozid-cli and
// render.cpp's in zazozid-cli-render.
extern const tvcli::CliCommand catalogueCommand;
extern const tvcli::CliCommand compareCommand;
extern const tvcli::CliCommand decodeCommand;
extern const tvcli::CliCommand guessCommand;
extern const tvcli::CliCommand mergeCommand;
extern const tvcli::CliCommand readCommand;
extern const tvcli::CliCommand renderCommand;
extern const tvcli::CliCommand scanCommand;
extern const tvcli::CliCommand sortCommand;
extern const tvcli::CliCommand tableCommand;
extern const tvcli::CliCommand verifyCommand;

using tvcli::Exit;
using enum tvcli::Exit;
inline constexpr Exit ExitReader = tvcli::ExitDevice; // the reader could not be used

// "zazozid-cli: FILE: what" (or "zazozid-cli: what" without a file) on standard error.
void printError(const QString& file, const QString& what);
void printError(const QString& what);

using tvcli::inputName;
using tvcli::OptionDef;
using tvcli::Options;
using tvcli::readInput;

// Writes the output to path atomically (an earlier file stays intact on failure), or to standard output
// when path is empty or "-". Reports a failure and answers ExitOutput; ExitOk when written.
int writeOutput(const QString& path, const QByteArray& data);

// The table to load for a --table argument: the file as given, or, when no such file exists and the
// name has no folder part, the table of that name among the program's resources. Empty means the
// built-in "IBM029.code".
QString tablePath(const QString& arg);
// Loads the table into the console; on refusal reports it and answers ExitInput. Keys left out of the
// table (pattern beyond it) are reported as warnings.
int loadTable(card::ConsoleCore& core, const QString& arg);
// What every deck command does first: checks --from (brt, cbn or text), loads --table and sets
// --mark-unknown. ExitOk, or the code to exit with after the message.
int prepareDeckCommand(const Options& opts, card::ConsoleCore* core, QString* from);

enum class Form { Utf8, Text, Hex, Brt, Cbn, Ascii };
bool parseForm(const QString& name, Form* form);
// The name --to takes for the form ("utf8", "brt"...).
QString formName(Form form);
// The --from option of every command that reads decks, and the lines of help that say how a file is read.
OptionDef deckFromOption();
QString deckInputHelp();

// The form to write: --to, else the form of the -o file's extension, else fallback; a --to that
// contradicts the extension is refused unless --force. Answers ExitOk or ExitUsage (after saying why).
int chooseForm(const Options& opts, Form fallback, Form* form);
// The --force option of the commands that take --to and -o.
OptionDef forceOption();

// Reads one deck in the given input form ("brt", "cbn", "text", or empty: by the extension) and adds its
// cards to the console. Answers ExitOk or ExitInput (after naming the file and what is wrong).
int addDeck(card::ConsoleCore& core, const QString& path, const QString& from);
// The same without the console's deck and views: appends the deck's whole cards (column words) to words.
// core gives the table that text decks are punched through.
// The input form a deck's name gives when --from is not set: cbn; txt and text for text; else brt.
QString deckInputForm(const QString& path);
int readDeckWords(const card::ConsoleCore& core, const QString& path, const QString& from, QByteArray* words);
// The column words of the whole cards of one deck in any input form (as addDeck reads it, text decks
// through the built-in table); false, after saying why, when it cannot be read or holds no whole card.
bool readDeck(const QString& path, QByteArray* deck);
// Warns on standard error when punched columns show as the table's blank (or as the mark).
void warnUnknown(const card::ConsoleCore& core, const QString& file);
void warnUnknown(qsizetype unknownColumns, bool marked, const QString& file);
// The deck of the console in the given form (switches the console's hexadecimal mode as needed).
QByteArray renderDeck(card::ConsoleCore& core, Form form);

} // namespace zzcli
