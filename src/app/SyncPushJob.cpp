/*
 * Pushes queued sync changes from a thread of its own, once per poll interval or when woken early,
 * and skips every round while offline. start() spawns the thread, stop() sets the stop flag, wakes
 * the thread and joins it, and sendSoon() or going online wakes it at once.
 */
#include "app/SyncPushJob.h"

#include "app/OfflineState.h"
#include "store/BRDatabase.h"
#include "sync/BRSyncRun.h"

#include <exception>

namespace brontle {

TSyncPushJob::TSyncPushJob(TOfflineState& offline, TSyncPushTiming timing)
    : offline_(offline), timing_(timing) {
    connect(&offline_, &TOfflineState::offlineChanged, this, [this](bool offline) {
        if (!offline)
            sendSoon();
    });
}

TSyncPushJob::~TSyncPushJob() {
    stop();
}

void TSyncPushJob::start() {
    if (thread_.joinable())
        return;
    stopping_ = false;
    // The settings are read here, on the main thread, where the settings object lives.
    TSyncOptions options{DefaultSyncHttpSettings(), {}};
    // The HTTP layer polls this flag, so stop() can cut a send short instead of waiting for it to
    // finish.
    options.http.shouldAbort = [this] { return stopping_.load(); };
    thread_ = std::thread([this, options = std::move(options)] { run(options); });
}

void TSyncPushJob::stop() {
    {
        // Setting the flag under the mutex keeps the thread from testing its wait condition and
        // falling asleep between the store and the notify, which would lose the wake-up.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void TSyncPushJob::sendSoon() {
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    wake_.notify_all();
}

void TSyncPushJob::run(const TSyncOptions& options) {
    std::chrono::milliseconds pause = timing_.poll;
    while (true) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, pause, [this] { return woken_ || stopping_; });
            // Cleared after each wait, so one sendSoon() buys one round; a wake that comes during
            // a push stays set and ends the next wait at once.
            woken_ = false;
        }
        if (stopping_)
            return;
        pause = timing_.poll;
        if (offline_.offline())
            continue;
        try {
            // Any failed queue stretches the next wait to the retry pause; success or an empty
            // queue returns to the poll interval.
            if (AnySyncChangesQueued() && PushAllSyncQueues(options).failed > 0)
                pause = timing_.retry;
        } catch (const std::exception&) {
            // The store could not be read (closed, busy): the next round tries again.
        }
    }
}

} // namespace brontle
