// The health record a refresh leaves, against a real server on 127.0.0.1: failures in a row with
// their status and text (404, 500, a stalled transfer), their end at the next success, the newest
// item, the switch that keeps a feed out of automatic refreshes, and permanent moves taken only
// after three refreshes redirected to the same address.
#include "retrieval/BRRefreshTargets.h"
#include "retrieval/UpdaterTestFixture.h"
#include "store/BRFeedHealth.h"

#include <gtest/gtest.h>

#include <atomic>

namespace brontle::test {
namespace {

using namespace std::chrono_literals;

// Fixture over UpdaterTest that adds helpers to read a feed's stored address and to serve fixed
// statuses or redirects from the shared local server. The tests refresh through the fixture and
// read the health record back with LoadFeedHealth.
class FeedHealthRefreshTest : public UpdaterTest {
protected:
    // Reads the address stored for the feed at this moment, so a test can tell whether a refresh
    // took a permanent move. With no such row it returns an empty string.
    std::string StoredUri(int feedId) {
        Statement q = Db().Prepare("SELECT Uri FROM Feed WHERE Id = :Id");
        q.Bind("Id", feedId);
        return q.Step() ? q.Text(0) : std::string();
    }
    // Registers a handler that answers the path with the given status and a short plain-text body,
    // so the refresh meets an error status that has content.
    void ServeStatus(const std::string& path, int status) {
        server_.Get(path, [status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content("no", "text/plain");
        });
    }
    // Answers the path with a redirect of the given status to `target`.
    void ServeRedirect(const std::string& path, const std::string& target, int status) {
        server_.Get(path, [target, status](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(target, status);
        });
    }
};

TEST_F(FeedHealthRefreshTest, FailuresAreCountedWithTheirStatusAndTextUntilASuccess) {
    struct Case {
        int status;
        std::string error;
    };
    // Each status is paired with the exact text the health record is expected to keep as
    // lastError.
    const Case cases[] = {{404, "Not found (404)"}, {500, "Server error (500)"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        // A separate path and feed for each status keep one case's record apart from the other's.
        const std::string path = "/status" + std::to_string(c.status) + ".xml";
        ServeStatus(path, c.status);
        const int id = AddFeed(path);
        RefreshNow(id);
        TBRFeedHealth health = LoadFeedHealth(id);
        EXPECT_EQ(HealthState(health), "failing");
        EXPECT_EQ(health.failures, 1);
        EXPECT_EQ(health.lastStatus, c.status);
        EXPECT_EQ(health.lastError, c.error);
        // Zero marks a feed that has never been refreshed successfully.
        EXPECT_EQ(health.lastSuccess, 0);
        const double since = health.failingSince;
        EXPECT_GT(since, 0);

        RefreshNow(id);
        health = LoadFeedHealth(id);
        EXPECT_EQ(health.failures, 2);
        // A second failure raises the count but leaves failingSince at the first failure, so the
        // start of the streak survives later failures.
        EXPECT_EQ(health.failingSince, since);

        // Serving a valid feed at the same path ends the streak on the next refresh.
        Serve(path, Rss("Back", {{"One", "http://example.test/1"}}));
        RefreshNow(id);
        health = LoadFeedHealth(id);
        EXPECT_EQ(HealthState(health), "ok");
        EXPECT_EQ(health.failures, 0);
        EXPECT_EQ(health.failingSince, 0);
        EXPECT_EQ(health.lastStatus, 200);
        EXPECT_EQ(health.lastError, "");
        // The success and the new item are both stamped after the streak began, so neither time
        // can be lower than since.
        EXPECT_GE(health.lastSuccess, since);
        EXPECT_GE(health.newestItem, since);
    }
}

TEST_F(FeedHealthRefreshTest, AStalledTransferIsAFailureWithoutStatus) {
    // A one-second transfer limit lets the stalled handler below outlast it without slowing the
    // test much.
    Options().SetFeedTransferTimeoutSeconds(1);
    server_.Get("/stall.xml", [this](const httplib::Request&, httplib::Response& res) {
        // Blocks until the server stops or 30 seconds pass, so no response arrives within the
        // one-second limit.
        server_.WaitForStop(30s);
        res.set_content(Rss("Late", {}), "application/rss+xml");
    });
    const int id = AddFeed("/stall.xml");
    const TFeedRefreshReport report = RefreshNow(id);
    const TBRFeedHealth health = LoadFeedHealth(id);
    EXPECT_EQ(HealthState(health), "failing");
    EXPECT_EQ(health.failures, 1);
    // No HTTP status arrived, so the record keeps 0 as its status while lastError carries the
    // transfer error.
    EXPECT_EQ(health.lastStatus, 0);
    EXPECT_FALSE(health.lastError.empty());
    // The record and the refresh report carry the same message.
    EXPECT_EQ(health.lastError, report.errorMessage);
}

TEST_F(FeedHealthRefreshTest, TheNewestItemIsTakenFromStoredItemsAtTheFirstRecord) {
    Serve("/feed.xml", Rss("Kitchen", {{"One", "http://example.test/1"}}));
    const int id = AddFeed("/feed.xml");
    RefreshNow(id);
    const double first = LoadFeedHealth(id).newestItem;
    EXPECT_GT(first, 0);
    // A record lost (an older program refreshed meanwhile): the items still tell.
    Db().Execute("DELETE FROM FeedHealth");
    // This refresh brings no new item and the record is gone, so the newest time can only come
    // from the stored items. The query below reads that as their latest FirstSeen.
    RefreshNow(id); // nothing new
    EXPECT_EQ(LoadFeedHealth(id).newestItem,
              Real("SELECT MAX(FirstSeen) FROM FeedItem WHERE FeedId = " + std::to_string(id)));
}

TEST_F(FeedHealthRefreshTest, DisabledFeedsAreLeftOutOfAutomaticAndBulkRefreshes) {
    const int kept = AddFeed("/kept.xml");
    const int off = AddFeed("/off.xml");
    // Only off is switched out, and kept stays eligible.
    SetRefreshDisabled(off, true);
    // The refresh-all list, the refresh of the fixture's feedsId_ and the due-feeds selection at
    // one second past now each leave the disabled feed out.
    EXPECT_EQ(FeedsForRefreshAll(), std::vector<int>{kept});
    EXPECT_EQ(FeedsToRefresh(feedsId_), std::vector<int>{kept});
    EXPECT_EQ(SelectDueFeeds(DatabaseNow() + 1), std::vector<int>{kept});
    // The feed itself can still be refreshed, and the switch survives it.
    EXPECT_EQ(FeedsToRefresh(off), std::vector<int>{off});
    ServeStatus("/off.xml", 404);
    RefreshNow(off);
    // The switch shows as the state even while the feed fails, and the failure is still counted.
    EXPECT_EQ(HealthState(LoadFeedHealth(off)), "disabled");
    EXPECT_EQ(LoadFeedHealth(off).failures, 1);
    SetRefreshDisabled(off, false);
    // Switching back puts the feed into the refresh-all list again, after kept.
    EXPECT_EQ(FeedsForRefreshAll(), (std::vector<int>{kept, off}));
}

TEST_F(FeedHealthRefreshTest, APermanentMoveIsTakenAfterTheThirdRedirectedRefresh) {
    Serve("/new.xml", Rss("Moved", {{"One", "http://example.test/1"}}));
    // The old path answers with a permanent redirect to the new path, which serves a valid feed.
    ServeRedirect("/old.xml", server_.Url("/new.xml"), 301);
    const int id = AddFeed("/old.xml");
    const std::string old = server_.Url("/old.xml");
    // The first two redirected refreshes keep the stored address and only raise redirectCount, to
    // 1 and then 2.
    for (int refresh = 1; refresh <= 2; ++refresh) {
        RefreshNow(id);
        EXPECT_EQ(StoredUri(id), old) << "refresh " << refresh;
        EXPECT_EQ(LoadFeedHealth(id).redirectCount, refresh);
    }
    EXPECT_EQ(server_.LastRequest("/new.xml").path, "/new.xml"); // each redirect was followed
    // The third refresh redirected to the same address stores the new address and records where
    // the feed moved from and when. It also resets the count to 0.
    RefreshNow(id);
    EXPECT_EQ(StoredUri(id), server_.Url("/new.xml"));
    const TBRFeedHealth health = LoadFeedHealth(id);
    EXPECT_EQ(health.movedFrom, old);
    EXPECT_GT(health.movedAt, 0);
    EXPECT_EQ(health.redirectCount, 0);
    // The next refresh asks the new address directly.
    server_.ClearRequests();
    RefreshNow(id);
    // An empty path means no request for the old address reached the server after ClearRequests.
    EXPECT_EQ(server_.LastRequest("/old.xml").path, "");
}

TEST_F(FeedHealthRefreshTest, OnlyRefreshesInARowRedirectedToOnePlaceMakeAMove) {
    Serve("/a.xml", Rss("A", {}));
    Serve("/b.xml", Rss("B", {}));
    const int id = AddFeed("/old.xml");
    const std::string old = server_.Url("/old.xml");
    // Moved, moved, temporarily elsewhere, moved, moved: the count starts again after the break.
    const std::pair<std::string, int> answers[] = {
        {"/a.xml", 301}, {"/a.xml", 308}, {"/b.xml", 302}, {"/a.xml", 301},
        {"/a.xml", 301}, {"/b.xml", 301}, {"/b.xml", 308},
    };
    // Trace of the count: a 301 and then a 308 to a give 2, since both count as permanent. The 302
    // breaks the run. Two 301s to a give 2 again. The 301 to b is a new target and restarts the
    // count at 1, and the 308 to b gives 2. None reaches three, so the address stays.
    for (const auto& [target, status] : answers) {
        ServeRedirect("/old.xml", server_.Url(target), status);
        RefreshNow(id);
        EXPECT_EQ(StoredUri(id), old) << target << " " << status;
    }
    // This is the third permanent redirect in a row to b, so it makes the move.
    ServeRedirect("/old.xml", server_.Url("/b.xml"), 301);
    RefreshNow(id);
    EXPECT_EQ(StoredUri(id), server_.Url("/b.xml"));
}

TEST_F(FeedHealthRefreshTest, AMoveToAnotherHostNeedsAFeedThere) {
    // "localhost" is another host than "127.0.0.1" for the rule, on the same server.
    const std::string elsewhere = "http://localhost:" + std::to_string(server_.port());
    ServeStatus("/gone.xml", 404);
    // The other host answers 404 at the target, so the redirected refreshes find no feed there.
    ServeRedirect("/old.xml", elsewhere + "/gone.xml", 301);
    const int id = AddFeed("/old.xml");
    // Four refreshes, one more than a move within the same host needs, still leave the old
    // address.
    for (int refresh = 0; refresh < 4; ++refresh)
        RefreshNow(id);
    EXPECT_EQ(StoredUri(id), server_.Url("/old.xml"));

    Serve("/there.xml", Rss("There", {}));
    // The target now serves a feed. It is a different address, so its run starts afresh, and three
    // refreshes make the move.
    ServeRedirect("/old.xml", elsewhere + "/there.xml", 301);
    for (int refresh = 0; refresh < 3; ++refresh)
        RefreshNow(id);
    EXPECT_EQ(StoredUri(id), elsewhere + "/there.xml");
}

} // namespace
} // namespace brontle::test
