#pragma once
// What the reading and window benchmarks share: the simulated tapes and decks they read, the program set-up
// of their main(), a session of their own (settings in a folder of the benchmark's, the recording dialog
// host, a clean simulated bus), and the loop and timer of the benchmarks that time a shown window.
#include "uihost.h"
#include "usbsim.h"

#include <QByteArray>
#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>

namespace benchsupport {

// The simulated tape board's identity.
inline constexpr quint16 kTapeVendor = 0x2a2a;
inline constexpr quint16 kTapeProduct = 0xf00d;

// Text in 64-character lines, then the blank leader of 20 frames that ends the reading.
QByteArray tapeOf(int frames);

// Every column one punch (12, 11, 0 to 9 in turn): characters of any keypunch table.
QList<usbsim::Card> deckOf(int n);

// The benchmark program's main(): headless unless QT_QPA_PLATFORM says otherwise, a runtime folder and
// settings of its own (never the user's), the named program's resources, and, when language is given, its
// texts in that language; then the benchmarks asked for on the command line.
int runBenchmarks(int argc, char** argv, const QString& program, const QString& stringsTable,
                  const QString& language = QString());

// One benchmark's own settings (fresh and empty, in dir), the recording dialog host, the simulated bus
// reset. The program-wide settings of runBenchmarks() come back when it ends.
class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    QTemporaryDir dir;
    tvgui::RecordingUiHost host;
};

// Runs the program's event loop until done() holds (checked every few milliseconds), as exec() would.
template <typename Done> void runUntil(Done done) {
    QEventLoop loop;
    QTimer check;
    check.setInterval(2);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    check.start();
    loop.exec();
}

// The iteration's time is work()'s alone (for benchmarks registered with UseManualTime).
template <typename Work> void timeIteration(benchmark::State& state, Work work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
}

} // namespace benchsupport
