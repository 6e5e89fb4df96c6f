#pragma once
// The application object of a companion, and the hand-off of its drawing commands. Drawing needs Qt's
// graphics libraries, and loading them took a third of every command's start; so a companion loads Qt's
// core only, and its drawing commands run in a program of their own built with the graphics libraries
// (the companion's name with "-render" added), found beside it or in the installation's folder of helper
// programs (libexec).
#include <QCoreApplication>

#include <memory>

namespace tvcli {

// Keeps the arguments as given, for handOff.
std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv);

// Replaces this process by the drawing program named drawing, with this process's own arguments (the
// command name first): its output, errors and exit status are the command's. Answers only when it cannot
// be started, after saying why; the answer is the exit status.
int handOff(const char* program, const char* drawing);

} // namespace tvcli
