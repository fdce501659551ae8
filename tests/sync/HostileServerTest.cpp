// What a hostile Tiny Tiny RSS server can send: answers nested or sized to exhaust the stack or
// the memory, redirects that would carry the password elsewhere, pages that never end, and ids
// past 32 bits. Each ends in a clear error or a bounded sync, and the store is left whole.
#include "sync/FakeTtrssServer.h"
#include "sync/HostileTtrssServer.h"
#include "sync/SyncFixture.h"

#include "store/BRItemOps.h"
#include "store/BRTree.h"
#include "sync/BRSyncAccounts.h"
#include "sync/BRSyncRun.h"
#include "sync/BRTtrssAnswer.h"
#include "sync/BRTtrssClient.h"

#include <atomic>

namespace brontle::test {
namespace {

TSyncOptions Options() {
    TSyncOptions options;
    options.http.connectTimeoutMs = 5000;
    options.http.totalTimeoutSeconds = 60;
    return options;
}

// "[[[...]]]" nested `depth` deep.
std::string Nested(std::size_t depth) {
    return std::string(depth, '[') + std::string(depth, ']');
}

// The message of the ESyncError the work raises; empty (and a failure) when none.
template <class Work> std::string SyncErrorOf(Work work) {
    try {
        work();
    } catch (const ESyncError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no error";
    return {};
}

class HostileServerTest : public SyncStoreTest {
protected:
    void SetUp() override {
        SyncStoreTest::SetUp();
        folderId_ = AddSyncAccount("Hostile", server_.Url(), "admin", "s3cret").folderId;
    }
    TSyncAccount Account() { return *FindSyncAccount(std::to_string(folderId_)); }
    TSyncCounts Sync() { return RunSync(Account(), Options()); }

    HostileTtrssServer server_;
    int folderId_ = -1;
};

TEST_F(HostileServerTest, AnswersPastTheLimitsAreRefusedAndTheNextSyncWorks) {
    const std::string deep = Nested(200000);
    std::string manyValues = "[0";
    for (std::size_t i = 0; i < kTtrssMaxAnswerValues; ++i)
        manyValues += ",0";
    manyValues += ']';
    const struct {
        std::string op;
        std::string body;
        std::string message;
    } cases[] = {
        {"login", deep, "nested more than 32 levels deep"},
        {"getCategories", R"({"seq":0,"status":0,"content":)" + deep + "}",
         "nested more than 32 levels deep"},
        {"getHeadlines", R"({"seq":0,"status":0,"content":[{"id":1,"feed_id":)" + deep + "}]}",
         "nested more than 32 levels deep"},
        {"getFeeds", R"({"seq":0,"status":0,"content":)" + manyValues + "}",
         "more than 500000 values"},
        {"getHeadlines",
         R"({"seq":0,"status":0,"content":[{"id":1,"feed_id":1,"content":")" +
             std::string(kTtrssMaxAnswerBytes, 'x') + "\"}]}",
         "more than 16 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op + ": " + c.message);
        server_.On(c.op, [&c](const nlohmann::json&, httplib::Response& response) {
            HostileTtrssServer::Raw(response, c.body);
        });
        const std::string error = SyncErrorOf([&] { Sync(); });
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.find("s3cret"), std::string::npos);
        EXPECT_NE(Account().lastError.find(c.message), std::string::npos);
        EXPECT_EQ(CountRows("SyncNode"), 0);
        server_.Restore(c.op);
    }
    EXPECT_EQ(Sync().feeds, 1);
    EXPECT_TRUE(Account().lastError.empty());
}

TEST_F(HostileServerTest, RedirectsAreReportedAndNothingIsSentWhereTheyPoint) {
    LocalHttpServer elsewhere;
    elsewhere.SetFallback([](const httplib::Request&, httplib::Response& response) {
        HostileTtrssServer::Reply(response, {{"session_id", "stolen"}});
    });
    const struct {
        std::string op;
        int status;
        std::string location;
        std::string named; // the address the message names
    } cases[] = {
        {"login", 307, elsewhere.Url("/api/"), elsewhere.Url("/api/")},
        {"login", 308, elsewhere.Url("/api/"), elsewhere.Url("/api/")},
        {"login", 301, elsewhere.Url("/tt-rss/api/"), elsewhere.Url("/tt-rss/api/")},
        {"getFeeds", 307, elsewhere.Url("/api/"), elsewhere.Url("/api/")},
        {"getHeadlines", 302, "/moved/api/", server_.Http().Url("/moved/api/")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.op + " " + std::to_string(c.status));
        server_.On(c.op, [&c](const nlohmann::json&, httplib::Response& response) {
            response.status = c.status;
            response.set_header("Location", c.location);
        });
        const std::string error = SyncErrorOf([&] { Sync(); });
        EXPECT_NE(error.find("redirected to " + c.named + "; check the address"), std::string::npos)
            << error;
        EXPECT_EQ(elsewhere.RequestCount(), 0u);
        // Checking a new account's login is refused the same way.
        if (c.op == "login") {
            EXPECT_THROW(VerifySyncLogin(server_.Url(), "admin", "s3cret", Options().http),
                         ESyncError);
        }
        EXPECT_EQ(elsewhere.RequestCount(), 0u);
        server_.Restore(c.op);
    }
    for (const auto& request : server_.Http().Requests())
        EXPECT_EQ(request.path, "/api/") << "a redirect was followed on the same server";
}

// A server that answers every page full: of the same headlines (it ignores skip and since_id),
// or of new ones for ever. The sync ends, after a bounded number of calls.
TEST_F(HostileServerTest, PagesThatNeverEndStopTheSyncAfterBoundedCalls) {
    struct Case {
        std::string name;
        bool newIdsOnEveryPage;
        std::size_t maxCalls;
    } cases[] = {
        // login, categories, feeds, two pages of each of the three lists
        {"same page", false, 3 + 2 * 3},
        {"new ids", true,
         3 + kSyncMaxPulledHeadlines / kTtrssPageSize + 2 * (kTtrssMaxListedIds / kTtrssPageSize) +
             2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<std::int64_t> next{1000};
        server_.On("getHeadlines", [&](const nlohmann::json& call, httplib::Response& response) {
            const bool withContent = call.value("show_content", false);
            nlohmann::json page = nlohmann::json::array();
            const std::int64_t first = c.newIdsOnEveryPage ? next.fetch_add(kTtrssPageSize) : 1;
            for (std::int64_t id = first; id < first + kTtrssPageSize; ++id)
                page.push_back({{"id", id},
                                {"feed_id", 1},
                                {"title", "Gull " + std::to_string(id)},
                                {"unread", true},
                                {"content", withContent ? "<p>gull</p>" : ""}});
            HostileTtrssServer::Reply(response, page);
        });
        // An account of its own: nothing pulled before.
        const int folder = AddSyncAccount(c.name, server_.Url(), "admin", "s3cret").folderId;
        const std::size_t before = server_.Http().RequestCount();
        const TSyncCounts counts = RunSync(*FindSyncAccount(std::to_string(folder)), Options());
        const std::size_t calls = server_.Http().RequestCount() - before;
        EXPECT_LE(calls, c.maxCalls);
        if (c.newIdsOnEveryPage) {
            EXPECT_EQ(static_cast<std::size_t>(counts.newItems), kSyncMaxPulledHeadlines);
            // The unread list was cut short and holds none of the articles pulled: taken as
            // whole, it would have marked every one of them read.
            EXPECT_EQ(counts.statesReceived, 0);
        } else {
            EXPECT_EQ(counts.newItems, kTtrssPageSize);
        }
    }
}

// Categories, feeds and articles numbered past 32 bits, where a number cut to 32 bits would name
// another feed (6000000002 cut is 1705032706, the second feed's id).
TEST_F(SyncStoreTest, IdsPast32BitsRoundTrip) {
    constexpr std::int64_t kCategory = 5000000001;
    constexpr std::int64_t kFeed = 6000000002;
    constexpr std::int64_t kOtherFeed = 1705032706;
    constexpr std::int64_t kArticle = 7000000003;
    FakeTtrssServer server;
    server.SetTree({{kCategory, "Far birds"}},
                   {{kFeed, kCategory, "Far gulls", "http://127.0.0.1:9/far.xml"},
                    {kOtherFeed, 0, "Near gulls", "http://127.0.0.1:9/near.xml"}});
    server.AddArticles(kArticle, 2, kFeed);
    server.AddArticles(kArticle + 2, 1, kOtherFeed);
    const int folder = AddSyncAccount("Far", server.Url(), "admin", "s3cret").folderId;
    auto account = [&] { return *FindSyncAccount(std::to_string(folder)); };

    TSyncCounts first = RunSync(account(), Options());
    EXPECT_EQ(first.feeds, 2);
    EXPECT_EQ(first.newItems, 3);
    EXPECT_EQ(account().lastArticleId, kArticle + 2);
    // Each article sits in its own feed, the far feed in its category's folder.
    auto feedOf = [](const std::string& title) {
        return static_cast<int>(
            SharedConnection()
                .QueryInt("SELECT FeedId FROM FeedItem WHERE Title = '" + title + "'")
                .value_or(-1));
    };
    const int farFeed = feedOf("Article " + std::to_string(kArticle));
    const int nearFeed = feedOf("Article " + std::to_string(kArticle + 2));
    EXPECT_NE(farFeed, nearFeed);
    EXPECT_EQ(feedOf("Article " + std::to_string(kArticle + 1)), farFeed);
    EXPECT_EQ(ParentOf(nearFeed)->id, folder);
    EXPECT_NE(ParentOf(farFeed)->id, folder);
    EXPECT_EQ(ParentOf(ParentOf(farFeed)->id)->id, folder);

    // A change made here goes out under the 64-bit id; one made there comes back.
    MarkItemsRead({ItemIdOfTitle("Article " + std::to_string(kArticle))}, true);
    server.SetArticle(kArticle + 1, true, true);
    TSyncCounts second = RunSync(account(), Options());
    EXPECT_EQ(second.statesSent, 1);
    EXPECT_EQ(server.UpdatedIds(), std::vector<std::string>{std::to_string(kArticle)});
    EXPECT_FALSE(server.ArticleById(kArticle).unread);
    EXPECT_TRUE(LocalStates()["Article " + std::to_string(kArticle + 1)].flagged);
    EXPECT_EQ(second.newItems, 0);

    UnsubscribeSyncFeed(farFeed, Options());
    EXPECT_EQ(server.UnsubscribedFeeds(), std::vector<std::int64_t>{kFeed});
}

// `brontle sync run` in a process of its own: an answer nested 200,000 deep ends the run with
// the error (no crash), kept for `sync status`, and the next run works.
TEST(HostileServerCliTest, ADeepAnswerEndsTheRunWithAnErrorAndTheNextRunWorks) {
    TempDir data;
    HostileTtrssServer server;
    WriteFile(data / "password", "s3cret\n");
    const std::vector<std::pair<std::string, std::string>> env = {{"HOME", data.str()},
                                                                  {"XDG_DATA_HOME", data.str()},
                                                                  {"XDG_CONFIG_HOME", data.str()},
                                                                  {"http_proxy", ""},
                                                                  {"HTTP_PROXY", ""},
                                                                  {"https_proxy", ""},
                                                                  {"HTTPS_PROXY", ""},
                                                                  {"all_proxy", ""},
                                                                  {"ALL_PROXY", ""},
                                                                  {"no_proxy", "*"},
                                                                  {"NO_PROXY", "*"}};
    auto cli = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--data", (data / "data").string()});
        return RunCli(args, env);
    };
    auto added = cli({"sync", "add", "--url", server.Url(), "--user", "admin", "--password-file",
                      (data / "password").string()});
    ASSERT_EQ(added.exitCode, 0) << added.err;

    const std::string deep = R"({"seq":0,"status":0,"content":)" + Nested(200000) + "}";
    server.On("getCategories", [&deep](const nlohmann::json&, httplib::Response& response) {
        HostileTtrssServer::Raw(response, deep);
    });
    auto run = cli({"sync", "run"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_NE(run.err.find("nested more than 32 levels deep"), std::string::npos) << run.err;
    EXPECT_NE(cli({"sync", "status"}).out.find("nested more than 32 levels deep"),
              std::string::npos);

    server.Restore("getCategories");
    auto again = cli({"sync", "run"});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.out.find("1 feeds"), std::string::npos) << again.out;
}

} // namespace
} // namespace brontle::test
