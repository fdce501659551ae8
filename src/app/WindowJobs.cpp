#include "app/WindowJobs.h"

namespace brontle {

bool TJobControl::terminated() const {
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
}

void TWindowJobs::terminateAll() {
    for (TWindowJob* job :
         {&displayItemInBrowser, &displayPageInBrowser, &markItemAsRead, &updateSearchFolderStatus,
          &enableIndexServer, &refreshAll, &checkForUpdate, &checkInetConnection})
        job->terminate();
}

void TWindowJobs::waitForShutdown(const std::function<void()>& pump) {
    for (TWindowJob* job :
         {&checkInetConnection, &refreshAll, &displayItemInBrowser, &enableIndexServer}) {
        while (!job->finished()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (pump)
                pump();
        }
    }
}

} // namespace brontle
