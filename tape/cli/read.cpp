// tarvel-cli read: one reading of a tape, by the same reading operation the desktop program runs, written as
// one of the console's renderings.
#include "bundle.h"
#include "cli_common.h"
#include "tape_format.h"
#include "cli_commands.h"
#include "console_core.h"
#include "notification_center.h"
#include "operation_queue.h"
#include "sim_faults.h"
#include "capture_record.h"
#include "label_notes.h"
#include "provenance.h"
#include "simulated_tape.h"
#include "tarvelqe1.h"

#include <QElapsedTimer>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace tapecli {

namespace {

// As decode names it: the console window's family under Debian.
constexpr const char* kRtfFamily = "monospace";
// Upper bound for --idle-stop, in seconds; the check below rejects anything above it and names it
// in the error message.
constexpr int kMaxIdleSeconds = 86400;

// Frames as the reading hands them on: the batches arrive one at a time, in order (the hand-offs take
// turns), on the hand-off threads.
struct Collector {
    // Guards frames, module and done: take runs on the hand-off threads, while runRead waits on
    // this mutex and reads these fields.
    std::mutex mutex;
    // Signalled once, when the batch carrying an end code arrives, so that runRead's wait wakes
    // before its 50 ms timeout.
    std::condition_variable ended;
    // Every frame of the reading in arrival order; runRead copies it only after the operation
    // queue has finished.
    QByteArray frames;
    // The end code of the reading's last batch: negative for a device error, otherwise the
    // tarvelnotif bits that endReason and the record decode; it stays 0 until the end.
    qint64 module = 0;
    bool done = false;

    // Keeps only the first n bytes of each batch's data, with a negative n taken as 0. For
    // example, n = 3 with a 16-byte buffer appends 3 frames. A non-zero module marks the last
    // batch, whose frames are still appended before done is set.
    void take(const tvcore::Notification& note) {
        const qint64 m = note.userInfo.value(tarvelnotif::module).toLongLong();
        const qint64 n = note.userInfo.value(tarvelnotif::nbre).toLongLong();
        const QByteArray d = note.userInfo.value(tarvelnotif::donet).toByteArray().left(qMax<qint64>(0, n));
        std::lock_guard<std::mutex> lock(mutex);
        if (done) return; // nothing belongs to a reading after its last batch
        frames += d;
        // The end code travels with the frames of the last batch, so those frames are kept and
        // then the reading is closed.
        if (m != 0) {
            module = m;
            done = true;
            ended.notify_all();
        }
    }
};

// Installed below with sigaction for SIGINT, SIGTERM and SIGHUP alike.
extern "C" void onInterrupt(int) {
    // A stop request, as the Stop button makes it; the frames read so far are still written. The handler
    // is reset by the first signal, so a second Ctrl-C ends the program at once.
    stop.store(true);
}

// Joins the name of each end bit that is set. For example, Blank together with StopCode gives
// "blank leader, stop code". A negative module stands for a device error, whatever its bits.
QString endReason(qint64 module) {
    if (module < 0) return QStringLiteral("a device error");
    QStringList why;
    if (module & tarvelnotif::AllPunched) why << QStringLiteral("all-punched leader");
    if (module & tarvelnotif::Blank) why << QStringLiteral("blank leader");
    if (module & tarvelnotif::StopCode) why << QStringLiteral("stop code");
    if (module & tarvelnotif::StopRequest) why << QStringLiteral("stop request");
    return why.join(QStringLiteral(", "));
}

// Maps a tarvel error code to a sentence. It is used both when tarvel_open fails and after a
// reading that ended on a device error; codes it does not list are reported by number.
QString deviceError(int code) {
    switch (code) {
    case TARVEL_ERROR_NOT_FOUND:
        return QStringLiteral("no tape reader found on the USB bus");
    case TARVEL_ERROR_LIBUSB:
        return QStringLiteral("the USB exchange with the tape reader failed");
    case TARVEL_ERROR_MEMORY:
        return QStringLiteral("not enough memory to open the tape reader");
    case TARVEL_ERROR_IO:
        return QStringLiteral("a reply of the tape reader was cut short");
    default:
        return QStringLiteral("the tape reader could not be used (error %1)").arg(code);
    }
}

// What the operator is told after a device error: where the reading stopped, what may be missing, what to
// do about it.
QString deviceErrorAdvice(const QString& what, qint64 frames) {
    // Frames are counted from 1 in the advice. After 1200 frames it says the reading stopped at
    // frame 1201, the first frame that may be missing.
    return QStringLiteral(
               "%1 after %2 frames (the frames read were written): the reading stopped at frame %3, "
               "and frames after it may be missing: read the tape again from before that point, or "
               "read the whole tape again and compare or merge the reads")
        .arg(what)
        .arg(frames)
        .arg(frames + 1);
}

// Accepts any whole number from 0 up. Text such as "-5" or "12x" prints an error and leaves *value
// unchanged. A value of 0 passes the same length as leaving the option out.
bool parseCount(const QString& text, const QString& option, qint64* value) {
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < 0) {
        printError(QString(),
                   QStringLiteral("--%1 takes a whole number of frames, not '%2'").arg(option, text));
        return false;
    }
    *value = v;
    return true;
}

// Supplies the units for the shared progress line, so the read command only passes numbers.
void progressLine(qint64 frames, double rate, double seconds, bool last) {
    tvcli::progressLine(frames, "frames", rate, "frames/s", seconds, last);
}

// Validates every option before touching the reader, then opens the device. It installs the frame
// observer and the signal handlers before queueing the reading, polls until the last batch
// arrives, and closes the device. Only then does it render the frames in the chosen form, fill the
// provenance record, write both, and report on standard error. It returns the exit status of the
// write unless a device error ended the reading.
int runRead(const QStringList& args) {
    // The command's own options, followed by the shared label-note options that labelNotesOf reads
    // below.
    Options p(
        QList<tvcli::OptionDef>{
            {QStringLiteral("simulate"), 0, QStringLiteral("FILE"),
             QStringLiteral(
                 "use the simulated reader loaded with FILE (a raw capture .srt, or any other file read "
                 "as one frame per byte)"),
             QStringLiteral("the real reader")},
            {QStringLiteral("sim-rate"), 0, QStringLiteral("N"),
             QStringLiteral(
                 "pace of the simulated reader in frames per second (1 to 10000000), 0 for as fast "
                 "as possible"),
             QStringLiteral("0")},
            {QStringLiteral("sim-faults"), 0, QStringLiteral("LIST"), simFaultsHelp(),
             QStringLiteral("none")},
            {QStringLiteral("char"), 0, QString(),
             QStringLiteral("character reading: one frame per exchange, stop codes honoured"),
             QStringLiteral("binary reading, 16 frames per exchange")},
            {QStringLiteral("test"), 0, QString(),
             QStringLiteral("test reading: all 8 channels, no leaders, no stop codes"),
             QStringLiteral("off")},
            {QStringLiteral("stop"), 0, QStringLiteral("LIST"),
             QStringLiteral(
                 "stop-code classes for character reading, comma-separated among CR, LF, ETX, EOT, ETB, "
                 "EM, FS, GS, RS, US, or 'none'"),
             QStringLiteral("LF")},
            {QStringLiteral("blank-leader"), 0, QStringLiteral("N"),
             QStringLiteral("end on a leader of N blank frames"), QStringLiteral("off")},
            {QStringLiteral("punched-leader"), 0, QStringLiteral("N"),
             QStringLiteral("end on a leader of N all-punched frames"), QStringLiteral("off")},
            {QStringLiteral("direction"), 0, QStringLiteral("0|1"),
             QStringLiteral("direction sent to the reader"), QStringLiteral("1")},
            {QStringLiteral("idle-stop"), 0, QStringLiteral("SECONDS"),
             QStringLiteral(
                 "request a stop when no frame has arrived for SECONDS (decimals allowed, at most 86400), 0 "
                 "for never"),
             QStringLiteral("2")},
            {QStringLiteral("table"), 0, QStringLiteral("FILE"),
             QStringLiteral("code table (a file, or a shipped table by name): supplies the mask and the stop "
                            "sequences"),
             QStringLiteral("the built-in ASCII7b")},
            {QStringLiteral("to"), 0, QStringLiteral("FORM"),
             QStringLiteral("output form: utf8, text (UTF-16), rtf, bin (the table's binary: masked "
                            "frames, bit order of the table, two zero bytes added), srt, hex, or raw (the "
                            "frames exactly as read, one byte each, nothing masked, added or dropped)"),
             QStringLiteral("srt, or the form of the -o file's extension")},
            forceOption(),
            {QStringLiteral("output"), 'o', QStringLiteral("FILE"),
             QStringLiteral("output file, replaced atomically"), QStringLiteral("standard output")},
            {QStringLiteral("seven-bit"), 0, QString(), QStringLiteral("srt: write each frame AND 0x7F"),
             QStringLiteral("off")},
            {QStringLiteral("comma"), 0, QString(), QStringLiteral("srt: a comma before each line end"),
             QStringLiteral("off")},
            {QStringLiteral("no-provenance"), 0, QString(),
             QStringLiteral("write no FILE.json record of the reading beside the -o FILE"),
             QStringLiteral("the record is written")},
        } +
        tvcli::labelNoteOptions());
    // When parseCommand returns false, the command ends with whatever parseCommand left here.
    int status = ExitOk;
    if (!tvcli::parseCommand(
            p, kProgram, QStringLiteral("read"), args, QStringLiteral("read [OPTIONS]"),
            QStringLiteral("Reads a tape from the reader (or the simulated reader) and writes "
                           "the capture.\nCtrl-C stops the reading; the frames read so far are "
                           "still written."),
            &status))
        return status;
    // The label notes given are used twice: as header lines of an srt capture and in the
    // provenance record.
    tvcli::LabelNotes given;
    if (!tvcli::labelNotesOf(p, kProgram, &given)) return ExitUsage;
    // The value of an option, or its default when it was not given.
    auto valueOr = [&p](const QString& name, const char* fallback) {
        return p.isSet(name) ? p.value(name) : QString::fromLatin1(fallback);
    };
    const QString simulate = QStringLiteral("simulate");
    const QString simRate = QStringLiteral("sim-rate");
    const QString charMode = QStringLiteral("char");
    const QString test = QStringLiteral("test");
    const QString stopList = QStringLiteral("stop");
    const QString blank = QStringLiteral("blank-leader");
    const QString punched = QStringLiteral("punched-leader");
    const QString table = QStringLiteral("table");
    const QString output = QStringLiteral("output");
    const QString sevenBit = QStringLiteral("seven-bit");
    const QString comma = QStringLiteral("comma");
    // The capture always comes from the reader, so any positional argument is a usage error.
    if (!p.positional().isEmpty()) {
        printError(
            QString(),
            QStringLiteral("read takes no file argument (the capture goes to -o FILE or standard output)"));
        return ExitUsage;
    }
    QString form;
    // Fails on an unknown --to or on an -o extension it cannot map.
    if (!chooseForm(p, QStringLiteral("srt"), &form)) return ExitUsage;
    const bool testReading = p.isSet(test);
    // --test forces a binary reading with mask 0xFF and no leaders, so every option that would
    // change those is refused rather than ignored. --direction and --table remain allowed.
    if (testReading && (p.isSet(charMode) || p.isSet(stopList) || p.isSet(blank) || p.isSet(punched))) {
        printError(QString(),
                   QStringLiteral("--test reads without leaders and stop codes, in binary: it takes none of "
                                  "--char, --stop, --blank-leader, --punched-leader"));
        return ExitUsage;
    }
    qint64 blankLen = 0;
    qint64 punchedLen = 0;
    if (p.isSet(blank) && !parseCount(p.value(blank), QStringLiteral("blank-leader"), &blankLen))
        return ExitUsage;
    if (p.isSet(punched) && !parseCount(p.value(punched), QStringLiteral("punched-leader"), &punchedLen))
        return ExitUsage;
    // Only the exact strings "0" and "1" pass; dir.toInt() then gives the direction sent to the
    // reader.
    const QString dir = valueOr(QStringLiteral("direction"), "1");
    if (dir != QLatin1String("0") && dir != QLatin1String("1")) {
        printError(QString(), QStringLiteral("--direction takes 0 or 1, not '%1'").arg(dir));
        return ExitUsage;
    }
    bool ok = false;
    // Decimals are allowed: "1.5" becomes a 1500 ms threshold in the polling loop.
    const QString idle = valueOr(QStringLiteral("idle-stop"), "2");
    const double idleSeconds = idle.toDouble(&ok);
    // A day is longer than any pause of a reader that still works; beyond it (inf, 1e300) the
    // milliseconds overflow and the reading would end at once, or (nan) never.
    if (!ok || !std::isfinite(idleSeconds) || idleSeconds < 0 || idleSeconds > kMaxIdleSeconds) {
        printError(QString(), QStringLiteral("--idle-stop takes a number of seconds from 0 (never) to %1, "
                                             "not '%2'")
                                  .arg(kMaxIdleSeconds)
                                  .arg(idle));
        return ExitUsage;
    }
    // The file is empty when --simulate is not given; the record later treats an empty file as the
    // real reader.
    const simreader::Request simulation{p.value(simulate), p.valueIfSet(simRate),
                                        p.valueIfSet(QStringLiteral("sim-faults"))};
    if (const simreader::Result checked = simreader::checkRequest(simulation, simreader::Medium::Tape);
        checked.status != simreader::Status::Ok) {
        printError(QString(), checked.message);
        return ExitUsage;
    }
    // Refuses an -o target that is the simulated capture itself, since the atomic replace would
    // destroy the input before anything could be compared.
    if (tvcli::sameFile(simulation.file, p.value(output))) {
        printError(p.value(output),
                   QStringLiteral("the output would replace the input it is made from; choose another name"));
        return ExitUsage;
    }
    // Each named class sets the bit at its index in tape::stopKeyNames(). Names are matched
    // without regard to case or surrounding spaces, a repeated name sets the same bit again, and
    // "none" leaves every bit clear.
    quint32 flags = 0;
    const QString stopValue = valueOr(stopList, "LF").trimmed();
    if (stopValue.compare(QLatin1String("none"), Qt::CaseInsensitive) != 0) {
        const auto& names = tape::stopKeyNames();
        for (const QString& item : stopValue.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            int found = -1;
            for (int k = 0; k < tape::StopCount; ++k)
                if (item.trimmed().compare(QLatin1String(names[size_t(k)]), Qt::CaseInsensitive) == 0)
                    found = k;
            if (found < 0) {
                printError(QString(),
                           QStringLiteral("--stop: unknown class '%1' (among CR, LF, ETX, EOT, ETB, EM, FS, "
                                          "GS, RS, US, or none)")
                               .arg(item.trimmed()));
                return ExitUsage;
            }
            flags |= 1u << found;
        }
    }

    // The core writes its text into this sink; the hex form is taken from sink.text() after
    // relire.
    tape::RecordingSink sink;
    tape::ConsoleCore core(&sink);
    // A table that cannot be loaded is an input failure, not a usage error.
    if (!loadTable(core, p.value(table))) return ExitInput;

    // The board's identifiers, as the desktop program takes them.
    vendrID = tarvel_parse_identifier(
        tvcore::tr_key(QStringLiteral("vendeur"), QStringLiteral("device")).toLatin1().constData());
    lectrID = tarvel_parse_identifier(
        tvcore::tr_key(QStringLiteral("lectRub"), QStringLiteral("device")).toLatin1().constData());
    // Called even without --simulate, with that request's empty file; a failure is a usage error
    // or an input error according to its status.
    const simreader::Result plugged = simreader::plugTape(simulation, 0);
    if (plugged.status != simreader::Status::Ok) {
        printError(plugged.file, plugged.message);
        return plugged.status == simreader::Status::Usage ? ExitUsage : ExitInput;
    }

    // Everything that can be refused has been checked by now; from here on the device is
    // initialised and opened.
    tarvel_initialize();
    tarvel_handle_t* h = nullptr;
    const tarvel_error_t opened = tarvel_open(&h);
    // Nothing else has been set up yet, so a failed open returns without further cleanup.
    if (opened != TARVEL_ERROR_SUCCESS) {
        printError(QString(), deviceError(opened));
        return ExitDevice;
    }
    // The open handle is shared through an atomic; the exchange after the reading takes it back,
    // so this code closes it only once.
    handle.store(h);
    // Cleared just before the reading starts, so that a stop request left from before cannot end
    // it at once.
    stop.store(false);

    // The table's stop list goes to the reading whole.
    static_assert(tarvelqe1::kStopCodes == tape::kStopCodeCount);
    // Left all zero for binary and test readings; only a character reading fills it from the table
    // with the chosen stop classes.
    tape::StopList arret{};
    // A test reading is always binary, even though --char is refused with it anyway.
    const bool binary = testReading || !p.isSet(charMode);
    if (!binary) core.carArret(flags, arret);

    // The observer is added before the reading is queued, so the first batch cannot be missed. It
    // is removed only after the queue has finished; the lambda holds collector by reference, so
    // that removal has to happen while collector is still alive.
    Collector collector;
    const int observer = tvcore::NotificationCenter::defaultCenter().addObserver(
        tarvelnotif::name, [&collector](const tvcore::Notification& note) { collector.take(note); });

    // Zeroed first, so that fields other than the handler, the flags and the mask start cleared.
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    // SIGTERM (a service manager, kill) and SIGHUP (the terminal closed) ask for a stop as Ctrl-C does:
    // a reading of millions of frames is not lost because its terminal went away.
    for (const int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &action, nullptr);
    // Ctrl-C stays a stop request for the rest of the command, never put back: one that comes as the
    // reading ends must not end the program before the frames read and their record are written, nor
    // turn its exit status into a death by signal afterwards. The first one resets the handler, so that a
    // second still ends the program at once.

    tvcore::OperationQueue queue;
    queue.setMaxConcurrentOperationCount(4);
    // A test reading passes leader lengths of 0 and mask 0xFF, all eight channels, instead of the
    // table's mask.
    std::shared_ptr<tarvelqe1> reading = tarvelqe1::initialise(
        arret.data(), testReading ? 0 : punchedLen, testReading ? 0 : blankLen, dir.toInt(), binary,
        testReading ? 0xFF : core.masque(), &tarvelqe2::initialise, &queue);
    queue.addOperation(reading);

    // Progress lines appear only when standard error is a terminal, so logs and pipes get only the
    // final report.
    const bool showProgress = isatty(STDERR_FILENO) != 0;
    QElapsedTimer clock;
    clock.start();
    qint64 lastCount = 0;
    qint64 lastArrival = 0;
    // Starting at -1000 makes the first pass, at about 50 ms, already 200 ms past it, so a
    // progress line shows at once.
    qint64 lastShown = -1000;
    // The rate is measured over windows of at least a second. For example, 48000 frames at 1010 ms
    // give about 47525 frames/s; until the first window closes the rate shown is 0.
    qint64 rateMark = 0;
    qint64 rateFrames = 0;
    double shownRate = 0;
    bool idleStopped = false;
    // Wakes every 50 ms, or as soon as the last batch sets done; the idle check and the progress
    // line run only while the reading lasts.
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(collector.mutex);
            // The predicate guards against missed or spurious wake-ups; the lock is released
            // before the frame count is polled.
            collector.ended.wait_for(lock, std::chrono::milliseconds(50), [&] { return collector.done; });
            if (collector.done) break;
        }
        const qint64 now = clock.elapsed();
        const qint64 received = reading->framesReceived();
        // Idle time counts from the last change in the frame count, and from the start when no
        // frame ever comes.
        if (received != lastCount) {
            lastCount = received;
            lastArrival = now;
        }
        // With --idle-stop 2 the threshold is 2000 ms. The stop is requested once; the loop then
        // keeps waiting for the reading's last batch rather than breaking here.
        if (idleSeconds > 0 && !idleStopped && now - lastArrival >= qint64(idleSeconds * 1000.0)) {
            idleStopped = true;
            stop.store(true);
        }
        if (showProgress && now - lastShown >= 200) {
            if (now - rateMark >= 1000) {
                shownRate = double(received - rateFrames) * 1000.0 / double(now - rateMark);
                rateMark = now;
                rateFrames = received;
            }
            lastShown = now;
            progressLine(received, shownRate, now / 1000.0, false);
        }
    }
    // Every hand-off has run once the queue is finished, so no batch can reach the collector after
    // the observer is removed.
    queue.waitUntilAllOperationsAreFinished();
    tvcore::NotificationCenter::defaultCenter().removeObserver(observer);
    if (tarvel_handle_t* last = handle.exchange(nullptr)) tarvel_close(last);

    // Read without the mutex, since the reading and its hand-offs have finished.
    const QByteArray frames = collector.frames;
    const qint64 module = collector.module;
    if (showProgress) {
        const double seconds = clock.elapsed() / 1000.0;
        // The final line gives the average over the whole reading, not the last one-second window.
        progressLine(frames.size(), seconds > 0 ? frames.size() / seconds : 0, seconds, true);
    }
    // Why the reading ended is said whether or not a person watches: a script's log needs it as much.
    const QString why = idleStopped && module == tarvelnotif::StopRequest
                            ? QStringLiteral("the tape's end (no frame came for %1 s)").arg(idleSeconds)
                            : endReason(module);
    // One read can prove itself: the verdict of the format the tape holds, when there is one.
    const tape::FormatReport format = tape::checkFormat(frames, QStringLiteral("auto"));

    // Set before relire, because the hex form is the text that relire writes into the sink.
    core.setHexa(form == QLatin1String("hex"));
    // With no frames the core reads nothing back, and each form gives whatever the empty core
    // makes.
    if (!frames.isEmpty()) core.relire(frames, false);
    QByteArray out;
    if (form == QLatin1String("hex"))
        out = sink.text().toUtf8();
    else if (form == QLatin1String("utf8"))
        out = tape::plainText(core.nextCharForFile(core.brut())).toUtf8();
    else if (form == QLatin1String("text"))
        out = core.faitText();
    else if (form == QLatin1String("rtf"))
        out = core.faitRTF({QString::fromLatin1(kRtfFamily), 13.0});
    else if (form == QLatin1String("bin"))
        out = core.faitBin();
    else if (form == QLatin1String("raw"))
        out = core.faitRaw();
    else
        out = core.faitHexa({p.isSet(sevenBit), p.isSet(comma)});
    // Only srt carries the label notes as lines inside the capture; the other forms get them in
    // the record alone.
    if (form == QLatin1String("srt")) out.prepend(tvcli::noteLines(given));
    const QList<tvcore::Provenance::Fault> faults = reading->faults();
    tvcore::Provenance record;
    // With --no-provenance the record stays empty and keepReading receives a null record.
    const bool recorded = !p.isSet(QStringLiteral("no-provenance"));
    if (recorded) {
        record.program = QString::fromLatin1(kProgram);
        record.version = QStringLiteral(TV_VERSION);
        record.medium = QStringLiteral("tape");
        record.vendor = quint16(vendrID);
        record.product = quint16(lectrID);
        record.simulated = !simulation.file.isEmpty();
        record.simulatedFile = simulation.file;
        record.tableFile = core.defoCode();
        record.tableName = core.nameCode();
        // Only the settings that applied: a binary reading has no stop codes, a test reading no leaders.
        QJsonObject settings{{QStringLiteral("mode"), testReading ? QStringLiteral("test")
                                                      : binary    ? QStringLiteral("binary")
                                                                  : QStringLiteral("character")},
                             {QStringLiteral("direction"), dir.toInt()},
                             {QStringLiteral("idle stop"), idleSeconds},
                             {QStringLiteral("reading"), QStringLiteral("continuous")},
                             {QStringLiteral("form"), form}};
        // Stop codes are recorded only for a character reading, and leader lengths only when this
        // is not a test reading.
        if (!binary) settings.insert(QStringLiteral("stop codes"), stopValue);
        if (!testReading) {
            settings.insert(QStringLiteral("blank leader"), blankLen);
            settings.insert(QStringLiteral("punched leader"), punchedLen);
        }
        record.settings = settings;
        record.count = frames.size();
        record.verified = tape::verifiedRecord(format);
        // Checked in order: device error, then idle, then either leader, then stop code. For
        // example, Blank together with StopRequest is recorded as "leader", and a module with no
        // known bit falls through to "stop request".
        if (module < 0)
            record.end = QStringLiteral("device error");
        else if (idleStopped && module == tarvelnotif::StopRequest)
            record.end = QStringLiteral("idle");
        else if (module & (tarvelnotif::AllPunched | tarvelnotif::Blank))
            record.end = QStringLiteral("leader");
        else if (module & tarvelnotif::StopCode)
            record.end = QStringLiteral("stop code");
        else
            record.end = QStringLiteral("stop request");
        record.faults = faults;
        // A single read numbered 1, covering every frame with the same end as the record.
        record.readings = {{1, frames.size(), record.end}};
        tvcli::addToRecord(given, &record);
    }
    // The capture first, the words after: standard error may be a pipe whose reader is gone.
    const int written =
        tvcli::keepReading(kProgram, "tarvel", p.value(output), out, recorded ? &record : nullptr,
                           QStringLiteral("%1 frames").arg(frames.size()), form);
    // Printed whether or not a terminal watches, and after the capture has been written.
    std::fprintf(stderr, "%s: %lld frames read; the reading ended on %s\n", kProgram,
                 static_cast<long long>(frames.size()), why.toUtf8().constData());
    // A verdict line appears only when checkFormat recognised a format, that is when the key is
    // non-empty.
    if (!format.key.isEmpty())
        std::fprintf(stderr, "%s: %s\n", kProgram, tape::verdictLine(format).toUtf8().constData());
    if (const QString report = simreader::faultReport(); !report.isEmpty()) printError(QString(), report);

    // Only recovered faults are counted; the wording changes when a device error also ended the
    // reading.
    qint64 recoveredFaults = 0;
    for (const tvcore::Provenance::Fault& f : faults)
        if (f.recovered) ++recoveredFaults;
    if (recoveredFaults > 0)
        printError(QString(),
                   module < 0 ? QStringLiteral("%1 other exchange(s) failed and were retried without loss")
                                    .arg(recoveredFaults)
                              : QStringLiteral("%1 exchange(s) failed and were retried; nothing lost")
                                    .arg(recoveredFaults));
    // A device error exits with ExitDevice unless writing the capture failed, whose status is
    // returned instead; the advice names the frame after the last one written.
    if (module < 0) {
        printError(QString(), deviceErrorAdvice(deviceError(beurk.load()), frames.size()));
        return written != ExitOk ? written : ExitDevice;
    }
    // An empty reading is only reported: the exit status is still that of the write.
    if (frames.isEmpty()) printError(QString(), QStringLiteral("no frame was read"));
    return written;
}

} // namespace

// Registered in the command list of main, which dispatches "read" to runRead.
const tvcli::CliCommand readCommand{
    "read", "read a tape from the reader (or the simulated reader) and write the capture", &runRead};

} // namespace tapecli
