#include "main_thread.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace tvcore {

namespace {

// Taken during static initialisation, which runs on the process's main thread; used only when there is
// no application object to ask.
const std::thread::id g_initialThread = std::this_thread::get_id();

struct Request {
    std::function<void()> fn;
    bool waited = false;   // a poster blocks on it
    bool finished = false; // ran, or was abandoned at shutdown
    bool ran = false;
};

struct State {
    std::mutex mutex;
    std::condition_variable done; // posters wait here
    std::condition_variable wake; // the main thread waits here (waitForMainThreadWake)
    std::deque<std::shared_ptr<Request>> pending;
    bool eventPosted = false;
    bool shutdown = false;
    unsigned long long generation = 0;
};

State& state() {
    static State s;
    return s;
}

// The main thread's event loop is woken through an eventfd watched by a socket notifier, not by
// posting a Qt event: a worker then touches no Qt object at all, only our mutex-guarded queue and a
// file descriptor, which keeps the hand-off free of races that a thread checker could report.
int g_wakeFd = -1;                    // guarded by State::mutex
QPointer<QSocketNotifier> g_notifier; // main thread only
std::atomic<std::thread::id> g_mainThread{g_initialThread};

void onWakeFd() {
    quint64 count = 0;
    int fd;
    {
        std::lock_guard lock(state().mutex);
        fd = g_wakeFd;
    }
    if (fd >= 0) [[maybe_unused]]
        auto r = ::read(fd, &count, sizeof count);
    serveMainThreadHandoffs();
}

// Runs on the main thread when the application object is made (and at once if it exists already).
void installWaker() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    g_mainThread = std::this_thread::get_id();
    int fd;
    {
        std::lock_guard lock(state().mutex);
        if (g_wakeFd < 0) g_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        fd = g_wakeFd;
        state().eventPosted = false;
    }
    if (fd < 0 || g_notifier) return;
    g_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, app);
    QObject::connect(g_notifier.data(), &QSocketNotifier::activated, app, [] { onWakeFd(); });
}

// Called with the lock held: asks the main thread's event loop to drain the queue, once per batch.
void requestServiceLocked(State& s) {
    ++s.generation;
    s.wake.notify_all();
    if (s.eventPosted || g_wakeFd < 0) return;
    s.eventPosted = true;
    const quint64 one = 1;
    [[maybe_unused]] auto r = ::write(g_wakeFd, &one, sizeof one);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installWaker)

bool isMainThread() {
    return std::this_thread::get_id() == g_mainThread.load();
}

bool performOnMainThreadAndWait(std::function<void()> fn) {
    State& s = state();
    if (isMainThread()) {
        {
            std::lock_guard lock(s.mutex);
            if (s.shutdown) return false;
        }
        fn();
        return true;
    }
    auto req = std::make_shared<Request>();
    req->fn = std::move(fn);
    req->waited = true;
    std::unique_lock lock(s.mutex);
    if (s.shutdown) return false;
    s.pending.push_back(req);
    requestServiceLocked(s);
    s.done.wait(lock, [&] { return req->finished; });
    return req->ran;
}

void performOnMainThread(std::function<void()> fn) {
    State& s = state();
    auto req = std::make_shared<Request>();
    req->fn = std::move(fn);
    std::lock_guard lock(s.mutex);
    s.pending.push_back(req);
    requestServiceLocked(s);
}

void serveMainThreadHandoffs() {
    if (!isMainThread()) return;
    State& s = state();
    std::deque<std::shared_ptr<Request>> batch;
    {
        std::lock_guard lock(s.mutex);
        s.eventPosted = false;
        batch.swap(s.pending);
    }
    for (auto& req : batch) {
        // A throwing hand-off must still release its poster, or a reading would hang for ever.
        try {
            req->fn();
        } catch (const std::exception& e) {
            qWarning("Main-thread hand-off failed: %s", e.what());
        } catch (...) {
            qWarning("Main-thread hand-off failed with an unknown exception");
        }
        std::lock_guard lock(s.mutex);
        req->ran = true;
        req->finished = true;
        req->fn = nullptr;
        s.done.notify_all();
    }
}

void shutdownMainThreadHandoffs() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.shutdown = true;
    std::deque<std::shared_ptr<Request>> keep;
    for (auto& req : s.pending) {
        if (req->waited)
            req->finished = true; // released without running
        else
            keep.push_back(req);
    }
    s.pending.swap(keep);
    s.done.notify_all();
    ++s.generation;
    s.wake.notify_all();
}

void resumeMainThreadHandoffs() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.shutdown = false;
}

unsigned long long mainThreadWakeGeneration() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.generation;
}

void waitForMainThreadWake(unsigned long long generation, int maxMilliseconds) {
    State& s = state();
    std::unique_lock lock(s.mutex);
    s.wake.wait_for(lock, std::chrono::milliseconds(maxMilliseconds),
                    [&] { return s.generation != generation || !s.pending.empty(); });
}

void wakeMainThread() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    ++s.generation;
    s.wake.notify_all();
}

} // namespace tvcore
