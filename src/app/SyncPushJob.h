#pragma once
// Sends read and flag changes of synced items to their Tiny Tiny RSS servers within seconds,
// while the reader is online. The store queues every such change itself; this job only looks at
// the queue every few seconds on a thread of its own (with its own connection to the store) and
// sends what waits there, so that neither marking nor a slow server ever holds up the window.
// A failure is kept as the account's last error (shown by `brontle sync status`) and the queue is
// tried again later; going online sends it at once, and nothing is sent while offline.
#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace brontle {

class TOfflineState;
struct TSyncOptions;

struct TSyncPushTiming {
    // How often the queue is looked at.
    std::chrono::milliseconds poll = std::chrono::seconds(3);
    // The pause after a failed send, unless the reader goes online again before.
    std::chrono::milliseconds retry = std::chrono::minutes(1);
};

class TSyncPushJob : public QObject {
    Q_OBJECT
public:
    explicit TSyncPushJob(TOfflineState& offline, TSyncPushTiming timing = {});
    ~TSyncPushJob() override;
    TSyncPushJob(const TSyncPushJob&) = delete;
    TSyncPushJob& operator=(const TSyncPushJob&) = delete;

    void start();
    // Stops a send in progress and ends the thread.
    void stop();
    // Looks at the queue now instead of at the next poll.
    void sendSoon();

private:
    void run(const TSyncOptions& options);

    TOfflineState& offline_;
    TSyncPushTiming timing_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool woken_ = false;
    std::atomic<bool> stopping_{false};
};

} // namespace brontle
