#pragma once
// The application object of a companion, and the hand-off of its drawing commands. Drawing needs Qt's
// graphics libraries, and loading them took a third of every command's start; so a companion loads Qt's
// core only, and its drawing commands run in a program of their own built with the graphics libraries
// (the companion's name with "-render" added), found beside it or in the installation's folder of helper
// programs (libexec).
#include <QCoreApplication>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace tvcli {

// Ignores SIGXFSZ and SIGPIPE, so that a write beyond a file-size limit, or into a pipe whose reader has
// gone (a "| tee log" ended by the same Ctrl-C that stopped a reading), fails and is reported rather than
// ending the process without a word, the capture unwritten. makeApplication does it; the drawing programs
// call it themselves.
void ignoreWriteSignals();

// Keeps the arguments as given (for commandArguments and handOff) and answers the argc and argv to give
// Qt's application object: the program's name alone. Qt takes its own options (-platform, -reverse,
// -qwindowtitle, -qmljsdebugger=...) out of the arguments wherever they stand, even after "--", and acts
// on them; a companion's arguments are its commands' only.
int& keepArguments(int argc, char** argv, char*** qtArgv);

// A companion's application object, through keepArguments.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv);

// The arguments kept by keepArguments after the program's name, decoded as Qt decodes file names.
QStringList commandArguments();

// A name as the user may type it again: valid UTF-8 as it is, every other byte as \xHH.
QString escapedBytes(const QByteArray& bytes);

// The first argument kept by keepArguments that does not come through the decoding of file names whole
// (not valid UTF-8: a name made under another encoding), shown escaped; empty when all do. Qt decodes such
// bytes into replacement characters, so that two such names would become one file and an input of such a
// name could not be found: the companions refuse them rather than write or read another file.
QString argumentNotPassedWhole();

// The arguments kept by keepArguments, byte for byte, the program's name first: what handOff gives the
// drawing program (a name that is not valid in the locale's encoding reaches it unchanged).
const std::vector<std::string>& keptArguments();

// Replaces this process by the drawing program named drawing, with this process's own arguments (the
// command name first): its output, errors and exit status are the command's. Answers only when it cannot
// be started, after saying why; the answer is the exit status.
int handOff(const char* program, const char* drawing);

} // namespace tvcli
