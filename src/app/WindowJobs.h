#pragma once
// The main window's background jobs: each runs one handler in a worker thread when started and
// can be asked to stop. Two of them live for the whole run and sleep on an event between rounds.
#include "common/BREvent.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace brontle {

class TRefreshPassListener;
class TWindowJob;

// What a job's handler sees of its job.
class TJobControl {
public:
    explicit TJobControl(TWindowJob& job) : job_(job) {}
    bool terminated() const;
    // The same, for work that polls a flag of its own.
    const std::atomic<bool>& terminatedFlag() const;
    // Sleeps until the event is set, the job is asked to stop, or the timeout passes. True when
    // the event was set.
    bool waitFor(Event& event, std::chrono::milliseconds timeout);

private:
    TWindowJob& job_;
};

class TWindowJob {
public:
    using Handler = std::function<void(TJobControl&)>;

    explicit TWindowJob(std::string name) : name_(std::move(name)) {}
    ~TWindowJob();
    TWindowJob(const TWindowJob&) = delete;
    TWindowJob& operator=(const TWindowJob&) = delete;

    const std::string& name() const { return name_; }
    void setHandler(Handler handler) { handler_ = std::move(handler); }
    bool hasHandler() const { return bool(handler_); }

    // Starts the handler in a new thread unless it is still running. Exceptions of the handler are
    // caught there: a failing job never ends the program.
    bool start();
    bool running() const { return running_; }
    void terminate();
    bool terminated() const { return terminate_; }
    // Joins a finished thread; true when the job is not running any more.
    bool finished();
    // The event whose signal wakes the job early (waitFor on any event also wakes on terminate).
    void wakeOn(Event* event) { wakeEvent_ = event; }

private:
    friend class TJobControl;
    std::string name_;
    Handler handler_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> terminate_{false};
    Event stop_;
    Event* wakeEvent_ = nullptr;
};

// The jobs and events the main window owns.
struct TWindowJobs {
    Event webBrowserRecreated; // "WebBrowserRecreatedEvent"
    Event displayRequest;      // "DisplayFeedItemsInBrowserRequestEvent"
    Event searchFolderRequest; // "FUpdateSearchFolderRequestEvent"

    TWindowJob displayItemInBrowser{"jvDisplayItemInBrowserThread"};
    TWindowJob displayPageInBrowser{"jvDisplayPageInBrowser"};
    TWindowJob markItemAsRead{"jvMarkItemAsReadThread"};
    TWindowJob updateSearchFolderStatus{"jvUpdateSearchFolderStatusThread"};
    TWindowJob enableIndexServer{"jvEnableIndexServer"};
    TWindowJob refreshAll{"jvRefreshAllThread"};
    TWindowJob checkForUpdate{"jvCheckForUpdateThread"};
    TWindowJob checkInetConnection{"jvCheckInetConnectionThread"};
    // The automatic deletion of old items: at start, after every refresh pass, and once an hour
    // while no pass comes. It starts with the jobs themselves and touches the database only when
    // the setting is on.
    Event refreshPassEnded;
    TWindowJob retention{"jvRetentionThread"};

    TWindowJobs();
    ~TWindowJobs();
    TWindowJobs(const TWindowJobs&) = delete;
    TWindowJobs& operator=(const TWindowJobs&) = delete;

    // Called on the retention job's thread after a run that took items, with how many: the
    // window renews its counts and its list then. Set from any thread.
    void onRetentionTookItems(std::function<void(int taken)> handler);

    // Asks every job to stop and wakes the two that sleep on events.
    void terminateAll();
    // Waits for the jobs the shutdown must see finished, in this order: connection check,
    // refresh-all, display, catalogue. `pump` runs between polls (the window's messages).
    void waitForShutdown(const std::function<void()>& pump);

private:
    void runRetention(TJobControl& control);

    std::mutex retentionMutex_;
    std::function<void(int)> retentionTookItems_;
    std::unique_ptr<TRefreshPassListener> passListener_;
};

} // namespace brontle
