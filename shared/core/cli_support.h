#pragma once
// What both command-line companions share: the exit statuses, the error line on standard error and the
// output written atomically or to standard output.
#include <QByteArray>
#include <QString>

namespace tvcli {

enum Exit { ExitOk = 0, ExitUsage = 1, ExitInput = 2, ExitDevice = 3, ExitOutput = 4 };

// "PROGRAM: FILE: what is wrong", or "PROGRAM: what is wrong" when file is empty, on standard error.
void printError(const char* program, const QString& file, const QString& what);

// Writes data to path atomically (an earlier file stays intact on failure), or to standard output when
// path is empty or "-". Reports a failure and answers ExitOutput; ExitOk when written.
int writeOutput(const char* program, const QString& path, const QByteArray& data);

} // namespace tvcli
