#pragma once
// The refresh threads: the scheduler queues the feeds that are due every five minutes, the
// slurper takes feed ids off the queue and starts one updater per feed, never more than the
// limit (the setting MaxConnection) at once, and each updater refreshes its feed and saves it.
//
//     TBRRefreshThreads threads(&observer);   // created suspended
//     threads.Resume();                       // when the window, tree and settings are ready
//     threads.Enqueue(feedId);                // Refresh, Refresh All, a new subscription
//     threads.Stop();                         // at shutdown: every thread ends within a second
//
// The window learns of each stage through IRefreshObserver. FeedRefreshStarted and
// FeedRefreshFinished come from worker threads, for each updater in that order; an observer that
// hands them to the UI thread and waits there must keep that thread serving its events while it
// waits in Stop() (Stop's whileWaiting does that), or the hand-over and the stop wait for each
// other. After Stop() has been asked, no more started or finished notifications are sent.
#include "retrieval/Queue.h"
#include "retrieval/ThreadClass.h"
#include "store/BRDatabase.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brontle {

// Installs the fetch, the date reading, the item saver and the rules the store's refresh needs (see
// store/BRFeedRefresh.h). The command line and the window call it at start; the refresh threads
// call it too. Only the first call does anything.
void InstallFeedRetrieval();

// What an updater hands over when its feed is done.
struct TFeedRefreshReport {
    int feedId = -1;
    int result = 2; // TBRLastUpdateResult; 2 also when the feed could not be loaded
    int newItems = 0;
    std::string errorMessage;
    // The titles of the new items the user's rules asked a keyword alert for.
    std::vector<std::string> alertTitles;
};

// The window's side of the refresh. Every method has a default that does nothing.
class IRefreshObserver {
public:
    virtual ~IRefreshObserver() = default;
    // The feed was put on the queue (node state "queued"). Called on the thread that queued it,
    // the UI thread included: never block here.
    virtual void FeedQueued(int feedId);
    // An updater is about to refresh the feed (node state "refreshing"). Called on the slurper
    // thread, which waits for it.
    virtual void FeedRefreshStarted(int feedId);
    // The updater is done; report.result 2 shows the error state, 1 means new items. Called on
    // the updater's thread.
    virtual void FeedRefreshFinished(const TFeedRefreshReport& report);
    // The scheduler's connection test at each cycle: true when the machine is offline. Called on
    // the scheduler thread.
    virtual void SetOfflineState(bool offline);
    // Whether the user works in the program's window right now: updaters then run at the
    // lowest priority, otherwise at idle priority. Called on each new updater's thread.
    virtual bool IsApplicationActive();
};

// The connection test: true when the system reports a connection.
using ConnectivityTest = std::function<bool()>;
// The default test: some network interface other than loopback is up and has an address.
bool SystemReportsConnected();

// The feeds the scheduler queues at `now`, in tree order: feeds (type 0) outside "Deleted Items"
// whose NextUpdate has passed or is empty and whose interval is not "Never". With the setting
// DefaultRefresh at "Never" (10), only feeds with an interval of their own (1 to 10).
std::vector<int> SelectDueFeeds(double now, Connection& connection = SharedConnection());

class TBRSlurperThread;

// Refreshes one feed: loads it, runs its refresh, saves it and reports the result. Made and owned
// by the slurper.
class TBRUpdaterThread : public TBRThread {
public:
    TBRUpdaterThread(int feedId, TBRSlurperThread& slurper);
    ~TBRUpdaterThread() override;

    int FeedId() const { return feedId_; }

protected:
    void Execute() override;

private:
    int feedId_;
    TBRSlurperThread& slurper_;
};

struct TSlurperSettings {
    int limit = 10;                            // concurrent updaters
    std::chrono::milliseconds idleWait{30000}; // wait when the queue is empty
    std::chrono::milliseconds slotWait{60000}; // longest wait for a free slot
    bool background = true;                    // run below normal priority
    IRefreshObserver* observer = nullptr;      // may be null
    // The pause between started updaters and after each item of a refresh, in milliseconds;
    // none: the setting PacingMilliseconds, read at each pause.
    std::optional<int> pacingMilliseconds;
    // Whether the slurper indexes the items a pass stored for search once its last updater has
    // ended (refreshes leave that for later: see TScopedDeferredSearchIndex).
    bool indexWhenIdle = true;
};

// Takes feed ids off its queue in order and starts an updater for each, at most `limit` at once.
// A feed queued twice is refreshed twice.
class TBRSlurperThread : public TBRThread {
public:
    explicit TBRSlurperThread(TSlurperSettings settings);
    ~TBRSlurperThread() override;

    // Callable from any thread: reports "queued", appends the id and wakes the slurper. The
    // report comes before a worker can take the feed, so observers never see a feed finish
    // before it was queued.
    void Enqueue(int feedId);
    // The same for feeds queued together: every one is reported before the first can be taken,
    // so observers that wait for "every queued feed finished" see the batch as one pass.
    void Enqueue(const std::vector<int>& feedIds);
    // The new limit of concurrent updaters (at least 1); takes effect at once.
    void SetLimit(int limit);
    int Limit() const { return limit_.load(); }
    // Updaters started and not yet ended.
    int Running();
    std::size_t QueuedCount();
    // The last id taken off the queue, or -1.
    int Current() const { return current_.load(); }

protected:
    void Execute() override;
    void OnTerminate() override;

private:
    friend class TBRUpdaterThread;
    void StartUpdater(int feedId);
    void UpdaterEnded();
    void ReapFinishedUpdaters();
    void StopUpdaters();
    int PacingMilliseconds() const;

    TSlurperSettings settings_;
    TQueue<int> queue_;
    TThreadClass runningLock_; // guards running_ only
    int running_ = 0;
    std::atomic<int> limit_;
    std::atomic<int> current_{-1};
    std::atomic<bool> indexDue_{false};  // the last running updater has ended
    std::atomic<bool> passEnded_{false}; // the same, for the end-of-pass listeners
    Event updaterFinished_;              // "UpdaterFinishedEvent": set whenever an updater ends
    Event feedQueued_; // "InteruptSleepingSchedulerEvent": set whenever a feed is queued
    std::mutex updatersMutex_;
    std::vector<std::unique_ptr<TBRUpdaterThread>> updaters_;
};

struct TSchedulerSettings {
    std::chrono::milliseconds cyclePause{300000}; // sleep between cycles
    ConnectivityTest connectivity;                // none: SystemReportsConnected
    bool background = true;
    IRefreshObserver* observer = nullptr;
};

// Every cycle: the connection test, handed to the observer; when online, the due feeds are
// queued on the slurper in tree order; then the cycle pause.
class TBRSchedulerThread : public TBRThread {
public:
    TBRSchedulerThread(TBRSlurperThread& slurper, TSchedulerSettings settings);
    ~TBRSchedulerThread() override;

    // Cycles completed so far (tests wait on it).
    int Cycles() const { return cycles_.load(); }

protected:
    void Execute() override;

private:
    void RunCycle();

    TBRSlurperThread& slurper_;
    TSchedulerSettings settings_;
    std::atomic<int> cycles_{0};
};

struct TRefreshThreadsSettings {
    bool withScheduler = true; // false: only what is queued is refreshed (the command line)
    bool background = true;    // threads below normal priority
    std::optional<int> limit;  // none: the setting MaxConnection
    std::chrono::milliseconds schedulerCycle{300000};
    std::chrono::milliseconds idleWait{30000};
    std::chrono::milliseconds slotWait{60000};
    ConnectivityTest connectivity; // none: SystemReportsConnected
    // The pace of the refreshes (see TSlurperSettings): the window keeps the setting; the
    // command line, with no window to keep responsive, runs unpaced unless asked.
    std::optional<int> pacingMilliseconds;
    bool indexWhenIdle = true; // see TSlurperSettings
};

// The slurper and the scheduler together, as the program runs them.
class TBRRefreshThreads {
public:
    explicit TBRRefreshThreads(IRefreshObserver* observer, TRefreshThreadsSettings settings = {});
    ~TBRRefreshThreads();
    TBRRefreshThreads(const TBRRefreshThreads&) = delete;
    TBRRefreshThreads& operator=(const TBRRefreshThreads&) = delete;

    // Starts the threads; only the first call counts.
    void Resume();
    void Enqueue(int feedId) { slurper_->Enqueue(feedId); }
    void Enqueue(const std::vector<int>& feedIds);
    // The options dialog's Apply with MaxConnection.
    void SetLimit(int limit) { slurper_->SetLimit(limit); }

    // Tells every thread to stop, updaters included (a fetch in progress is aborted), and waits
    // for them, calling whileWaiting (when given) every few milliseconds. True when all had
    // stopped within the timeout; they are waited for in any case.
    bool Stop(std::chrono::milliseconds timeout = std::chrono::seconds(1),
              const std::function<void()>& whileWaiting = {});

    TBRSlurperThread& Slurper() { return *slurper_; }
    TBRSchedulerThread* Scheduler() { return scheduler_.get(); }

private:
    std::unique_ptr<TBRSlurperThread> slurper_;
    std::unique_ptr<TBRSchedulerThread> scheduler_;
    bool stopped_ = false;
};

} // namespace brontle
