// zazozid-cli read: reads cards with the program's own reading run and writes the deck.
#include "cli_common.h"
#include "cli_commands.h"

#include "simulated_deck.h"
#include "bundle.h"
#include "console_core.h"
#include "m600.h"
#include "m600a.h"
#include "m600b.h"
#include "notification_center.h"
#include "operation_queue.h"
#include "sim_faults.h"
#include "capture_record.h"
#include "label_notes.h"
#include "provenance.h"

#include <QElapsedTimer>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace {

// One notification from the reader: the status bitmap of the pass, whether it carried a card, and
// that card's bytes. The observer collects passes while the run goes on; they are replayed into
// the core only after it ends.
struct Pass {
    unsigned bitmap;
    bool hasCard;
    QByteArray card;
};

// Installed below for SIGINT, SIGTERM and SIGHUP. It only raises the stop flag, so the run ends by
// itself and the cards read so far are still written.
extern "C" void askStop(int) {
    // std::atomic<bool> is lock-free here, so storing into it is safe in a signal handler.
    card::stopit.store(true);
}

// lues tells alarmKey whether passes came before this one. An empty key gives an empty message,
// which the final report then leaves out.
QString readerMessage(unsigned bitmap, bool lues) {
    const QString key = card::alarmKey(bitmap, lues);
    return key.isEmpty() ? QString() : tvcore::tr_key(key);
}

// Exit status of a run's last pass: a clean single card, a stop asked by the operator and the empty
// hopper (alarm bit value 2) end normally; any other alarm or error means the reader could not be used.
int exitFor(unsigned bitmap) {
    // Tests run in order, so an absent reader outranks every other bit: NOT_FOUND together with
    // ALARM_2 still gives ExitReader. ERROR with STOPPED (an operator stop) gives ExitOk, while
    // ERROR alone falls through to ExitReader.
    if ((bitmap & M600_REPORT_MASK) == 0) return zzcli::ExitOk;
    if (bitmap & M600_BIT_NOT_FOUND) return zzcli::ExitReader;
    if (bitmap & M600_BIT_ALARM_2) return zzcli::ExitOk;
    if ((bitmap & M600_BIT_ERROR) && (bitmap & M600_BIT_STOPPED)) return zzcli::ExitOk;
    return zzcli::ExitReader;
}

// Checks the options and any simulation, opens the reader, runs the reading on an operation queue
// while collecting each pass, then feeds the passes to the core. It writes the deck with its
// record and reports how the run ended. The exit status comes from the write, a lost card, then
// the last pass.
int runRead(const QStringList& args) {
    zzcli::Options opts(
        QList<tvcli::OptionDef>{
            {QStringLiteral("simulate"), 0, QStringLiteral("FILE"),
             QStringLiteral(
                 "use the simulated reader with the deck of FILE (a raw card capture) in its hopper"),
             QString()},
            {QStringLiteral("sim-rate"), 0, QStringLiteral("N"),
             QStringLiteral(
                 "pace of the simulated reader in cards per minute (60 to 1000000), 0 as fast as possible"),
             QStringLiteral("0")},
            {QStringLiteral("sim-faults"), 0, QStringLiteral("LIST"), simFaultsHelp(),
             QStringLiteral("none")},
            {QStringLiteral("single"), 0, QString(),
             QStringLiteral("read one card (default: read until the reader "
                            "reports an alarm or an error)"),
             QString()},
            {QStringLiteral("table"), 0, QStringLiteral("FILE"),
             QStringLiteral("the card code table, or a shipped table by name"),
             QStringLiteral("the built-in IBM029.code")},
            {QStringLiteral("to"), 0, QStringLiteral("FORM"),
             QStringLiteral(
                 "output form: brt (raw capture), utf8, text (UTF-16), hex, cbn (column binary) or "
                 "ascii"),
             QStringLiteral("brt, or the form of the -o file's extension")},
            zzcli::forceOption(),
            {QStringLiteral("output"), 'o', QStringLiteral("FILE"),
             QStringLiteral("write to FILE, replaced atomically"), QStringLiteral("standard output")},
            {QStringLiteral("no-provenance"), 0, QString(),
             QStringLiteral("write no FILE.json record of the reading beside the -o FILE"),
             QStringLiteral("the record is written")},
        } +
        tvcli::labelNoteOptions());
    int status = zzcli::ExitOk;
    if (!tvcli::parseCommand(
            opts, zzcli::kProgram, QStringLiteral("read"), args, QStringLiteral("read [OPTIONS]"),
            QStringLiteral("Reads cards from the reader and writes the deck. The end of the run is reported\n"
                           "on standard error with the reader's message. Ctrl-C asks the reader to stop\n"
                           "after the card in progress; the cards read are still written.\n"
                           "Exit status 0 when the hopper ran empty or the run was stopped; 3 when the\n"
                           "reader is absent, or a device error or another alarm ended the run (the\n"
                           "cards read before it are written)."),
            &status))
        return status;
    tvcli::LabelNotes given;
    if (!tvcli::labelNotesOf(opts, zzcli::kProgram, &given)) return tvcli::ExitUsage;
    // The reader is the only source, so no positional argument is accepted.
    if (!opts.positional().isEmpty()) {
        zzcli::printError(QStringLiteral("unexpected argument '%1'").arg(opts.positional().first()));
        return zzcli::ExitUsage;
    }
    zzcli::Form form = zzcli::Form::Brt;
    if (const int rc = zzcli::chooseForm(opts, zzcli::Form::Brt, &form); rc != zzcli::ExitOk) return rc;
    // An empty simulate file means the real reader; the record's simulated flag is derived from
    // the same emptiness test.
    const simreader::Request simulation{opts.value(QStringLiteral("simulate")),
                                        opts.valueIfSet(QStringLiteral("sim-rate")),
                                        opts.valueIfSet(QStringLiteral("sim-faults"))};
    // The simulation request is checked before anything is opened, so a bad rate or fault list is
    // a usage error with no side effect.
    if (const simreader::Result checked = simreader::checkRequest(simulation, simreader::Medium::Cards);
        checked.status != simreader::Status::Ok) {
        zzcli::printError(checked.message);
        return zzcli::ExitUsage;
    }
    // Refuses an output that would overwrite the simulated deck it is read from.
    if (tvcli::sameFile(simulation.file, opts.value(QStringLiteral("output")))) {
        zzcli::printError(
            opts.value(QStringLiteral("output")),
            QStringLiteral("the output would replace the input it is made from; choose another name"));
        return zzcli::ExitUsage;
    }

    card::ConsoleCore core;
    core.consoleInit();
    if (const int rc = zzcli::loadTable(core, opts.value(QStringLiteral("table"))); rc != zzcli::ExitOk)
        return rc;

    // A Usage status from plugging maps to ExitUsage; any other failure is treated as a bad input
    // file.
    const simreader::Result plugged = simreader::plugDeck(simulation, 0);
    if (plugged.status != simreader::Status::Ok) {
        zzcli::printError(plugged.file, plugged.message);
        return plugged.status == simreader::Status::Usage ? zzcli::ExitUsage : zzcli::ExitInput;
    }

    m600_Init();
    // A nonzero result is a status bitmap, turned into the reader's message with no earlier
    // passes.
    const unsigned opened = m600_open();
    if (opened != 0) {
        zzcli::printError(readerMessage(opened, false));
        return zzcli::ExitReader;
    }

    // passes is touched by the observer and read on this thread after the run, so pushes are taken
    // under the mutex. cardsSeen is atomic so the progress loop can read it without the lock.
    std::mutex mutex;
    std::vector<Pass> passes;
    std::atomic<int> cardsSeen{0};
    const int token = tvcore::NotificationCenter::defaultCenter().addObserver(
        card::kM600Notif, [&](const tvcore::Notification& note) {
            Pass p;
            // The "module" entry carries the pass's bitmap; a nonzero "nbre" marks a pass that
            // brought a card.
            p.bitmap = static_cast<unsigned>(note.userInfo.value(QStringLiteral("module")).toLongLong());
            p.hasCard = note.userInfo.value(QStringLiteral("nbre")).toLongLong() != 0;
            if (p.hasCard) {
                p.card = note.userInfo.value(QStringLiteral("card")).toByteArray();
                ++cardsSeen;
            }
            // cardsSeen is raised before the lock, so the progress count may briefly lead the
            // list.
            std::lock_guard<std::mutex> lock(mutex);
            passes.push_back(std::move(p));
        });

    // Clears any stale stop request and sets single-card mode before the run is started.
    card::uneCrt.store(opts.isSet(QStringLiteral("single")));
    card::stopit.store(false);
    // An empty mask and no flags: the handler blocks no other signal while it runs.
    struct sigaction sa = {};
    sa.sa_handler = askStop;
    sigemptyset(&sa.sa_mask);
    // SIGTERM (a service manager, kill) and SIGHUP (the terminal closed) ask for a stop as Ctrl-C does:
    // the cards read so far and their record are still written.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &sa, nullptr);
    // Ctrl-C stays a stop request for the rest of the command, never put back: one that comes as the run
    // ends must not end the program before the cards read and their record are written, nor turn its exit
    // status into a death by signal afterwards.

    const bool progress = ::isatty(STDERR_FILENO) == 1;
    // Held outside the queue's block so the run's faults and lost card can still be read once the
    // queue is gone.
    std::shared_ptr<card::m600a> run;
    QElapsedTimer clock;
    clock.start();
    {
        tvcore::OperationQueue queue;
        queue.setMaxConcurrentOperationCount(2);
        run = card::m600a::initialise(&card::m600b::initialise, &queue);
        queue.addOperation(run);
        // Woken as soon as the run ends; the bound only paces the progress line.
        constexpr int kProgressEveryMs = 200;
        // The bounded wait returns false until every operation is done. Progress is drawn only
        // when standard error is a terminal: 300 cards after 0.5 minute shows 600 cards per
        // minute, and at zero elapsed time the rate is 0 rather than a division by zero.
        while (!queue.waitUntilAllOperationsAreFinished(kProgressEveryMs)) {
            if (progress) {
                const double minutes = clock.elapsed() / 60000.0;
                const int n = cardsSeen.load();
                tvcli::progressLine(n, "cards", minutes > 0 ? n / minutes : 0.0, "cards per minute",
                                    clock.elapsed() / 1000.0, false);
            }
        }
        // A final unbounded wait before the queue is destroyed at the end of the block.
        queue.waitUntilAllOperationsAreFinished();
    }
    // Ends the progress line so later messages start on a fresh line.
    if (progress) std::fprintf(stderr, "\n");
    // The observer is removed before the reader is closed and cleaned up.
    tvcore::NotificationCenter::defaultCenter().removeObserver(token);
    m600_close();
    m600_cleanup();

    // Passes are replayed in arrival order. last ends as the bitmap of the final pass, whether or
    // not that pass carried a card.
    unsigned last = 0;
    for (const Pass& p : passes) {
        if (p.hasCard) core.prendre(p.card, p.bitmap);
        last = p.bitmap;
    }
    // The count is the whole cards the core holds after the replay, not cardsSeen.
    const qsizetype read = core.wholeCards();
    // With more than one pass, the final message is looked up as one that follows earlier passes.
    const bool earlierPasses = passes.size() > 1;
    // Without a run object, no faults and no lost card are reported.
    const QList<tvcore::Provenance::Fault> faults = run ? run->faults() : QList<tvcore::Provenance::Fault>();
    const qint64 lost = run ? run->lostCard() : 0;
    const QString message = readerMessage(last, earlierPasses);
    const QByteArray out = zzcli::renderDeck(core, form);
    const QString path = opts.value(QStringLiteral("output"));
    tvcore::Provenance record;
    const bool recorded = !opts.isSet(QStringLiteral("no-provenance"));
    if (recorded) {
        record.program = QString::fromLatin1(zzcli::kProgram);
        record.version = QStringLiteral(TV_VERSION);
        record.medium = QStringLiteral("cards");
        record.vendor = 0x2A2A;
        record.product = 0xF00F;
        record.simulated = !simulation.file.isEmpty();
        record.simulatedFile = simulation.file;
        record.tableFile = zzcli::tablePath(opts.value(QStringLiteral("table")));
        record.tableName = core.displayName();
        // The form records --to as given, or brt when it is unset, even if chooseForm took the
        // form from the output's extension.
        record.settings = QJsonObject{
            {QStringLiteral("reading"),
             opts.isSet(QStringLiteral("single")) ? QStringLiteral("single") : QStringLiteral("continuous")},
            {QStringLiteral("form"),
             opts.isSet(QStringLiteral("to")) ? opts.value(QStringLiteral("to")) : QStringLiteral("brt")}};
        // The ending mirrors exitFor: a clean last pass or ERROR with STOPPED is a stop request,
        // ERROR or NOT_FOUND is a device error, ALARM_2 is an empty hopper, and anything else is
        // an alarm.
        record.count = read;
        // A clean last pass ends a single-card reading: the one card asked for is the stop asked for.
        if ((last & M600_REPORT_MASK) == 0)
            record.end = QStringLiteral("stop request");
        else if ((last & M600_BIT_ERROR) && (last & M600_BIT_STOPPED))
            record.end = QStringLiteral("stop request");
        else if (last & (M600_BIT_ERROR | M600_BIT_NOT_FOUND))
            record.end = QStringLiteral("device error");
        else if (last & M600_BIT_ALARM_2)
            record.end = QStringLiteral("hopper empty");
        else
            record.end = QStringLiteral("alarm");
        // Alarm keys are gathered in pass order with duplicates dropped. The first pass is looked
        // up without earlier passes, the rest with them, so the same bitmap can yield different
        // keys.
        for (size_t i = 0; i < passes.size(); ++i) {
            const QString key = card::alarmKey(passes[i].bitmap, i > 0);
            if (!key.isEmpty() && !record.alarms.contains(key)) record.alarms << key;
        }
        record.faults = faults;
        // A single reading, numbered 1, covers the whole run.
        record.readings = {{1, read, record.end}};
        tvcli::addToRecord(given, &record);
    }
    // The deck first, the words after: standard error may be a pipe whose reader is gone.
    const QString counted =
        read == 1 ? QStringLiteral("1 card read") : QStringLiteral("%1 cards read").arg(read);
    // The write status is only acted on after the messages below have been printed.
    const int written = tvcli::keepReading(
        zzcli::kProgram, "zazozid", path, out, recorded ? &record : nullptr,
        read == 1 ? QStringLiteral("1 card") : QStringLiteral("%1 cards").arg(read),
        opts.isSet(QStringLiteral("to")) ? opts.value(QStringLiteral("to")) : QStringLiteral("brt"));
    // For example "12 cards read; " followed by the reader's message, or just "12 cards read" when
    // there is no message.
    zzcli::printError(message.isEmpty() ? counted : QStringLiteral("%1; %2").arg(counted, message));
    if (lost > 0)
        zzcli::printError(QStringLiteral("card %1 went through the reader but was not read: take it from the "
                                         "stacker and put it back in front of the hopper")
                              .arg(lost));
    // Only faults marked recovered are counted. The wording changes when a card was also lost, so
    // the two reports do not read as contradictory.
    qint64 recovered = 0;
    for (const tvcore::Provenance::Fault& f : faults)
        if (f.recovered) ++recovered;
    if (recovered > 0)
        zzcli::printError(
            lost > 0
                ? QStringLiteral("%1 other exchange(s) failed and were retried without loss").arg(recovered)
                : QStringLiteral("%1 exchange(s) failed and were retried; nothing lost").arg(recovered));
    // Any fault report of the simulated reader comes last; it is empty for the real reader or when
    // nothing was injected.
    if (const QString report = simreader::faultReport(); !report.isEmpty()) zzcli::printError(report);

    // A failed write outranks a lost card, which outranks the last pass's status.
    if (written != zzcli::ExitOk) return written;
    if (lost > 0) return zzcli::ExitReader;
    return exitFor(last);
}

} // namespace

namespace zzcli {
// Registers the command under the name "read" for the dispatcher.
const tvcli::CliCommand readCommand{
    "read", "read cards from the reader (or a simulated one) and write the deck", runRead};
} // namespace zzcli
