#pragma once
// The program's one manual-reset event, shared by the refresh threads and the window's jobs.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace brontle {

// An event with manual-reset semantics: once Set, every wait returns at once until Reset.
class Event {
public:
    explicit Event(bool signalled = false) : signalled_(signalled) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Waits until the event is set or the time is up; true when it is set.
    bool Wait(std::chrono::milliseconds timeout) const;
    void Wait() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool signalled_;
};

} // namespace brontle
