// The refresh of one feed end to end: a real HTTP server on 127.0.0.1, the feed parsers, the
// store and the updater thread. Conditional GET, merging, tombstones, comment feeds and errors.
#include "retrieval/UpdaterTestFixture.h"
#include "store/BRFeedItems.h"
#include "store/BRItemOps.h"
#include "store/BRSearch.h"

#include <gtest/gtest.h>

#include <mutex>

namespace brontle::test {
namespace {

constexpr const char* kLastModified = "Wed, 03 Jan 2024 08:00:00 GMT";

class UpdaterRefreshTest : public UpdaterTest {
protected:
    // Serves `document` at the path with the ETag of `version`, answering 304 to a request that
    // names that version.
    void ServeVersioned(const std::string& path) {
        server_.Get(path, [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(docMutex_);
            const std::string eTag = "\"v" + std::to_string(version_) + "\"";
            if (req.get_header_value("If-None-Match") == eTag) {
                res.status = 304;
                return;
            }
            res.set_header("ETag", eTag);
            res.set_header("Last-Modified", kLastModified);
            res.set_content(document_, "application/rss+xml");
        });
    }
    void Publish(const std::string& document) {
        std::lock_guard lock(docMutex_);
        document_ = document;
        ++version_;
    }

    int ItemId(const std::string& title) {
        Statement q = Db().Prepare("SELECT Id FROM FeedItem WHERE Title = :T ORDER BY Id DESC");
        q.Bind("T", title);
        return q.Step() ? static_cast<int>(q.Int(0)) : -1;
    }
    TBRFeedItemStatus Status(int itemId) {
        return FeedItemStatusOfCode(
            Count("SELECT FeedItemStatus FROM FeedItem WHERE Id = " + std::to_string(itemId)));
    }

    std::mutex docMutex_;
    std::string document_;
    int version_ = 0;
};

TEST_F(UpdaterRefreshTest, ValidatorsAreSentBackAndNotModifiedStoresNothing) {
    Publish(Rss("Kitchen", {{"One", "http://example.test/1"},
                            {"Two", "http://example.test/2"},
                            {"Three", "http://example.test/3"}}));
    ServeVersioned("/feed.xml");
    int id = AddFeed("/feed.xml");

    const double before = DatabaseNow();
    auto first = RefreshNow(id);
    EXPECT_EQ(first.result, lurNewItems);
    EXPECT_EQ(first.newItems, 3);
    EXPECT_EQ(first.errorMessage, "");
    auto feed = LoadFeed(id);
    EXPECT_EQ(feed->title, "Kitchen");
    EXPECT_EQ(feed->eTag, "\"v1\"");
    EXPECT_EQ(feed->lastModified, kLastModified);
    EXPECT_EQ(feed->lastUpdateResult, lurNewItems);
    EXPECT_GT(feed->nextUpdate, before + 1.0 / 24); // the default interval lies ahead
    EXPECT_GE(feed->lastChecked, before);

    auto second = RefreshNow(id);
    auto request = server_.LastRequest("/feed.xml");
    EXPECT_EQ(request.Header("If-None-Match"), "\"v1\"");
    EXPECT_EQ(request.Header("If-Modified-Since"), kLastModified);
    EXPECT_EQ(second.result, lurNothingReceived);
    EXPECT_EQ(second.newItems, 0);
    EXPECT_EQ(second.errorMessage, "");
    auto after = LoadFeed(id);
    EXPECT_EQ(after->lastUpdateResult, lurNothingReceived);
    EXPECT_EQ(after->errorMessage, "");
    EXPECT_EQ(after->eTag, "\"v1\"");
    EXPECT_GE(after->nextUpdate, feed->nextUpdate);
    EXPECT_GE(after->lastChecked, feed->lastChecked);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem"), 3);
}

TEST_F(UpdaterRefreshTest, MergeStoresWhatIsNewAndNothingTwice) {
    int folder = AddFolder("Keep");
    const TestItem alpha{"Alpha",
                         "http://example.test/a",
                         "",
                         "first text",
                         "",
                         "Tue, 10 Jun 2003 04:00:00 GMT",
                         "http://media.example/a.mp3"};
    TestItem beta{"Beta", "http://example.test/b", "", "second text"};
    TestItem gamma{"Gamma", "http://example.test/c", "", "third text"};
    std::string document = Rss("Merge", {alpha, beta, gamma});
    server_.Get("/merge.xml", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(document, "application/rss+xml");
    });
    int id = AddFeed("/merge.xml");

    const double before = DatabaseNow();
    EXPECT_EQ(RefreshNow(id).newItems, 3);
    const int a = ItemId("Alpha");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Enclosure WHERE FeedItemId = " + std::to_string(a)), 1);
    // The raw date is read (whatever the zone), and an item without one is published now.
    EXPECT_NEAR(Real("SELECT PublishedDate FROM FeedItem WHERE Id = " + std::to_string(a)),
                DateTimeFromLocal(2003, 6, 10, 4), 1.0);
    EXPECT_GE(Real("SELECT PublishedDate FROM FeedItem WHERE Title = 'Beta'"), before);

    // The same document again: nothing new.
    auto again = RefreshNow(id);
    EXPECT_EQ(again.result, lurNothingNew);
    EXPECT_EQ(again.newItems, 0);

    // A new description alone is the same item; a new title is a new item.
    beta.description = "second text, corrected";
    gamma.title = "Gamma, revised";
    document = Rss("Merge", {alpha, beta, gamma});
    auto edited = RefreshNow(id);
    EXPECT_EQ(edited.result, lurNewItems);
    EXPECT_EQ(edited.newItems, 1);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem"), 4);

    // Items moved to a folder or to Deleted Items are not fetched back into the feed.
    MoveItemsToFeed({a}, folder);
    DeleteItems({ItemId("Beta")}, false);
    EXPECT_EQ(RefreshNow(id).result, lurNothingNew);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem"), 4);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem WHERE FeedId = " + std::to_string(id)), 2);
}

TEST_F(UpdaterRefreshTest, TombstonesArePurgedOnlyByARefreshThatBringsItems) {
    // With guids: a tombstone without one stays as long as any listed item lacks one too.
    const TestItem a{"A", "http://example.test/a", "g-a"}, b{"B", "http://example.test/b", "g-b"},
        c{"C", "http://example.test/c", "g-c"};
    Publish(Rss("T", {a, b, c}));
    ServeVersioned("/t.xml");
    int id = AddFeed("/t.xml");
    ASSERT_EQ(RefreshNow(id).newItems, 3);
    const int idA = ItemId("A"), idB = ItemId("B");
    DeleteItems({idA}, true);
    auto exists = [&](int itemId) {
        return Count("SELECT COUNT(*) FROM FeedItem WHERE Id = " + std::to_string(itemId)) == 1;
    };

    // Not modified: nothing is purged.
    EXPECT_EQ(RefreshNow(id).result, lurNothingReceived);
    EXPECT_TRUE(exists(idA));
    // Still listed: the tombstone stays and keeps the item out.
    Publish(Rss("T", {a, b, c}));
    EXPECT_EQ(RefreshNow(id).result, lurNothingNew);
    EXPECT_TRUE(exists(idA));
    // No longer listed: gone.
    Publish(Rss("T", {b, c}));
    EXPECT_EQ(RefreshNow(id).result, lurNothingNew);
    EXPECT_FALSE(exists(idA));

    // A document without items purges nothing.
    DeleteItems({idB}, true);
    Publish(Rss("T", {}));
    EXPECT_EQ(RefreshNow(id).result, lurNothingNew);
    EXPECT_TRUE(exists(idB));
    Publish(Rss("T", {c}));
    RefreshNow(id);
    EXPECT_FALSE(exists(idB));
}

TEST_F(UpdaterRefreshTest, NewCommentsTurnAReadItemIntoUnreadComments) {
    Options().SetRefreshComments(true);
    std::mutex commentsMutex;
    std::vector<TestItem> comments = {
        {"Re: Post", "", "", "marmalade is better", "", "Mon, 01 Jan 2024 10:00:00 GMT"},
        {"Re: Post", "", "", "I disagree", "", "Mon, 01 Jan 2024 11:00:00 GMT"}};
    server_.Get("/c/1.xml", [&](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(commentsMutex);
        const std::string eTag = "\"c" + std::to_string(comments.size()) + "\"";
        if (req.get_header_value("If-None-Match") == eTag) {
            res.status = 304;
            return;
        }
        res.set_header("ETag", eTag);
        res.set_content(Rss("Comments", comments), "application/rss+xml");
    });
    Serve("/post.xml",
          Rss("Blog", {{"Post", "http://example.test/post", "", "body", server_.Url("/c/1.xml")},
                       {"Quiet", "http://example.test/quiet", "", "no comments"}}));
    int id = AddFeed("/post.xml");

    ASSERT_EQ(RefreshNow(id).result, lurNewItems);
    const int post = ItemId("Post");
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Comment WHERE FeedItemId = " + std::to_string(post)), 2);
    EXPECT_EQ(Status(post), fisUnread) << "an unread item stays unread";
    EXPECT_EQ(
        Db().QueryText("SELECT CommentsRssETag FROM FeedItem WHERE Id = " + std::to_string(post)),
        "\"c2\"");
    // Comments are found by the full-text index under their item.
    EXPECT_EQ(RunIndexQuery("marmalade", 0, Db()), std::vector<int>{post});

    // Read, and nothing new in the comment feed: it stays read.
    MarkItemsRead({post}, true);
    RefreshNow(id);
    EXPECT_EQ(server_.LastRequest("/c/1.xml").Header("If-None-Match"), "\"c2\"");
    EXPECT_EQ(Status(post), fisRead);

    // A new comment arrives.
    {
        std::lock_guard lock(commentsMutex);
        comments.push_back({"Re: Post", "", "", "a third voice", "", ""});
    }
    RefreshNow(id);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Comment WHERE FeedItemId = " + std::to_string(post)), 3);
    EXPECT_EQ(Status(post), fisUnreadComments);

    // "Never" for this feed's comments: the comment feed is not asked.
    Db().Execute("UPDATE Feed SET CheckCommentOptions = 1 WHERE Id = " + std::to_string(id));
    server_.ClearRequests();
    RefreshNow(id);
    EXPECT_EQ(server_.LastRequest("/c/1.xml").path, "");
}

TEST_F(UpdaterRefreshTest, FailuresAreStoredWithTheirMessageAndStillReschedule) {
    struct Case {
        const char* path;
        int status;
        const char* body;
        int result;
        const char* message; // empty: any non-empty text
    };
    const Case cases[] = {
        {"/500", 500, "oops", lurFailed, "Server error (500)"},
        {"/404", 404, "missing", lurFailed, "Not found (404)"},
        {"/broken", 200, "<rss version=\"2.0\"></rss>", lurFailed,
         "The document does not seem to be a valid RSS document."},
        {"/html", 200, "<html><body><p>Not a feed</p></body></html>", lurNothingReceived, nullptr},
        {"/empty", 200, "", lurNothingReceived, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        server_.Get(c.path, [c](const httplib::Request&, httplib::Response& res) {
            res.status = c.status;
            res.set_content(c.body, "text/xml");
        });
        int id = AddFeed(c.path);
        const double before = DatabaseNow();
        auto report = RefreshNow(id);
        EXPECT_EQ(report.result, c.result);
        auto feed = LoadFeed(id);
        EXPECT_EQ(feed->lastUpdateResult, c.result);
        if (c.message == nullptr) {
            EXPECT_EQ(feed->errorMessage, "");
        } else if (*c.message == '\0') {
            EXPECT_NE(feed->errorMessage, "");
        } else {
            EXPECT_EQ(feed->errorMessage, c.message);
        }
        EXPECT_EQ(report.errorMessage, feed->errorMessage);
        // The next try waits for the feed's interval like any other refresh.
        EXPECT_GT(feed->nextUpdate, before + 1.0 / 24);
        EXPECT_TRUE(SelectDueFeeds(DatabaseNow()).empty());
    }

    // Once the server is well again, the message goes.
    Serve("/500", Rss("Back", {{"Item", "http://example.test/i"}}));
    auto feedId = static_cast<int>(*Db().QueryInt("SELECT Id FROM Feed WHERE Uri LIKE '%/500'"));
    EXPECT_EQ(RefreshNow(feedId).result, lurNewItems);
    EXPECT_EQ(LoadFeed(feedId)->errorMessage, "");
}

} // namespace
} // namespace brontle::test
