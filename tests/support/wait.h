#pragma once
// Waits for a condition, never for a time: how long a reading, a hand-off or a child process takes depends
// on the build (a sanitizer build runs several times slower) and on the machine's load. The limits are
// there only so that a condition that never comes fails its test instead of hanging it.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace testsupport {

// Keeps the main thread's event loop and its hand-offs from the workers going until cond holds; false
// when limitMs passes first. Main thread only.
bool waitUntil(const std::function<bool()>& cond, int limitMs = 20000);

// Ends the test program, with what did not return, when the scope it guards lasts longer than its limit:
// a call that must return (a destructor waiting for its threads) and deadlocks then fails at once and by
// name, instead of hanging the whole binary until the test runner's own time-out.
class Deadline {
public:
    Deadline(std::chrono::milliseconds limit, std::string what);
    ~Deadline();
    Deadline(const Deadline&) = delete;
    Deadline& operator=(const Deadline&) = delete;

private:
    struct Watch;
    std::unique_ptr<Watch> m_watch;
};

} // namespace testsupport
