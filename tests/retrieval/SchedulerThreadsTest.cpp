// The refresh threads: the queue and event primitives, the scheduler's choice of due feeds, the
// slurper's limit and order, the Refresh and Refresh All targets, and stopping.
#include "retrieval/BRRefreshPass.h"
#include "retrieval/BRRefreshTargets.h"
#include "retrieval/Queue.h"
#include "retrieval/ThreadClass.h"
#include "retrieval/UpdaterTestFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

namespace brontle::test {
namespace {

using namespace std::chrono_literals;

// Dequeue on an empty queue yields nullopt instead of a value; the Enqueue of 4 between two
// Dequeues checks that order still holds when the calls are mixed, leaving Count at 3 for 2, 3 and
// 4.
TEST(SchedulerPrimitivesTest, QueueIsFirstInFirstOut) {
    TQueue<int> queue;
    EXPECT_EQ(queue.Dequeue(), std::nullopt);
    for (int i = 1; i <= 3; ++i)
        queue.Enqueue(i);
    EXPECT_EQ(queue.Dequeue(), 1);
    queue.Enqueue(4);
    EXPECT_EQ(queue.Count(), 3u);
    EXPECT_EQ(queue.Dequeue(), 2);
    EXPECT_EQ(queue.Dequeue(), 3);
    EXPECT_EQ(queue.Dequeue(), 4);
    EXPECT_EQ(queue.Dequeue(), std::nullopt);
    // Emptied, it takes values again; Clear drops a long queue without recursion.
    for (int i = 0; i < 200000; ++i)
        queue.Enqueue(i);
    queue.Clear();
    EXPECT_EQ(queue.Count(), 0u);
    // Getting 7 back first after Clear shows that none of the 200000 dropped values are still
    // ahead of it.
    queue.Enqueue(7);
    EXPECT_EQ(queue.Dequeue(), 7);
}

// The first Wait runs out after 10ms because nothing has set the event. The setter fires after
// 20ms while Wait(5s) blocks, so a true result means Wait woke on Set and did not run to its
// limit.
TEST(SchedulerPrimitivesTest, EventStaysSetUntilReset) {
    Event event;
    EXPECT_FALSE(event.Wait(10ms));
    std::thread setter([&] {
        std::this_thread::sleep_for(20ms);
        event.Set();
    });
    EXPECT_TRUE(event.Wait(5s));
    setter.join();
    // Manual reset: every later wait passes until Reset.
    EXPECT_TRUE(event.Wait(0ms));
    EXPECT_TRUE(event.IsSet());
    event.Reset();
    // After Reset the event acts as if it were new, and a short wait times out again.
    EXPECT_FALSE(event.Wait(10ms));
}

// This fixture adds feeds whose answers are slow and edits Feed rows directly. The two counters
// are atomic because the server runs its handlers on its own threads, alongside the test thread.
class SchedulerThreadsTest : public UpdaterTest {
protected:
    // A feed at a path that the server answers after `delay`, noting when requests start and
    // end and how many run at once.
    int AddSlowFeed(const std::string& path, std::chrono::milliseconds delay) {
        server_.Get(path, [this, path, delay](const httplib::Request&, httplib::Response& res) {
            int now = ++inFlight_;
            int seen = maxInFlight_.load();
            // This raises maxInFlight_ to now without a lock. compare_exchange_weak reloads seen
            // when it fails, so the loop ends once the stored maximum is at least now. For
            // example, with seen 1 and now 2 it stores 2, but if another handler has already
            // stored 3 the loop simply stops.
            while (now > seen && !maxInFlight_.compare_exchange_weak(seen, now)) {
            }
            // The request stays counted in inFlight_ for as long as this wait lasts.
            server_.WaitForStop(delay);
            --inFlight_;
            res.set_content(Rss(path, {{path + " item", "http://example.test" + path}}),
                            "application/rss+xml");
        });
        return AddFeed(path);
    }
    // The value is spliced into the SQL as text, so callers pass "NULL" or a number string. NULL
    // stands for a feed that was never checked.
    void SetNextUpdate(int feedId, const std::string& value) {
        Db().Execute("UPDATE Feed SET NextUpdate = " + value +
                     " WHERE Id = " + std::to_string(feedId));
    }
    // This writes the feed's own refresh code, which overrides the default interval.
    void SetOverride(int feedId, int code) {
        Db().Execute("UPDATE Feed SET OverrideUpdateFrequency = " + std::to_string(code) +
                     " WHERE Id = " + std::to_string(feedId));
    }

    std::atomic<int> inFlight_{0};
    std::atomic<int> maxInFlight_{0};
};

TEST_F(SchedulerThreadsTest, DueFeedsFollowNextUpdateAndTheIntervals) {
    // past lies just behind the database clock and future half a unit ahead of it, so only the
    // override code decides rows that share a NextUpdate.
    const double now = DatabaseNow();
    const std::string past = std::to_string(now - 0.01), future = std::to_string(now + 0.5);
    int folder = AddFolder("Folder");
    struct Row {
        const char* name;
        std::string nextUpdate;
        int override;
        bool dueByDefault; // DefaultRefresh at an interval
        bool dueWhenNever; // DefaultRefresh "Never"
    };
    const std::vector<Row> rows = {
        {"never checked", "NULL", 0, true, false},
        {"past, default interval", past, 0, true, false},
        {"future", future, 0, false, false},
        {"past, own interval", past, 3, true, true},
        {"never checked, own interval", "NULL", 10, true, true},
        {"past, never", past, 11, false, false},
        {"never checked, never", "NULL", 11, false, false},
    };
    std::vector<int> ids;
    for (const auto& row : rows) {
        int id = AddFeed(std::string("/") + row.name, folder);
        SetNextUpdate(id, row.nextUpdate);
        SetOverride(id, row.override);
        ids.push_back(id);
    }
    // Deleted feeds and folders are never due.
    int deleted = AddFeed("/deleted", FindNodeOfType(ntDeletedItems)->id);
    // The deleted feed is flagged before its NextUpdate is cleared, so SelectDueFeeds sees it as
    // deleted even though its row looks never checked.
    UpdateDeletedFlags();
    SetNextUpdate(deleted, "NULL");
    // The folder also gets a NULL NextUpdate, which would make a feed due. Its absence from the
    // results shows that only feeds are selected.
    SetNextUpdate(folder, "NULL");

    // The expected list is built from the row flags in insertion order. Under the "Never" default
    // (code 10), only the two rows with their own interval remain.
    for (bool never : {false, true}) {
        Options().SetDefaultRefresh(never ? 10 : 5);
        std::vector<int> expected;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (never ? rows[i].dueWhenNever : rows[i].dueByDefault)
                expected.push_back(ids[i]); // tree order = the order they were added
        EXPECT_EQ(SelectDueFeeds(now), expected) << (never ? "DefaultRefresh never" : "default");
    }
}

TEST_F(SchedulerThreadsTest, SchedulerQueuesDueFeedsOnlyWhenOnline) {
    int a = AddFeed("/a.xml"), b = AddFeed("/b.xml"), later = AddFeed("/later.xml");
    // later is one unit ahead, so only a and b are due.
    SetNextUpdate(later, std::to_string(DatabaseNow() + 1));
    for (bool online : {false, true}) {
        SCOPED_TRACE(online ? "online" : "offline");
        RecordingObserver observer;
        TSlurperSettings slurperSettings;
        slurperSettings.observer = &observer;
        TBRSlurperThread slurper(slurperSettings); // not started: the queue only fills
        TSchedulerSettings settings;
        settings.observer = &observer;
        settings.connectivity = [online] { return online; };
        TBRSchedulerThread scheduler(slurper, settings);
        scheduler.Start();
        ASSERT_TRUE(observer.WaitForEvent(online ? "online" : "offline"));
        // This polls for up to five seconds for the first cycle. The ASSERT_EQ of 1 then shows
        // that no second cycle began within that time.
        for (int i = 0; i < 500 && scheduler.Cycles() == 0; ++i)
            std::this_thread::sleep_for(10ms);
        ASSERT_EQ(scheduler.Cycles(), 1);
        std::vector<std::string> expected = {online ? "online" : "offline"};
        // Offline gives only the connectivity event. Online adds one Q event per due feed, a
        // before b.
        if (online)
            expected.insert(expected.end(), {"Q" + std::to_string(a), "Q" + std::to_string(b)});
        EXPECT_EQ(observer.Events(), expected);
        EXPECT_EQ(slurper.QueuedCount(), online ? 2u : 0u);
        // The five-minute pause ends at once when the thread is told to stop.
        const auto t0 = std::chrono::steady_clock::now();
        scheduler.Finish();
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    }
}

TEST_F(SchedulerThreadsTest, OneConnectionRefreshesStrictlyInQueueOrder) {
    // With one connection and a 60ms answer per feed, each S event must be followed by its own F
    // event before the next S, and maxInFlight_ must stay at 1.
    Options().SetMaxConnection(1);
    std::vector<int> ids;
    for (const char* path : {"/one.xml", "/two.xml", "/three.xml"})
        ids.push_back(AddSlowFeed(path, 60ms));
    RecordingObserver observer;
    TRefreshThreadsSettings settings;
    settings.withScheduler = false;
    TBRRefreshThreads threads(&observer, settings);
    threads.Enqueue(ids);
    threads.Enqueue(ids[0]); // queued twice, refreshed twice
    // All four Enqueue calls happen before Resume, which is why every Q event comes before the
    // first S event in the expected list.
    threads.Resume();
    ASSERT_TRUE(observer.WaitForFinished(4));
    // The pass put its items off for the search index; the slurper indexes them once its last
    // updater has ended.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (Count("SELECT COUNT(*) FROM FeedItemSearchPending") != 0 &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItemSearchPending"), 0);
    // FTS5 keeps one docsize row per indexed document, so equal counts mean every item is in the
    // search index once.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItemSearch_docsize"),
              Count("SELECT COUNT(*) FROM FeedItem"));
    threads.Stop();

    std::vector<std::string> expected;
    for (int id : {ids[0], ids[1], ids[2], ids[0]})
        expected.push_back("Q" + std::to_string(id));
    for (int id : {ids[0], ids[1], ids[2], ids[0]}) {
        expected.push_back("S" + std::to_string(id));
        expected.push_back("F" + std::to_string(id));
    }
    EXPECT_EQ(observer.Events(), expected);
    EXPECT_EQ(maxInFlight_.load(), 1);
    auto reports = observer.Reports();
    EXPECT_EQ(reports[0].result, lurNewItems);
    // The first fetch of /one.xml stores new items. The fourth serves the same document again and
    // finds nothing new.
    EXPECT_EQ(reports[3].result, lurNothingNew);
    std::vector<std::string> paths;
    for (const auto& request : server_.Requests())
        paths.push_back(request.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"/one.xml", "/two.xml", "/three.xml", "/one.xml"}));
}

TEST_F(SchedulerThreadsTest, TheEndOfAPassIsAnnouncedOnceItsLastFeedIsDone) {
    std::vector<int> ids;
    for (const char* path : {"/p1.xml", "/p2.xml", "/p3.xml"})
        ids.push_back(AddSlowFeed(path, 50ms));
    RecordingObserver observer;
    Event passEnded;
    std::vector<std::size_t> finishedAtPassEnd;
    std::mutex mutex;
    // The callback runs on a refresh thread, so the mutex guards the vector the test reads at the
    // end. Each entry is the number of reports at the moment a pass ended.
    TRefreshPassListener listener([&] {
        std::lock_guard lock(mutex);
        finishedAtPassEnd.push_back(observer.Reports().size());
        passEnded.Set();
    });
    TRefreshThreadsSettings settings;
    settings.withScheduler = false;
    settings.indexWhenIdle = false; // as the command line runs them: the pass still ends
    // With a limit of 2 and three feeds, the third starts only after one of the first two has
    // finished. The pass must still wait for it, which is why the first entry is 3.
    settings.limit = 2;
    TBRRefreshThreads threads(&observer, settings);
    threads.Enqueue(ids);
    threads.Resume();
    ASSERT_TRUE(passEnded.Wait(30s));
    // The reset comes before the second Enqueue, so the next Wait cannot pass on the first pass's
    // Set. The expected 4 is one more report than the first pass gave.
    passEnded.Reset();
    threads.Enqueue(ids[0]); // a second pass
    ASSERT_TRUE(passEnded.Wait(30s));
    threads.Stop();
    std::lock_guard lock(mutex);
    EXPECT_EQ(finishedAtPassEnd, (std::vector<std::size_t>{3, 4}));
}

TEST_F(SchedulerThreadsTest, RaisingTheLimitAtRunTimeStartsWaitingFeeds) {
    std::vector<int> ids;
    for (const char* path : {"/s1.xml", "/s2.xml", "/s3.xml"})
        ids.push_back(AddSlowFeed(path, 400ms));
    RecordingObserver observer;
    TRefreshThreadsSettings settings;
    settings.withScheduler = false;
    settings.limit = 1;
    TBRRefreshThreads threads(&observer, settings);
    threads.Enqueue(ids);
    threads.Resume();
    ASSERT_TRUE(observer.WaitForEvent("S" + std::to_string(ids[0])));
    // The first fetch is still held for 400ms in the server when the limit rises. A maximum of 3
    // in flight means both waiting feeds started before it ended.
    threads.SetLimit(3);
    ASSERT_TRUE(observer.WaitForFinished(3));
    threads.Stop();
    EXPECT_EQ(maxInFlight_.load(), 3) << "the two waiting feeds start beside the first";
}

TEST_F(SchedulerThreadsTest, AFailingOrVanishedFeedIsReportedAndTheThreadsGoOn) {
    server_.Get("/fail.xml",
                [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
    int failing = AddFeed("/fail.xml");
    Serve("/ok.xml", Rss("Fine", {{"x", "http://example.test/x"}}));
    int fine = AddFeed("/ok.xml");
    RecordingObserver observer;
    TRefreshThreadsSettings settings;
    settings.withScheduler = false;
    TBRRefreshThreads threads(&observer, settings);
    // Here Resume comes before Enqueue, so feeds queued into already running threads are covered
    // too. 987654 is an id that has no feed.
    threads.Resume();
    threads.Enqueue({failing, 987654, fine});
    ASSERT_TRUE(observer.WaitForFinished(3));
    threads.Stop();
    std::map<int, TFeedRefreshReport> byId;
    // Reports are keyed by feed id, so the checks do not depend on the order in which they arrive.
    for (const auto& report : observer.Reports())
        byId[report.feedId] = report;
    EXPECT_EQ(byId[failing].result, lurFailed);
    EXPECT_EQ(byId[failing].errorMessage, "Server error (500)");
    EXPECT_EQ(byId[987654].result, lurFailed);
    EXPECT_EQ(byId[fine].result, lurNewItems);
    EXPECT_EQ(byId[fine].newItems, 1);
    // The failure is stored and the feed waits for its next turn.
    auto feed = LoadFeed(failing);
    EXPECT_EQ(feed->lastUpdateResult, lurFailed);
    EXPECT_GT(feed->nextUpdate, DatabaseNow());
    // Nothing is due: the failed feed is rescheduled, the fine one was just refreshed, and the
    // unknown id has no row.
    EXPECT_EQ(SelectDueFeeds(DatabaseNow()), std::vector<int>{});
}

TEST_F(SchedulerThreadsTest, StopEndsAStalledFetchWithinASecond) {
    Options().SetPacingMilliseconds(50); // the pauses must not hold the stop up either
    int stalled = AddSlowFeed("/stalled.xml", 60s);
    std::vector<int> others;
    for (int i = 0; i < 3; ++i)
        others.push_back(AddSlowFeed("/other" + std::to_string(i) + ".xml", 60s));
    const double lastChecked = LoadFeed(stalled)->lastChecked;
    RecordingObserver observer;
    TRefreshThreadsSettings settings;
    settings.limit = 2;
    settings.connectivity = [] { return true; };
    TBRRefreshThreads threads(&observer, settings);
    threads.Enqueue(stalled);
    threads.Enqueue(others);
    threads.Resume();
    // This polls for up to five seconds until both allowed connections are stuck in the 60s
    // handler.
    for (int i = 0; i < 1000 && inFlight_.load() < 2; ++i)
        std::this_thread::sleep_for(5ms);
    ASSERT_EQ(inFlight_.load(), 2) << "two fetches hang in the server";

    const auto t0 = std::chrono::steady_clock::now();
    // Stop returns true here, and it must come back within a second even though both server
    // handlers are still waiting.
    EXPECT_TRUE(threads.Stop());
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    EXPECT_LT(elapsed, 1s) << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()
                           << " ms";
    EXPECT_TRUE(observer.Reports().empty()) << "a stopped refresh reports nothing";
    EXPECT_EQ(LoadFeed(stalled)->lastChecked, lastChecked) << "and saves nothing";
}

TEST_F(SchedulerThreadsTest, RefreshTargetsSkipTheSpecialFolders) {
    int folder = AddFolder("News");
    int inner = AddFolder("Inner", folder);
    int f1 = AddFeed("/f1.xml", folder);
    int f2 = AddFeed("/f2.xml", inner);
    int f3 = AddFeed("/f3.xml");
    int inItems = AddFeed("/items.xml", FindNodeOfType(ntItems)->id);
    int deletedFolder = AddFolder("Old", FindNodeOfType(ntDeletedItems)->id);
    int inDeleted = AddFeed("/deleted.xml", deletedFolder);

    // Tree order: "Inner" came first into "News".
    EXPECT_EQ(FeedsToRefresh(folder), (std::vector<int>{f2, f1}));
    EXPECT_EQ(FeedsToRefresh(inner), std::vector<int>{f2});
    EXPECT_EQ(FeedsToRefresh(f3), std::vector<int>{f3});
    // The root skips the feed under the Items node and the folder under Deleted Items, while
    // keeping tree order.
    EXPECT_EQ(FeedsToRefresh(feedsId_), (std::vector<int>{f2, f1, f3}));
    EXPECT_EQ(FeedsToRefresh(FindNodeOfType(ntDeletedItems)->id), std::vector<int>{});
    // An id that matches no node gives an empty list and no error.
    EXPECT_EQ(FeedsToRefresh(424242), std::vector<int>{});
    EXPECT_EQ(FeedsForRefreshAll(), (std::vector<int>{f2, f1, f3}));
    // Refresh on a folder inside Deleted Items still means its feeds.
    EXPECT_EQ(FeedsToRefresh(deletedFolder), std::vector<int>{inDeleted});
    (void)inItems;

    // A cancelled walk stops early with what it has found.
    EXPECT_EQ(FeedsForRefreshAll(SharedConnection(), [] { return true; }), std::vector<int>{});
    auto rows = LoadTreeRows();
    // upToF2 counts the tree rows up to and including f2.
    const auto upToF2 =
        std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.id == f2; }) -
        rows.begin() + 1;
    int rowsSeen = 0;
    // The predicate counts its own calls and turns true after upToF2 of them. A walk that asks
    // once per row therefore stops just after f2, having found only f2.
    auto part = FeedsForRefreshAll(SharedConnection(), [&] { return ++rowsSeen > upToF2; });
    EXPECT_EQ(part, std::vector<int>{f2});
}

} // namespace
} // namespace brontle::test
