/*
 * Shared option checks and medium reading for the tape and card simulators. paceOf checks
 * --sim-faults and then --sim-rate, and gives either the pace or a usage error. checkRequest runs
 * the same checks with no file and no bus. readMedium reads a medium file into memory, up to a
 * size limit. applyFaults puts the parsed fault plan on a board that was just plugged and
 * remembers that board in faultedBoard. faultReport later reads that board's counters, so it has
 * nothing to report until applyFaults has given a board its faults.
 */
#include "simulated_reader.h"

#include "atomic_file.h"
#include "sim_faults.h"
#include "usbsim.h"

#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace simreader {

namespace {

// 64 << 20 is 67,108,864 bytes, which is 64 MiB.
constexpr qint64 kMaxMediumBytes = qint64(64) << 20;

// The board last given faults; boards stay for the life of the process, even unplugged.
usbsim::Board* faultedBoard = nullptr;

// A usage error has an empty file, so the program prints it without a file name, and its count is
// 0.
Result usage(const QString& message) {
    return {Status::Usage, QString(), message, 0};
}

} // namespace

QString readMedium(const QString& path, const QString& what, QByteArray* bytes) {
    const QFileInfo info(path);
    QFile file(path);
    // Existence is checked before anything else, so a missing path reports "no such file" and not
    // an open error.
    if (!info.exists()) return QStringLiteral("no such file");
    if (info.isDir()) return QStringLiteral("is a folder, not %1").arg(what);
    // The longest tape or the largest deck is tens of megabytes of capture text; beyond that (or a device
    // that never ends) the file is not a medium and would only exhaust the memory.
    if (const QString problem = tvcore::inputFileProblem(path, kMaxMediumBytes); !problem.isEmpty())
        return problem;
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("cannot be read (%1)").arg(file.errorString());
    *bytes = file.readAll();
    // readAll can stop early on a read error, so the device error is checked after reading to
    // catch a partial read.
    if (file.error() != QFileDevice::NoError)
        return QStringLiteral("cannot be read (%1)").arg(file.errorString());
    return QString();
}

// *pace is set to the fallback first, so every return leaves a usable pace. Faults are checked
// before the rate, so when both are wrong the fault error is the one reported.
bool paceOf(const Request& r, Medium medium, double fallback, double* pace, Result* error) {
    *pace = fallback;
    if (!r.faults.isNull()) {
        if (r.file.isEmpty()) {
            *error =
                usage(QStringLiteral("--sim-faults makes the simulated reader fail: it needs --simulate"));
            return false;
        }
        SimFaultPlan plan;
        QString why;
        if (!parseSimFaults(r.faults, &plan, &why)) {
            *error = usage(why);
            return false;
        }
    }
    // With no --sim-rate, the fallback pace stays and no --simulate is needed.
    if (r.rate.isNull()) return true;
    if (r.file.isEmpty()) {
        *error =
            usage(QStringLiteral("--sim-rate sets the pace of the simulated reader: it needs --simulate"));
        return false;
    }
    const double low = medium == Medium::Tape ? kMinFramesPerSecond : kMinCardsPerMinute;
    const double high = medium == Medium::Tape ? kMaxFramesPerSecond : kMaxCardsPerMinute;
    // A pace of 0 skips the range check. For cards, "30" is below 60 and fails with "from 60 to
    // 1000000". For tape, "0.5" is below 1 and fails too.
    if (!parseRate(r.rate, pace) || (*pace != 0 && (*pace < low || *pace > high))) {
        const QString unit =
            medium == Medium::Tape ? QStringLiteral("frames per second") : QStringLiteral("cards per minute");
        *error = usage(QStringLiteral("--sim-rate takes 0 (as fast as possible) or a number of %1 from %2 "
                                      "to %3, not '%4'")
                           .arg(unit)
                           .arg(low, 0, 'f', 0)
                           .arg(high, 0, 'f', 0)
                           .arg(r.rate));
        *pace = fallback;
        return false;
    }
    return true;
}

// paceOf writes *error only when it fails, so the default Ok Result comes back when the options
// are good. The pace is thrown away.
Result checkRequest(const Request& request, Medium medium) {
    Result result;
    double pace = 0;
    paceOf(request, medium, 0, &pace, &result);
    return result;
}

void applyFaults(const Request& request, usbsim::Board& board) {
    SimFaultPlan plan;
    // The faults are parsed again here with no reason returned. If they do not parse, no faults
    // are placed and faultedBoard is left as it was.
    if (!request.faults.isNull() && parseSimFaults(request.faults, &plan, nullptr)) {
        applySimFaults(board, plan);
        // Each later faulted board replaces this one, so only the last one is reported.
        faultedBoard = &board;
    }
}

QString faultReport() {
    if (!faultedBoard) return QString();
    const usbsim::BoardCounters c = faultedBoard->counters();
    // For example, "faulted 3 of its 120 exchanges": placed or drawn faults against bulk writes.
    return QStringLiteral("the simulated reader faulted %1 of its %2 exchanges").arg(c.faults).arg(c.writes);
}

bool parseRate(const QString& text, double* rate) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0) return false;
    *rate = v;
    return true;
}

} // namespace simreader
