#pragma once
// The window's ear on the refresh threads: each stage of a feed's refresh becomes a state picture
// and, when done, fresh counts in the feed tree. The tree pane carries out a worker's call on the
// main thread without making the worker wait, so an updater never stalls on a busy window and
// a stop never waits for the window either.
#include "retrieval/BRUpdater.h"

#include <QObject>
#include <QPointer>

#include <atomic>

namespace brontle {

class TFeedTreePane;
class TNewItemAlerts;
class TOfflineState;

class TRefreshObserver : public QObject, public IRefreshObserver {
    Q_OBJECT
public:
    // Made on the main thread; `tree` may go away before the threads stop (nothing is then shown).
    explicit TRefreshObserver(TFeedTreePane* tree, QObject* parent = nullptr);
    // Where the scheduler's connection test and the finished feeds' new items go (either may be
    // null). Both must outlive the refresh threads.
    void setOfflineState(TOfflineState* state) { offlineState_ = state; }
    void setNewItemAlerts(TNewItemAlerts* alerts) { alerts_ = alerts; }

    void FeedQueued(int feedId) override;
    void FeedRefreshStarted(int feedId) override;
    void FeedRefreshFinished(const TFeedRefreshReport& report) override;
    void SetOfflineState(bool offline) override;
    bool IsApplicationActive() override;

    // The scheduler's last connection test.
    bool offline() const { return offline_.load(); }

private:
    QPointer<TFeedTreePane> tree_;
    TOfflineState* offlineState_ = nullptr;
    TNewItemAlerts* alerts_ = nullptr;
    std::atomic<bool> offline_{false};
    // Kept current by the main thread, read by updaters: asking the application itself from a
    // worker would touch the GUI's state off its thread.
    std::atomic<bool> active_{false};
};

} // namespace brontle
