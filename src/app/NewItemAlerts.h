#pragma once
// Gathers the new items of one refresh pass into one desktop alert. A pass runs from the first
// feed put on the refresh queue until every queued feed has finished; the feeds that brought new
// items while the window was out of sight are named in one alert at its end, never one per feed.
#include <QObject>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace brontle {

class TDesktopNotifier;

class TNewItemAlerts : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Whether an alert is wanted now: the setting and the window out of sight (main thread).
        std::function<bool()> wanted;
        // The title a feed shows in the tree (main thread).
        std::function<QString(int feedId)> feedTitle;
    };

    TNewItemAlerts(TDesktopNotifier& notifier, Hooks hooks, QObject* parent = nullptr);

    // The refresh threads' reports; safe from any thread.
    void feedQueued();
    // `keywordTitles` are the new items the user's rules asked an alert for: they go out at
    // once, whether the window is in sight or not, as the rule's own request.
    void feedFinished(int feedId, int newItems, const std::vector<std::string>& keywordTitles = {});

    // A feed that was queued and never finished (a refresh dropped on an error) must not hold
    // the alert back for good: after this long without a finished feed, what was gathered goes
    // out anyway.
    void setQuietWait(std::chrono::milliseconds wait) { quietWait_ = wait; }

    // Feeds queued and not yet finished.
    int pending() const { return pending_.load(); }

private:
    void arrived(int feedId, int newItems, bool passEnded);
    void flush();

    TDesktopNotifier& notifier_;
    Hooks hooks_;
    std::atomic<int> pending_{0};
    int newItems_ = 0;
    QStringList titles_;
    std::set<int> feeds_;
    QTimer quiet_;
    std::chrono::milliseconds quietWait_{std::chrono::minutes(2)};
};

} // namespace brontle
