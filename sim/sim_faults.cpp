/*
 * Turns the --sim-faults text into a SimFaultPlan and places it on simulated boards.
 * parseSimFaults checks every item into a local plan, applySimFaults turns each kind into the
 * board's own fault calls, and useSimFaults joins the two over the plugged boards, so the boards
 * must be plugged before it runs. Both help strings come from one text.
 */
#include "sim_faults.h"

#include "usbsim.h"

#include <QStringList>

#include <cmath>
#include <set>

namespace {

// Accepts only whole numbers from 1: "0", "-2" or "x" return false and leave *value untouched.
bool positive(const QString& text, int* value) {
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok || v < 1) return false;
    *value = v;
    return true;
}

} // namespace

bool parseSimFaults(const QString& text, SimFaultPlan* plan, QString* error) {
    SimFaultPlan parsed;
    // Exchanges that already have a fault, so "timeout@3,unplug@3" is refused at its second item,
    // across kinds.
    std::set<int> placed;
    const QStringList items = text.split(QLatin1Char(','));
    auto fail = [error](const QString& item, const QString& why) {
        if (error) *error = QStringLiteral("--sim-faults: '%1': %2").arg(item, why);
        return false;
    };
    // The whole text is checked first, because an empty text splits into one empty item and would
    // otherwise be reported as an empty item.
    if (text.trimmed().isEmpty()) {
        if (error) *error = QStringLiteral("--sim-faults: the list is empty");
        return false;
    }
    for (const QString& raw : items) {
        const QString item = raw.trimmed();
        // An empty item between commas, as in "timeout@1,,unplug@2", is an error and is not
        // skipped.
        if (item.isEmpty()) return fail(raw, QStringLiteral("empty item"));
        // For example, "random:42:0.1" splits on ':' into three parts and gives seed 42 and
        // probability 0.1; an extra colon makes four parts and is refused.
        if (item.startsWith(QLatin1String("random:"), Qt::CaseInsensitive)) {
            const QStringList parts = item.split(QLatin1Char(':'));
            if (parts.size() != 3) return fail(item, QStringLiteral("takes the form random:SEED:P"));
            bool seedOk = false;
            const qulonglong seed = parts[1].toULongLong(&seedOk);
            if (!seedOk) return fail(item, QStringLiteral("the seed is not a whole number"));
            bool pOk = false;
            const double p = parts[2].toDouble(&pOk);
            if (!pOk || !std::isfinite(p) || p < 0 || p > 1)
                return fail(item, QStringLiteral("the probability must be a number from 0 to 1"));
            // Since this check comes after the item's own checks, a malformed second random item
            // reports its form first.
            if (parsed.random) return fail(item, QStringLiteral("only one random item is allowed"));
            parsed.random = true;
            parsed.seed = seed;
            parsed.probability = p;
            continue;
        }
        const qsizetype at = item.indexOf(QLatin1Char('@'));
        if (at < 0)
            return fail(item, QStringLiteral("expected timeout@K, write-error@K, unplug@K, stale@K, "
                                             "short@K:BYTES or random:SEED:P"));
        // Only the name is lower-cased for the comparison, so "Timeout@2" is accepted, and the
        // error message quotes the name as typed.
        const QString name = item.left(at).toLower();
        QString where = item.mid(at + 1);
        SimFault f;
        if (name == QLatin1String("timeout"))
            f.kind = SimFault::Timeout;
        else if (name == QLatin1String("write-error"))
            f.kind = SimFault::WriteError;
        else if (name == QLatin1String("unplug"))
            f.kind = SimFault::Unplug;
        else if (name == QLatin1String("stale"))
            f.kind = SimFault::Stale;
        else if (name == QLatin1String("short"))
            f.kind = SimFault::Short;
        else
            return fail(item, QStringLiteral("unknown fault '%1' (timeout, write-error, unplug, stale, short "
                                             "or random)")
                                  .arg(item.left(at)));
        // For example, "short@4:10" yields bytes 10 and leaves where as "4", which is then read as
        // the exchange like the other kinds; 0 bytes is accepted.
        if (f.kind == SimFault::Short) {
            const QStringList parts = where.split(QLatin1Char(':'));
            if (parts.size() != 2) return fail(item, QStringLiteral("takes the form short@K:BYTES"));
            bool ok = false;
            const int bytes = parts[1].toInt(&ok);
            if (!ok || bytes < 0)
                return fail(item, QStringLiteral("BYTES must be a whole number, 0 or more"));
            f.bytes = bytes;
            where = parts[0];
        }
        if (!positive(where, &f.exchange))
            return fail(item, QStringLiteral("the exchange must be a whole number from 1"));
        if (!placed.insert(f.exchange).second)
            return fail(item, QStringLiteral("exchange %1 already has a fault").arg(f.exchange));
        parsed.faults.append(f);
    }
    *plan = parsed;
    return true;
}

void applySimFaults(usbsim::Board& board, const SimFaultPlan& plan) {
    for (const SimFault& f : plan.faults) {
        switch (f.kind) {
        case SimFault::Timeout:
            board.failAt(f.exchange, usbsim::Fault::Timeout);
            break;
        case SimFault::WriteError:
            board.failAt(f.exchange, usbsim::Fault::WriteError);
            break;
        case SimFault::Unplug:
            board.failAt(f.exchange, usbsim::Fault::Unplug);
            break;
        case SimFault::Stale:
            board.failAt(f.exchange, usbsim::Fault::StaleHandle);
            break;
        case SimFault::Short:
            board.shortReplyAt(f.exchange, f.bytes);
            break;
        }
    }
    // A board's seed and probability are set only when the plan has a random item.
    if (plan.random) board.setRandomFaults(plan.seed, plan.probability);
}

bool useSimFaults(const QString& text, QString* error) {
    SimFaultPlan plan;
    if (!parseSimFaults(text, &plan, error)) return false;
    const QList<usbsim::Board*> boards = usbsim::pluggedBoards();
    // The list is parsed before the boards are checked, so a malformed list is reported ahead of a
    // missing --simulate.
    if (boards.isEmpty()) {
        if (error)
            *error = QStringLiteral("--sim-faults makes the simulated reader fail: it needs --simulate");
        return false;
    }
    for (usbsim::Board* b : boards)
        applySimFaults(*b, plan);
    return true;
}

QString simFaultsHelp() {
    return QStringLiteral("faults of the simulated reader, comma-separated: timeout@K, write-error@K, "
                          "unplug@K, stale@K, short@K:BYTES (at the K-th exchange, from 1), random:SEED:P "
                          "(each exchange faulted with probability P, 0 to 1)");
}

QString simFaultsHelpSentence() {
    QString s = simFaultsHelp();
    // Only the first character is raised: "faults of ..." becomes "Faults of ...".
    s[0] = s[0].toUpper();
    return s + QStringLiteral(" (default: none).");
}
