// brontle refresh [--all | ID...] [--pace MS]
//
// Fetches and merges the feeds now, through the same refresh threads as the window (at most
// MaxConnection at once), without the scheduler. An ID of a folder refreshes the feeds below it.
// The window paces a refresh (PacingMilliseconds after each item) to stay responsive; the command
// has no window and runs unpaced, unless --pace asks for a pause of MS milliseconds.
// Prints one line per refreshed feed, in the order they were asked for:
//     <Id>\t<result code>\t<new items>\t<error message>
// with a progress bar on standard error when that is a terminal. A feed that fails is a result,
// not a failure of the command. The new items are indexed for search by the next search (or the
// window), not by this command.
#include "cli/CliCommand.h"
#include "cli/CliStore.h"
#include "retrieval/BRRefreshTargets.h"
#include "retrieval/BRUpdater.h"
#include "store/BRDatabaseFile.h"
#include "store/BRSchema.h"
#include "store/BRTree.h"

#include <malloc.h>
#include <unistd.h>

#include <charconv>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <ostream>

namespace brontle::cli {
namespace {

// Error texts may hold line breaks and tabs; a line of the output must not.
std::string TidyLine(const std::string& text) {
    std::string line;
    bool blank = false;
    for (char c : text) {
        if (c == '\n' || c == '\r' || c == '\t') {
            if (!blank && !line.empty())
                line += ' ';
            blank = true;
        } else {
            line += c;
            blank = false;
        }
    }
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

// Collects the reports of the updaters and draws the progress bar.
class TRefreshCollector : public IRefreshObserver {
public:
    TRefreshCollector(std::size_t expected, bool progress)
        : expected_(expected), progress_(progress) {}

    void FeedRefreshFinished(const TFeedRefreshReport& report) override {
        std::lock_guard lock(mutex_);
        reports_[report.feedId].push_back(report);
        ++done_;
        if (progress_)
            DrawProgress();
        if (done_ >= expected_)
            allDone_.notify_all();
    }

    void WaitForAll() {
        std::unique_lock lock(mutex_);
        allDone_.wait(lock, [this] { return done_ >= expected_; });
        if (progress_)
            std::cerr << '\n';
    }

    // The next report of a feed, in the order its refreshes finished.
    TFeedRefreshReport Take(int feedId) {
        std::lock_guard lock(mutex_);
        auto& queue = reports_[feedId];
        TFeedRefreshReport report = queue.front();
        queue.pop_front();
        return report;
    }

private:
    void DrawProgress() {
        constexpr std::size_t kWidth = 30;
        const std::size_t filled = expected_ == 0 ? kWidth : done_ * kWidth / expected_;
        std::cerr << "\rRefreshing [" << std::string(filled, '#')
                  << std::string(kWidth - filled, '.') << "] " << done_ << '/' << expected_
                  << std::flush;
    }

    std::mutex mutex_;
    std::condition_variable allDone_;
    std::map<int, std::deque<TFeedRefreshReport>> reports_;
    std::size_t expected_;
    std::size_t done_ = 0;
    bool progress_;
};

constexpr const char* kUsage = "refresh --all | refresh ID... [--pace MS] [--repair]";

// The pause of --pace: whole milliseconds, at most a minute.
int ParsePace(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < 0 || value > 60000)
        throw CliError("--pace takes a number of milliseconds from 0 to 60000, not \"" + text +
                       "\"");
    return value;
}

int RunRefresh(CliContext& context) {
    CliArgs args(context.words, {"all", "repair"});
    const auto& words = args.positionals();
    if (args.has("all") == !words.empty())
        throw CliError(std::string("usage: ") + kUsage);
    const int pace = args.has("pace") ? ParsePace(args.value("pace")) : 0;
    OpenStore(args);

    std::vector<int> feedIds;
    if (args.has("all")) {
        feedIds = FeedsForRefreshAll();
    } else {
        for (const auto& word : words) {
            long long id = ParseId(word);
            auto node = id <= INT32_MAX ? ReadNodeBounds(static_cast<int>(id)) : std::nullopt;
            if (!node)
                throw CliError("no node with id " + word);
            if (node->type != ntFeed && node->type != ntFolder && node->type != ntFeeds &&
                node->type != ntNewsbox)
                throw CliError("node " + word + " is neither a feed nor a folder of feeds");
            for (int feedId : FeedsToRefresh(node->id))
                feedIds.push_back(feedId);
        }
    }
    if (feedIds.empty())
        return 0;

    InstallFeedRetrieval();
    // A thread per feed would otherwise spread its allocations over many allocator arenas, each
    // keeping its own high-water mark: two arenas hold the peak memory of a large refresh down
    // at no cost in speed.
    mallopt(M_ARENA_MAX, 2);
    TRefreshCollector collector(feedIds.size(), &context.err == &std::cerr && isatty(2) == 1);
    TRefreshThreadsSettings settings;
    settings.withScheduler = false;
    settings.background = false; // the user is waiting for it
    settings.pacingMilliseconds = pace;
    // The new items wait for the search index until the next search, which takes them first,
    // or until the window's refresh next runs: the command is over when they are stored.
    settings.indexWhenIdle = false;
    {
        TBRRefreshThreads threads(&collector, settings);
        threads.Enqueue(feedIds);
        threads.Resume();
        collector.WaitForAll();
        threads.Stop();
    }
    for (int feedId : feedIds) {
        TFeedRefreshReport report = collector.Take(feedId);
        context.out << report.feedId << '\t' << report.result << '\t' << report.newItems << '\t'
                    << TidyLine(report.errorMessage) << '\n';
    }
    return 0;
}

CliCommandRegistration refreshCommand("refresh", kUsage, RunRefresh);

} // namespace
} // namespace brontle::cli
