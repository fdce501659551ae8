/*
 * Runs feed refreshes on three kinds of threads. The scheduler checks connectivity each cycle and
 * enqueues the feeds whose NextUpdate has passed. The slurper takes ids off its queue, waits for a
 * free slot under its limit and starts one updater thread per feed; each updater loads, fetches,
 * parses and saves its feed and reports to the observer. running_ is raised by StartUpdater and
 * lowered by UpdaterEnded, and the updater that brings it to zero wakes the slurper to index new
 * items and announce the end of the pass. TBRRefreshThreads builds and wires the threads, and its
 * Stop terminates the scheduler, then the slurper, which stops its updaters.
 */
#include "retrieval/BRUpdater.h"

#include "common/BRDropReport.h"
#include "retrieval/BRFeedParser.h"
#include "retrieval/BRHttpClient.h"
#include "retrieval/BRProxySettings.h"
#include "retrieval/BRRefreshPass.h"
#include "retrieval/PRInternetAccess.h"
#include "retrieval/RFC8601.h"
#include "rules/BRRuleArrival.h"
#include "settings/BROptions.h"
#include "store/BRFeedHealth.h"
#include "store/BRFeedRefresh.h"
#include "store/BRFeeds.h"
#include "store/BRFullText.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace brontle {

namespace {

// Thread priorities as nice values of the calling thread: the scheduler and the slurper run one
// step below normal, updaters lower still, and at idle priority while the user works elsewhere.
constexpr int kBelowNormal = 2;
// In a background refresh, an updater takes kLowest while the application is active and kIdle
// otherwise.
constexpr int kLowest = 5;
constexpr int kIdle = 19;

// On Linux, PRIO_PROCESS with the id from gettid changes only the calling thread's nice value, not
// that of the whole process.
void SetThreadNice(int niceValue) {
    // Raising a thread's own nice value needs no privilege; a failure only leaves it where it was.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), niceValue);
}

// The feed parsers, pausing after each item; the thread's pause ends at once when it is stopped.
bool ParseWithStoppablePacing(const std::string& bytes, const std::string& text, TBRFeed& feed) {
    // A body that is not a feed returns false without touching `feed`. The item pacing is read
    // once for each parse.
    TBRFetchedDocument fetched = ParseFetchedBody(bytes, text);
    if (!fetched.IsFeed())
        return false;
    TBRParseOptions options;
    options.pacingMilliseconds = RefreshPacingMilliseconds();
    fetched.ParseInto(feed, options);
    return true;
}

// The HTTP layer's abort is turned into ERefreshAborted, which the updater catches to end without
// saving or reporting.
std::unique_ptr<TBRFeed> FetchForRefresh(const TFeedFetchRequest& request) {
    try {
        // The thread's TScopedHttpAbort stops the transfer when the thread is told to stop.
        return FetchAndParseFeed(request.address, request.eTag, request.lastModified,
                                 request.userName, request.password, request.requireAuthentication,
                                 ParseWithStoppablePacing, CurrentHttpOptions(), {}, request.reply);
    } catch (const EHttpAborted&) {
        throw ERefreshAborted();
    }
}

// Every observer call in this file goes through here, so a null observer is allowed everywhere.
template <class F> void Notify(IRefreshObserver* observer, F call) {
    if (observer == nullptr)
        return;
    try {
        call(*observer);
    } catch (...) {
        // The window's troubles must not stop the refresh.
    }
}

} // namespace

// call_once runs the setup once per process, however many TBRRefreshThreads are built, and
// concurrent callers wait until it has finished.
void InstallFeedRetrieval() {
    static std::once_flag once;
    std::call_once(once, [] {
        EnsureCurlInitialised();
        InstallItemStore();
        SetPublishedDateReader([](std::string_view raw) { return PublishedDateFromRaw(raw); });
        SetFeedFetcher(FetchForRefresh);
        InstallRulesOnArrival();
    });
}

// --- Observer defaults
// -----------------------------------------------------------------------------

void IRefreshObserver::FeedQueued(int) {}
void IRefreshObserver::FeedRefreshStarted(int) {}
void IRefreshObserver::FeedRefreshFinished(const TFeedRefreshReport&) {}
void IRefreshObserver::SetOfflineState(bool) {}
// The default answer is true, so an observer that does not override it keeps background updaters
// at kLowest rather than kIdle.
bool IRefreshObserver::IsApplicationActive() {
    return true;
}

// --- Scheduling
// ------------------------------------------------------------------------------------

bool SystemReportsConnected() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return true; // cannot tell: do not keep the refresh from running
    bool connected = false;
    // The loop stops at the first interface that is up, running and not loopback, with an IPv4 or
    // IPv6 address. A machine with only a loopback interface counts as offline.
    for (ifaddrs* entry = list; entry != nullptr && !connected; entry = entry->ifa_next) {
        if (entry->ifa_addr == nullptr)
            continue;
        const int family = entry->ifa_addr->sa_family;
        const unsigned flags = entry->ifa_flags;
        connected = (family == AF_INET || family == AF_INET6) && (flags & IFF_UP) &&
                    (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
    }
    freeifaddrs(list);
    return connected;
}

// The two queries differ only in OverrideUpdateFrequency > 0: when the default refresh setting is
// 10, feeds whose override is 0 are left out as well. Either way, undeleted rows of type 0 whose
// NextUpdate is before `now` or unset come back in LI order. Feeds whose refresh is switched off
// are filtered out afterwards.
std::vector<int> SelectDueFeeds(double now, Connection& connection) {
    const bool defaultIsNever = Options().GetDefaultRefresh() == 10;
    Statement q = connection.Cached(
        defaultIsNever
            ? "SELECT Id, Uri FROM Feed WHERE IsDeleted = False AND Type = 0 AND (NextUpdate < "
              ":CurrentTimeParam OR NextUpdate is Null) AND OverrideUpdateFrequency < 11 AND "
              "OverrideUpdateFrequency > 0 ORDER BY LI"
            : "SELECT Id, Uri FROM Feed WHERE IsDeleted = False AND Type = 0 AND (NextUpdate < "
              ":CurrentTimeParam OR NextUpdate is Null) AND OverrideUpdateFrequency < 11 ORDER BY "
              "LI");
    q.Bind("CurrentTimeParam", now);
    std::vector<int> ids;
    while (q.Step())
        ids.push_back(static_cast<int>(q.Int(0)));
    return WithoutRefreshDisabled(std::move(ids), connection);
}

// --- Updater
// ---------------------------------------------------------------------------------------

TBRUpdaterThread::TBRUpdaterThread(int feedId, TBRSlurperThread& slurper)
    : TBRThread("Updater thread for feed id: " + std::to_string(feedId)), feedId_(feedId),
      slurper_(slurper) {}

TBRUpdaterThread::~TBRUpdaterThread() {
    Finish();
}

void TBRUpdaterThread::Execute() {
    // The guard gives the slurper its slot back on every way out of Execute, the early return on
    // abort included.
    struct EndOfUpdater {
        TBRSlurperThread& slurper;
        ~EndOfUpdater() { slurper.UpdaterEnded(); }
    } end{slurper_};
    IRefreshObserver* observer = slurper_.settings_.observer;
    // Only background refreshes lower the priority, chosen once when the updater starts.
    if (slurper_.settings_.background) {
        bool active = true;
        Notify(observer, [&](IRefreshObserver& o) { active = o.IsApplicationActive(); });
        SetThreadNice(active ? kLowest : kIdle);
    }
    TScopedHttpAbort abort([this] { return Terminated(); });
    // Every pause of this refresh (parse, merge, comments) runs at the slurper's pace.
    const std::optional<int> pace = slurper_.settings_.pacingMilliseconds;
    // When the slurper has a pacing setting, it replaces every pause length the item code asks
    // for, with a negative setting counting as 0; otherwise the requested length is used.
    TScopedItemPause pause([this, pace](int milliseconds) {
        return SleepOrStop(std::chrono::milliseconds(pace ? std::max(0, *pace) : milliseconds));
    });

    TFeedRefreshReport report;
    report.feedId = feedId_;
    try {
        // Covers the feed's row too, whose commit would otherwise checkpoint under the lock.
        TScopedRefreshCheckpoint checkpoint;
        TBRFeed feed;
        feed.id = feedId_;
        bool loaded = false;
        try {
            // A row that loads but is not of type ntFeed is treated as not loaded.
            loaded = feed.Load() && feed.type == ntFeed;
        } catch (const std::exception& e) {
            report.errorMessage = e.what();
        }
        if (!loaded) {
            // Reported as failed, and not saved: there is no feed row to save it to.
            report.result = lurFailed;
            if (report.errorMessage.empty())
                report.errorMessage = "The feed could not be loaded.";
        } else {
            TBRRefreshOutcome outcome = RefreshFeed(feed);
            report.result = outcome.result;
            report.newItems = outcome.newItems;
            report.errorMessage = outcome.errorMessage;
            report.alertTitles = std::move(outcome.alertTitles);
            // The feed is saved whatever the outcome's result. If the save throws, the generic
            // handler below marks the report failed and replaces its message.
            SaveRefreshedFeed(feed);
        }
    } catch (const ERefreshAborted&) {
        return; // stopping: nothing to record or report
    } catch (const std::exception& e) {
        report.result = lurFailed;
        report.errorMessage = e.what();
    }
    // A stopping updater sends no report, so the observer hears of no refresh after termination
    // has begun.
    if (!Terminated())
        Notify(observer, [&](IRefreshObserver& o) { o.FeedRefreshFinished(report); });
}

// --- Slurper
// ---------------------------------------------------------------------------------------

TBRSlurperThread::TBRSlurperThread(TSlurperSettings settings)
    : TBRThread("Main slurper thread"), settings_(settings), limit_(std::max(1, settings.limit)),
      // Items another process stored (the command line's refresh) are indexed at the first rest.
      indexDue_(settings.indexWhenIdle) {}

// StopUpdaters runs here as well, for any updater still listed once Finish has returned.
TBRSlurperThread::~TBRSlurperThread() {
    Finish();
    StopUpdaters();
}

void TBRSlurperThread::Enqueue(int feedId) {
    Enqueue(std::vector<int>{feedId});
}

// Observers learn of every feed before any is queued. The whole batch then goes in under one lock,
// and a single Set wakes the slurper.
void TBRSlurperThread::Enqueue(const std::vector<int>& feedIds) {
    if (feedIds.empty())
        return;
    for (int feedId : feedIds)
        Notify(settings_.observer, [&](IRefreshObserver& o) { o.FeedQueued(feedId); });
    {
        std::lock_guard lock(queue_.Mutex());
        for (int feedId : feedIds)
            queue_.Enqueue(feedId);
    }
    feedQueued_.Set();
}

void TBRSlurperThread::SetLimit(int limit) {
    // A limit of 0 or below becomes 1, so the slurper always has at least one slot.
    limit_.store(std::max(1, limit));
    updaterFinished_.Set(); // a waiting slurper looks at the new limit at once
}

int TBRSlurperThread::Running() {
    std::lock_guard lock(runningLock_.Mutex());
    return running_;
}

std::size_t TBRSlurperThread::QueuedCount() {
    std::lock_guard lock(queue_.Mutex());
    return queue_.Count();
}

// Uses the same rule as an updater's pauses: the setting if given (a negative one counts as 0),
// otherwise the global pacing.
int TBRSlurperThread::PacingMilliseconds() const {
    return settings_.pacingMilliseconds ? std::max(0, *settings_.pacingMilliseconds)
                                        : RefreshPacingMilliseconds();
}

// Both events are set so that a slurper waiting for a slot or for work wakes up and sees
// Terminated(); each listed updater is told to stop as well.
void TBRSlurperThread::OnTerminate() {
    updaterFinished_.Set();
    feedQueued_.Set();
    std::lock_guard lock(updatersMutex_);
    for (auto& updater : updaters_)
        updater->Terminate();
}

void TBRSlurperThread::Execute() {
    if (settings_.background)
        SetThreadNice(kBelowNormal);
    while (!Terminated()) {
        std::optional<int> feedId; // taken from the queue and not yet handed to an updater
        try {
            while (!Terminated()) {
                // Reaping before each dequeue keeps updaters_ down to threads that are still
                // running.
                ReapFinishedUpdaters();
                {
                    std::lock_guard lock(queue_.Mutex());
                    feedId = queue_.Dequeue();
                }
                if (!feedId)
                    break;
                current_.store(*feedId);
                // The event is reset before the count is looked at, so an updater that ends in
                // between is not missed.
                bool haveSlot = false;
                while (true) {
                    updaterFinished_.Reset();
                    if (Terminated())
                        break;
                    // Example: with a limit of 2 and two updaters running, the slurper waits up to
                    // slotWait for one of them to end, or for SetLimit, and then checks again.
                    if (Running() < Limit()) {
                        haveSlot = true;
                        break;
                    }
                    updaterFinished_.Wait(settings_.slotWait);
                    ReapFinishedUpdaters();
                }
                // Stopped while waiting for a slot: the dequeued feed is not started.
                if (!haveSlot)
                    break;
                StartUpdater(*feedId);
                // Once StartUpdater has taken the id, it is cleared, so the handlers below report
                // only a feed that failed to start.
                feedId.reset();
                if (SleepOrStop(std::chrono::milliseconds(PacingMilliseconds())))
                    break;
            }
        } catch (const std::exception& e) {
            // Whatever went wrong, the slurper goes back to waiting for work; a feed it was
            // starting is not refreshed this time.
            if (feedId)
                ReportDropped("the refresh of feed " + std::to_string(*feedId), e.what());
        } catch (...) {
            if (feedId)
                ReportDropped("the refresh of feed " + std::to_string(*feedId), "unknown error");
        }
        // The event is reset before the checks below, so a Set from Enqueue or UpdaterEnded that
        // arrives after this point still wakes the Wait at the end.
        feedQueued_.Reset();
        if (Terminated())
            break;
        // Indexing and the end-of-pass notice wait until nothing is queued and no updater runs;
        // exchange(false) makes each happen once for each time they are marked due.
        if (QueuedCount() == 0 && Running() == 0 && indexDue_.exchange(false)) {
            try {
                IndexPendingItems(SharedConnection());
            } catch (const std::exception& e) {
                // The next pass, or the next search, tries again.
                ReportDropped("indexing the new items for search", e.what());
            }
        }
        if (QueuedCount() == 0 && Running() == 0 && passEnded_.exchange(false))
            NotifyRefreshPassEnded();
        // Work queued in the meantime is taken at once instead of after idleWait.
        if (QueuedCount() > 0)
            continue;
        feedQueued_.Wait(settings_.idleWait);
    }
    StopUpdaters();
}

void TBRSlurperThread::StartUpdater(int feedId) {
    {
        // The slot is counted before the updater exists, so Running() already includes it while
        // the observer is told; if construction or start throws, the catch gives the slot back
        // through UpdaterEnded.
        std::lock_guard lock(runningLock_.Mutex());
        ++running_;
    }
    try {
        if (!Terminated())
            Notify(settings_.observer, [&](IRefreshObserver& o) { o.FeedRefreshStarted(feedId); });
        auto updater = std::make_unique<TBRUpdaterThread>(feedId, *this);
        TBRUpdaterThread* started = updater.get();
        {
            std::lock_guard lock(updatersMutex_);
            updaters_.push_back(std::move(updater));
        }
        // The updater is started only after it is listed, so OnTerminate, which walks updaters_,
        // can reach it. A termination that arrived in between is passed on just below.
        started->Start();
        if (Terminated())
            started->Terminate();
    } catch (...) {
        // No updater runs for the slot it took.
        UpdaterEnded();
        throw;
    }
}

// Example: with three updaters running, running_ goes 3, 2, 1, 0. Only the one that reaches 0
// marks indexing due (when enabled) and the pass ended, and wakes the slurper. updaterFinished_ is
// set on every end, so a slurper waiting for a slot checks again.
void TBRSlurperThread::UpdaterEnded() {
    bool last = false;
    {
        std::lock_guard lock(runningLock_.Mutex());
        last = --running_ == 0;
    }
    if (last) {
        if (settings_.indexWhenIdle)
            indexDue_.store(true);
        passEnded_.store(true);
        feedQueued_.Set(); // wakes the slurper to finish the pass
    }
    updaterFinished_.Set();
}

void TBRSlurperThread::ReapFinishedUpdaters() {
    std::vector<std::unique_ptr<TBRUpdaterThread>> done;
    {
        std::lock_guard lock(updatersMutex_);
        // stable_partition keeps the running updaters at the front in their order. The finished
        // ones move into `done` and are destroyed when it goes out of scope, outside
        // updatersMutex_.
        auto finished = std::stable_partition(updaters_.begin(), updaters_.end(),
                                              [](const auto& u) { return !u->Finished(); });
        std::move(finished, updaters_.end(), std::back_inserter(done));
        updaters_.erase(finished, updaters_.end());
    }
    // Joined outside the lock; they have ended already.
}

void TBRSlurperThread::StopUpdaters() {
    std::vector<std::unique_ptr<TBRUpdaterThread>> all;
    {
        std::lock_guard lock(updatersMutex_);
        all.swap(updaters_);
    }
    // Every updater is told to stop before the first one is destroyed, so their shutdowns overlap
    // instead of running one after another.
    for (auto& updater : all)
        updater->Terminate();
    all.clear(); // each one joins its thread
}

// --- Scheduler
// -------------------------------------------------------------------------------------

TBRSchedulerThread::TBRSchedulerThread(TBRSlurperThread& slurper, TSchedulerSettings settings)
    : TBRThread("Main scheduler thread"), slurper_(slurper), settings_(std::move(settings)) {}

TBRSchedulerThread::~TBRSchedulerThread() {
    Finish();
}

void TBRSchedulerThread::Execute() {
    if (settings_.background)
        SetThreadNice(kBelowNormal);
    while (!Terminated()) {
        try {
            RunCycle();
        } catch (...) {
            // A cycle that failed (the database busy, say) is simply tried again next time.
        }
        // The counter includes cycles that failed.
        cycles_.fetch_add(1);
        if (SleepOrStop(settings_.cyclePause))
            break;
    }
}

void TBRSchedulerThread::RunCycle() {
    // A connectivity callback in the settings replaces the network-interface check.
    const bool online =
        settings_.connectivity ? settings_.connectivity() : SystemReportsConnected();
    // The offline state is reported on every cycle, whether online or not.
    Notify(settings_.observer, [&](IRefreshObserver& o) { o.SetOfflineState(!online); });
    if (!online)
        return;
    // 20 ms between queued rows at the default pacing of 50 ms per item.
    const auto pause = std::chrono::milliseconds(RefreshPacingMilliseconds() * 2 / 5);
    // Due feeds are enqueued one at a time, with a pause between them, and the cycle ends at once
    // on termination. The pause uses integer arithmetic, so a pacing of 1 ms gives a pause of 0.
    for (int feedId : SelectDueFeeds(DatabaseNow())) {
        if (Terminated())
            return;
        slurper_.Enqueue(feedId);
        if (SleepOrStop(pause))
            return;
    }
}

// --- Together
// --------------------------------------------------------------------------------------

TBRRefreshThreads::TBRRefreshThreads(IRefreshObserver* observer, TRefreshThreadsSettings settings) {
    // The fetch hooks are installed before either thread can start.
    InstallFeedRetrieval();
    TSlurperSettings slurper;
    // Without an explicit limit, the maximum-connection option is used; the slurper raises any
    // value below 1 to 1.
    slurper.limit = settings.limit.value_or(Options().GetMaxConnection());
    slurper.idleWait = settings.idleWait;
    slurper.slotWait = settings.slotWait;
    slurper.background = settings.background;
    slurper.observer = observer;
    slurper.pacingMilliseconds = settings.pacingMilliseconds;
    slurper.indexWhenIdle = settings.indexWhenIdle;
    slurper_ = std::make_unique<TBRSlurperThread>(slurper);
    if (settings.withScheduler) {
        TSchedulerSettings scheduler;
        scheduler.cyclePause = settings.schedulerCycle;
        scheduler.connectivity = settings.connectivity;
        scheduler.background = settings.background;
        scheduler.observer = observer;
        scheduler_ = std::make_unique<TBRSchedulerThread>(*slurper_, std::move(scheduler));
    }
}

TBRRefreshThreads::~TBRRefreshThreads() {
    Stop();
}

void TBRRefreshThreads::Resume() {
    // Once Stop has run, Resume does nothing, so stopped threads are not started again.
    if (stopped_)
        return;
    slurper_->Start();
    if (scheduler_)
        scheduler_->Start();
}

void TBRRefreshThreads::Enqueue(const std::vector<int>& feedIds) {
    slurper_->Enqueue(feedIds);
}

bool TBRRefreshThreads::Stop(std::chrono::milliseconds timeout,
                             const std::function<void()>& whileWaiting) {
    stopped_ = true;
    // The scheduler is told to stop first, so it queues nothing more while the slurper winds down.
    if (scheduler_)
        scheduler_->Terminate();
    slurper_->Terminate();
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    auto allFinished = [&] {
        return slurper_->Finished() && (!scheduler_ || scheduler_->Finished());
    };
    // Waits in steps of 5 ms, calling whileWaiting before each step; the loop does not give up at
    // the deadline.
    while (!allFinished()) {
        if (whileWaiting)
            whileWaiting();
        if (!slurper_->Finished())
            slurper_->WaitFinished(std::chrono::milliseconds(5));
        else
            scheduler_->WaitFinished(std::chrono::milliseconds(5));
    }
    // The timeout only decides the result: false when the threads finished after the deadline.
    const bool inTime = std::chrono::steady_clock::now() <= deadline;
    if (scheduler_)
        scheduler_->Finish();
    slurper_->Finish();
    return inTime;
}

} // namespace brontle
