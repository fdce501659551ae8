/*
 * Builds RSS 2.0 text from TestItem values with Rss, serves it on a path of the local server with
 * Serve, subscribes a feed node to that path with AddFeed, and refreshes it with RefreshNow.
 * RefreshNow runs a private TBRRefreshThreads instance whose callbacks fill a RecordingObserver.
 * The observer and the waiting test thread share one mutex and condition variable. SetUp
 * configures options before opening the database and installing retrieval, and reads the Feeds
 * node last. TearDown shuts the database down.
 */
#pragma once
// A data folder with the program's database, the feed retrieval installed, a real HTTP server on
// 127.0.0.1 and helpers to write RSS documents and to refresh feeds through the refresh threads.
#include "retrieval/BRUpdater.h"
#include "retrieval/BRXmlUtils.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRDatabaseFile.h"
#include "store/BRFeedRefresh.h"
#include "store/BRTree.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brontle::test {

// One item for Rss; title and description are always written, and every other field is left out of
// the document when empty.
struct TestItem {
    TestItem(std::string title_, std::string link_ = "", std::string guid_ = "",
             std::string description_ = "", std::string commentsRss_ = "",
             std::string pubDate_ = "", std::string enclosureUrl_ = "")
        : title(std::move(title_)), link(std::move(link_)), guid(std::move(guid_)),
          description(std::move(description_)), commentsRss(std::move(commentsRss_)),
          pubDate(std::move(pubDate_)), enclosureUrl(std::move(enclosureUrl_)) {}

    std::string title;
    std::string link;
    std::string guid;
    std::string description;
    std::string commentsRss; // wfw:commentRss
    std::string pubDate;     // RFC 822
    std::string enclosureUrl;
};

// Every text field goes through XmlEncode except pubDate, which is inserted as written and so must
// already be valid element text; the channel link is fixed.
inline std::string Rss(const std::string& title, const std::vector<TestItem>& items) {
    std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<rss version=\"2.0\" xmlns:wfw=\"http://wellformedweb.org/CommentAPI/\">"
                      "<channel><title>" +
                      XmlEncode(title) + "</title><link>http://example.test/</link>";
    for (const auto& item : items) {
        doc += "<item><title>" + XmlEncode(item.title) + "</title>";
        if (!item.link.empty())
            doc += "<link>" + XmlEncode(item.link) + "</link>";
        if (!item.guid.empty())
            doc += "<guid isPermaLink=\"false\">" + XmlEncode(item.guid) + "</guid>";
        // An empty description still yields an empty element, so each item has one.
        doc += "<description>" + XmlEncode(item.description) + "</description>";
        if (!item.commentsRss.empty())
            doc += "<wfw:commentRss>" + XmlEncode(item.commentsRss) + "</wfw:commentRss>";
        if (!item.pubDate.empty())
            doc += "<pubDate>" + item.pubDate + "</pubDate>";
        // The enclosure gets a fixed length of 321 and type audio/mpeg whatever the URL points to.
        if (!item.enclosureUrl.empty())
            doc += "<enclosure url=\"" + XmlEncode(item.enclosureUrl) +
                   "\" length=\"321\" type=\"audio/mpeg\"/>";
        doc += "</item>";
    }
    return doc + "</channel></rss>";
}

// Collects what the refresh threads report.
class RecordingObserver : public IRefreshObserver {
public:
    void FeedQueued(int feedId) override { Add("Q" + std::to_string(feedId)); }
    void FeedRefreshStarted(int feedId) override { Add("S" + std::to_string(feedId)); }
    // The event and the report are added under one lock, so a waiter woken here sees both.
    void FeedRefreshFinished(const TFeedRefreshReport& report) override {
        std::lock_guard lock(mutex_);
        events_.push_back("F" + std::to_string(report.feedId));
        reports_.push_back(report);
        // notify_all, not notify_one, because WaitForFinished and WaitForEvent may both be waiting
        // on the same variable.
        changed_.notify_all();
    }
    void SetOfflineState(bool offline) override { Add(offline ? "offline" : "online"); }

    // Waits until `count` refreshes have finished; false after the timeout.
    bool WaitForFinished(std::size_t count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        // The predicate is checked before sleeping and again on every wake, so reports counted
        // before the call count too; the result is the predicate's value when the wait ends.
        return changed_.wait_for(lock, timeout, [&] { return reports_.size() >= count; });
    }
    // Waits until an event equal to `event` has been recorded.
    bool WaitForEvent(const std::string& event,
                      std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [&] {
            // Searches every event recorded so far, so one recorded before this call satisfies it
            // at once.
            return std::find(events_.begin(), events_.end(), event) != events_.end();
        });
    }
    // Returns a copy taken under the lock, so the caller can read it while refresh threads keep
    // adding.
    std::vector<std::string> Events() {
        std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<TFeedRefreshReport> Reports() {
        std::lock_guard lock(mutex_);
        return reports_;
    }

private:
    void Add(const std::string& event) {
        std::lock_guard lock(mutex_);
        events_.push_back(event);
        changed_.notify_all();
    }

    // Guards events_ and reports_, which the refresh threads write through the callbacks and the
    // test thread reads.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
    std::vector<TFeedRefreshReport> reports_;
};

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        RecreateOptions();
        Options().SetPacingMilliseconds(0);
        Options().SetInt(OptionId::ProxyOption, 1); // straight to 127.0.0.1
        Options().SetRefreshComments(false);
        OpenDatabase();
        InstallFeedRetrieval();
        InstallItemStore(); // other suites may have replaced the saver of new feeds
        // Read after OpenDatabase so the lookup sees the opened tree; AddFeed and AddFolder use it
        // as the default parent.
        feedsId_ = FindNodeOfType(ntFeeds)->id;
    }
    void TearDown() override { ShutdownDatabase(); }

    Connection& Db() { return SharedConnection(); }
    // An empty result from QueryInt becomes -1, so a missing row reads as -1, not 0.
    std::int64_t Count(const std::string& sql) { return Db().QueryInt(sql).value_or(-1); }
    double Real(const std::string& sql) {
        Statement q = Db().Prepare(sql);
        // First column of the first row, or -1 when the query returns no row.
        return q.Step() ? q.Real(0) : -1;
    }

    // A feed under "Feeds" (or the given parent) subscribed to a path of the test server.
    int AddFeed(const std::string& path, int parentId = -1) {
        TAddNodeOptions options;
        // Any negative parentId, including the default -1, means the Feeds node.
        options.targetNodeId = parentId < 0 ? feedsId_ : parentId;
        auto node = AddNode(server_.Url(path), ntFeed, "", "", "", options);
        EXPECT_TRUE(node);
        // A failed add is recorded as a test failure but the test goes on with id -1.
        return node ? node->id : -1;
    }
    int AddFolder(const std::string& name, int parentId = -1) {
        TAddNodeOptions options;
        options.targetNodeId = parentId < 0 ? feedsId_ : parentId;
        auto node = AddNode(name, ntFolder, "", "", "", options);
        return node ? node->id : -1;
    }

    // Serves a fixed document at the path.
    void Serve(const std::string& path, const std::string& body) {
        // The body is captured by value, so the handler keeps its own copy after Serve returns.
        server_.Get(path, [body](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "application/rss+xml");
        });
    }

    // Refreshes one feed through the refresh threads and returns the updater's report.
    TFeedRefreshReport RefreshNow(int feedId) {
        RecordingObserver observer;
        TRefreshThreadsSettings settings;
        // No scheduler, so the only work is the feed enqueued below.
        settings.withScheduler = false;
        settings.background = false;
        TBRRefreshThreads threads(&observer, settings);
        threads.Enqueue(feedId);
        // The feed is enqueued before Resume.
        threads.Resume();
        // On timeout the failure is recorded and Stop still runs before the threads object is
        // destroyed.
        EXPECT_TRUE(observer.WaitForFinished(1)) << "feed " << feedId << " never finished";
        threads.Stop();
        auto reports = observer.Reports();
        // A default-constructed report when nothing finished, so callers never index an empty
        // vector.
        return reports.empty() ? TFeedRefreshReport{} : reports.front();
    }

    std::unique_ptr<TBRFeed> LoadFeed(int feedId) {
        auto feed = std::make_unique<TBRFeed>();
        feed->id = feedId;
        // A failed Load is recorded, but the feed is still returned with only its id set.
        EXPECT_TRUE(feed->Load());
        return feed;
    }

    // Members are destroyed in reverse order, so server_ stops before folders_ removes the data
    // folder.
    IsolatedUserFolders folders_;
    LocalHttpServer server_;
    int feedsId_ = -1;
};

} // namespace brontle::test
