#include "wait.h"

#include "main_thread.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace testsupport {

bool waitUntil(const std::function<bool()>& cond, int limitMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        if (cond()) return true;
        if (clock.elapsed() > limitMs) return false;
        // Taken before the work is served, so that a hand-off posted meanwhile ends the pause below.
        const unsigned long long generation = tvcore::mainThreadWakeGeneration();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        tvcore::serveMainThreadHandoffs();
        // Nothing more to serve for now: the processor goes to the threads under test for a moment rather
        // than to this loop.
        if (!cond()) tvcore::waitForMainThreadWake(generation, 1);
    }
}

struct Deadline::Watch {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    std::thread thread;
};

Deadline::Deadline(std::chrono::milliseconds limit, std::string what) : m_watch(std::make_unique<Watch>()) {
    Watch* w = m_watch.get();
    w->thread = std::thread([w, limit, what = std::move(what)] {
        std::unique_lock lock(w->mutex);
        if (w->ended.wait_for(lock, limit, [w] { return w->done; })) return;
        std::fprintf(stderr, "%s did not return within %lld ms\n", what.c_str(),
                     static_cast<long long>(limit.count()));
        std::fflush(stderr);
        std::abort();
    });
}

Deadline::~Deadline() {
    {
        std::lock_guard lock(m_watch->mutex);
        m_watch->done = true;
    }
    m_watch->ended.notify_all();
    m_watch->thread.join();
}

} // namespace testsupport
