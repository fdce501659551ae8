#pragma once
// The building blocks of the refresh threads: a manual-reset event, a lockable component, and a
// worker thread that can be told to stop and whose waits end as soon as it is.
#include "common/BREvent.h"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

namespace brontle {

// A component that owns one lock and offers it to its callers.
class TThreadClass {
public:
    TThreadClass() = default;
    TThreadClass(const TThreadClass&) = delete;
    TThreadClass& operator=(const TThreadClass&) = delete;

    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }
    // For std::lock_guard and its kin.
    std::mutex& Mutex() { return mutex_; }

private:
    std::mutex mutex_;
};

// A thread that runs Execute() once, from Start() on. Terminate() asks it to stop: it sets the
// flag Execute() looks at and ends every SleepOrStop() at once. The destructor asks it to stop
// and waits for it; a subclass whose Execute() uses its own members calls Finish() in its own
// destructor first.
class TBRThread {
public:
    explicit TBRThread(std::string name);
    virtual ~TBRThread();
    TBRThread(const TBRThread&) = delete;
    TBRThread& operator=(const TBRThread&) = delete;

    // Starts the thread (created suspended, as it were); only the first call counts.
    void Start();
    // Asks the thread to stop; callable from any thread, any number of times.
    void Terminate();
    bool Terminated() const { return terminated_.load(); }
    // True once Execute() has returned (or the thread was never started).
    bool Finished() const { return finished_.IsSet(); }
    // Waits until Execute() has returned; true when it has within the time.
    bool WaitFinished(std::chrono::milliseconds timeout) const { return finished_.Wait(timeout); }
    // Terminates, waits for the thread and joins it.
    void Finish();

    const std::string& Name() const { return name_; }

    // Waits up to the time on the calling thread (which must be this one); true when the thread
    // has been told to stop, at once or during the wait.
    bool SleepOrStop(std::chrono::milliseconds time) const;

protected:
    virtual void Execute() = 0;
    // Called by Terminate() after the flag is set, on the thread that terminates: wakes whatever
    // Execute() waits on besides SleepOrStop.
    virtual void OnTerminate() {}

private:
    void Run();

    std::string name_;
    std::thread thread_;
    std::atomic<bool> started_{false};
    std::atomic<bool> terminated_{false};
    Event stop_;
    Event finished_;
};

} // namespace brontle
