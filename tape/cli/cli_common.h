#pragma once
// What every tarvel-cli subcommand shares: exit statuses, the error line, GNU option parsing with --help,
// reading captures and code tables, and writing an output atomically or to standard output.
#include <QByteArray>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include "cli_support.h"

namespace tape {
class ConsoleCore;
}

namespace tapecli {

using tvcli::Exit;
using enum tvcli::Exit;

constexpr const char* kProgram = "tarvel-cli";

// "tarvel-cli: FILE: what is wrong" (or "tarvel-cli: what is wrong" when file is empty) on standard error.
void printError(const QString& file, const QString& what);

// Parses args (the arguments after the subcommand) with the usual -h/--help. On --help prints the help and
// answers false with *exitCode 0; on a usage error prints it and answers false with *exitCode ExitUsage.
bool parseOptions(QCommandLineParser& parser, const QString& command, const QStringList& args, int* exitCode);

// The frames of one capture. path "-" is standard input, read as raw capture text. from is "srt", "raw" or
// empty (choose by extension: "srt" is capture text, anything else one frame per byte).
bool readCapture(const QString& path, const QString& from, QByteArray* frames, QString* error);

// Loads the table at path into core, or the built-in "ASCII7b" when path is empty. On refusal prints the
// reason naming the file and answers false (exit status ExitInput).
bool loadTable(tape::ConsoleCore& core, const QString& path);

// Writes data to path atomically, or to standard output when path is empty or "-". Answers an exit status
// (ExitOk or ExitOutput, after printing why).
int writeOutput(const QString& path, const QByteArray& data);

// The output forms of --to, and the check of one.
const QStringList& outputForms();
bool checkForm(const QString& form, const QStringList& allowed);

} // namespace tapecli
