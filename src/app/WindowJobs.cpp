#include "app/WindowJobs.h"

#include "common/BRDropReport.h"
#include "retrieval/BRRefreshPass.h"
#include "settings/BROptions.h"
#include "store/BRRetention.h"

namespace brontle {

namespace {

// How long the retention job waits for a refresh pass before it looks again by itself.
constexpr auto kRetentionInterval = std::chrono::hours(1);

} // namespace

bool TJobControl::terminated() const {
    return job_.terminate_;
}

const std::atomic<bool>& TJobControl::terminatedFlag() const {
    return job_.terminate_;
}

bool TJobControl::waitFor(Event& event, std::chrono::milliseconds timeout) {
    // Poll in short slices so that a stop request is seen even while waiting on another event.
    const auto until = std::chrono::steady_clock::now() + timeout;
    constexpr auto slice = std::chrono::milliseconds(50);
    while (!job_.terminate_) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left <= std::chrono::milliseconds::zero())
            return false;
        if (event.Wait(std::min(left, slice)))
            return true;
    }
    return false;
}

TWindowJob::~TWindowJob() {
    terminate();
    if (thread_.joinable())
        thread_.join();
}

bool TWindowJob::start() {
    if (running_ || !handler_)
        return false;
    if (thread_.joinable())
        thread_.join();
    terminate_ = false;
    stop_.Reset();
    running_ = true;
    thread_ = std::thread([this] {
        TJobControl control(*this);
        try {
            handler_(control);
        } catch (...) {
            // A job's failure is its own business; the window goes on.
        }
        running_ = false;
    });
    return true;
}

void TWindowJob::terminate() {
    terminate_ = true;
    stop_.Set();
    if (wakeEvent_)
        wakeEvent_->Set();
}

bool TWindowJob::finished() {
    if (running_)
        return false;
    if (thread_.joinable())
        thread_.join();
    return true;
}

TWindowJobs::TWindowJobs() {
    displayItemInBrowser.wakeOn(&displayRequest);
    updateSearchFolderStatus.wakeOn(&searchFolderRequest);
    retention.wakeOn(&refreshPassEnded);
    passListener_ = std::make_unique<TRefreshPassListener>([this] { refreshPassEnded.Set(); });
    retention.setHandler([this](TJobControl& control) {
        while (!control.terminated()) {
            refreshPassEnded.Reset();
            try {
                runRetention(control);
            } catch (const std::exception& e) {
                // The next pass tries again.
                ReportDropped("the automatic deletion of old items", e.what());
            }
            control.waitFor(refreshPassEnded, kRetentionInterval);
        }
    });
    retention.start();
}

TWindowJobs::~TWindowJobs() {
    // No pass may wake a job that is going away; then the job ends before its events do.
    passListener_.reset();
    retention.terminate();
    while (!retention.finished())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void TWindowJobs::onRetentionTookItems(std::function<void(int)> handler) {
    std::lock_guard lock(retentionMutex_);
    retentionTookItems_ = std::move(handler);
}

void TWindowJobs::runRetention(TJobControl& control) {
    // Read at every run: the options dialog may have changed them since the last one.
    const auto policy = RetentionPolicyFromSettings(Options());
    if (!policy)
        return;
    TRetentionRun run;
    run.stop = &control.terminatedFlag();
    const TRetentionResult result = ApplyRetention(*policy, run);
    if (result.total() == 0)
        return;
    std::lock_guard lock(retentionMutex_);
    if (retentionTookItems_)
        retentionTookItems_(result.total());
}

void TWindowJobs::terminateAll() {
    for (TWindowJob* job :
         {&displayItemInBrowser, &displayPageInBrowser, &markItemAsRead, &updateSearchFolderStatus,
          &enableIndexServer, &refreshAll, &checkForUpdate, &checkInetConnection, &retention})
        job->terminate();
}

void TWindowJobs::waitForShutdown(const std::function<void()>& pump) {
    for (TWindowJob* job : {&checkInetConnection, &refreshAll, &displayItemInBrowser,
                            &enableIndexServer, &retention}) {
        while (!job->finished()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (pump)
                pump();
        }
    }
}

} // namespace brontle
