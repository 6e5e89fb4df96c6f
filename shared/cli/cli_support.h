#pragma once
// What both command-line companions share: the exit statuses, the error line, reading an input named on
// the command line (or standard input), finding a code table by name, writing the output atomically or to
// standard output, and the progress line of a reading.
#include "atomic_file.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace tvcli {

// ExitDifferent: compare found the inputs different, or merge left places without a majority.
enum Exit { ExitOk = 0, ExitUsage = 1, ExitInput = 2, ExitDevice = 3, ExitOutput = 4, ExitDifferent = 5 };

// "PROGRAM: FILE: what is wrong", or "PROGRAM: what is wrong" when file is empty, on standard error.
void printError(const char* program, const QString& file, const QString& what);

// One line of a command's report on standard output.
void printLine(const QString& line);

// How an input is named in messages: "standard input" for "-".
QString inputName(const QString& path);

// The most a companion reads from one input: captures and decks are held whole while they are decoded.
inline constexpr qint64 kMaxInputBytes = tvcore::kMaxInputBytes;

// Reads a whole input file, or standard input for "-", of at most kMaxInputBytes. Devices (such as
// /dev/zero) are refused rather than read without end. False with the reason (without the path).
bool readInput(const QString& path, QByteArray* data, QString* error);
// The checks readInput makes on a named file (not "-") before reading it, for a command that reads it in
// pieces: false with the reason (without the path).
bool checkInputFile(const QString& path, QString* error);
// Reads a named file (checked before) a piece of at most pieceBytes at a time, so that memory does not
// grow with it, and gives each piece to take with the bytes read so far, this piece included. False with
// the reason when the file cannot be read or has grown beyond kMaxInputBytes since it was checked, or when
// take answers false (take then says why). *total (when given) receives the bytes read.
using PieceTaker = std::function<bool(const char* data, qint64 size, qint64 total)>;
bool readInPieces(const QString& path, qsizetype pieceBytes, const PieceTaker& take, QString* error,
                  qint64* total = nullptr);

// True when both name the same existing file: an output that would replace one of its own inputs.
bool sameFile(const QString& a, const QString& b);

// The code table a --table argument names: the file as given when it exists or has a folder part, else the
// shipped table of that name (with or without its ".code") among the program's resources; builtIn (a file
// name such as "ASCII7b.code") when arg is empty. A name found nowhere comes back as given, so that the error
// names what was asked.
QString tablePath(const QString& arg, const QString& builtIn);

// Writes data to path atomically (an earlier file stays intact on failure), or to standard output when
// path is empty or "-". Reports a failure and answers ExitOutput; ExitOk when written.
int writeOutput(const char* program, const QString& path, const QByteArray& data);

// "\rN UNIT, R RATEUNIT, S s" on standard error, ended by a line end when last is true; the rate only once
// it is above 0.
void progressLine(qint64 count, const char* unit, double rate, const char* rateUnit, double seconds,
                  bool last);

// The summary of a merge on standard error: "PROGRAM: merged WHAT; the reads disagreed in N places", then
// the blocks a format's checksums decided (one line each, when any), then either that a strict majority
// decided each other place, or how many places had none and the first 50 of them (the rest counted, and
// where all of them are when reportFile is given).
void printMergeSummary(const char* program, const QString& what, qint64 disagreements,
                       const QStringList& places, const QString& reportFile,
                       const QStringList& byChecksum = {});

} // namespace tvcli
