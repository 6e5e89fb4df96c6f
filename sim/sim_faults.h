// Faults of a simulated board as the programs take them on their command line (--sim-faults LIST), so that
// a reading's handling of a failing reader can be tried end to end.
//
// LIST is comma-separated: timeout@K, write-error@K, unplug@K, stale@K, short@K:BYTES (the K-th exchange of
// the board, counted from 1), and random:SEED:P (every exchange faulted with probability P, 0 to 1, the
// kinds drawn among timeout, write-error, stale and short, from SEED).
#pragma once

#include <QList>
#include <QString>

#include <cstdint>

namespace usbsim {
class Board;
}

struct SimFault {
    enum Kind { Timeout, WriteError, Unplug, Stale, Short };
    Kind kind = Timeout;
    int exchange = 1; // from 1
    int bytes = 0;    // Short: the length the reply is cut to
};

struct SimFaultPlan {
    QList<SimFault> faults;
    bool random = false;
    uint64_t seed = 0;
    double probability = 0;
};

// Reads a fault list. False with the reason (which item, what is wrong) when it is malformed; *plan is
// then left as it was.
bool parseSimFaults(const QString& text, SimFaultPlan* plan, QString* error);

// Places the plan's faults on a board, adding to any it has.
void applySimFaults(usbsim::Board& board, const SimFaultPlan& plan);

// For the programs' --sim-faults: reads the list and places it on every board of the simulated bus. False
// with the reason when the list is malformed or no simulated board is plugged (the option needs
// --simulate).
bool useSimFaults(const QString& text, QString* error);

// The option's description in the companions' help (lower case, its default given apart), and as the
// desktop programs' help gives it (a sentence with its default).
QString simFaultsHelp();
QString simFaultsHelpSentence();
