#pragma once
// Hand-off of work to the main (GUI) thread, with the poster waiting until it has run.
#include <functional>

namespace tvcore {

bool isMainThread();

// Runs fn on the main thread and returns once it has run. On the main thread itself fn runs at once.
// Answers false, without running fn, once shutdownMainThreadHandoffs() has been called (the application
// is ending and nobody will serve the request): a worker can then finish instead of waiting forever.
bool performOnMainThreadAndWait(std::function<void()> fn);

// Runs fn on the main thread later; returns at once.
void performOnMainThread(std::function<void()> fn);

// Main thread only: runs the hand-offs that are waiting now. Used by code that must block the main
// thread while workers may still need it.
void serveMainThreadHandoffs();

// Releases every poster that waits and makes later performOnMainThreadAndWait calls answer false.
// resumeMainThreadHandoffs() undoes it (tests).
void shutdownMainThreadHandoffs();
void resumeMainThreadHandoffs();

// For code that blocks the main thread until something else happens (the operation queue's wait):
// take the generation, check your own condition, then wait; the wait ends early when a hand-off arrives
// or when anyone calls wakeMainThread() after the generation was taken, so no wake-up is lost.
unsigned long long mainThreadWakeGeneration();
void waitForMainThreadWake(unsigned long long generation, int maxMilliseconds);
void wakeMainThread();

} // namespace tvcore
