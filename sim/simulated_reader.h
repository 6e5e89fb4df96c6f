#pragma once
// The one place where --simulate FILE and --sim-rate N become a simulated board on the bus, for both media
// and all four programs: the desktop programs and the command-line companions load the same medium, accept
// the same paces and refuse the same files, with the same words. What both media share is here; each
// medium's loading and plugging is in simulated_tape.h and simulated_deck.h, so that a tape program never
// links card code and the other way round.
#include <QByteArray>
#include <QString>

namespace usbsim {
class Board;
}

namespace simreader {

// What the operator asked for on the command line: --simulate FILE, the text of --sim-rate (null when not
// given: the program's default pace then applies) and of --sim-faults (null when not given).
struct Request {
    QString file;
    QString rate;
    QString faults;
};

enum class Status {
    Ok,
    Usage, // the options themselves are wrong (exit status 1)
    Input, // the medium cannot be used (exit status 2)
};

// The outcome of plugging. message says what is wrong, without the file name; file names the file the
// message is about (empty for a usage error), so that each program prints "PROGRAM: FILE: message".
struct Result {
    Status status = Status::Ok;
    QString file;
    QString message;
    qsizetype count = 0; // frames or cards in the reader
};

enum class Medium { Tape, Cards };

// Checks the options alone (a pace or faults without a medium, a pace that is not one, a malformed fault
// list) without touching the bus or the file, so that a program can refuse its usage before any other
// work.
Result checkRequest(const Request& request, Medium medium);

// The paces a simulated reader keeps. The slowest still answers within the device libraries' reply
// time-out (a card takes one exchange; a tape exchange carries the frames that came by then); beyond
// the fastest, a pace is no longer one.
inline constexpr double kMinFramesPerSecond = 1;
inline constexpr double kMaxFramesPerSecond = 10000000;
inline constexpr double kMinCardsPerMinute = 60;
inline constexpr double kMaxCardsPerMinute = 1000000;

// A pace: a finite number of frames per second or cards per minute, 0 or more (0: as fast as possible).
bool parseRate(const QString& text, double* rate);

// What is wrong with a medium file, or an empty string when its bytes were read (without the path: the
// caller names the file). what names the kind of file expected, for the folder case.
QString readMedium(const QString& path, const QString& what, QByteArray* bytes);

// A usage error when the request's pace or fault list is wrong, else Ok; *pace is the pace to use.
bool paceOf(const Request& request, Medium medium, double fallback, double* pace, Result* error);

// Places the request's faults (already checked) on the board just plugged for it.
void applyFaults(const Request& request, usbsim::Board& board);

// After a reading on a board given faults: "the simulated reader faulted K of its N exchanges", so that
// whoever tries a reading under faults knows how many it met. Empty when no board was given faults.
QString faultReport();

} // namespace simreader
