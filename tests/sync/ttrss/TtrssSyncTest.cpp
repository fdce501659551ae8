// Synchronisation and `brontle sync` against a real Tiny Tiny RSS (Debian's package) on
// 127.0.0.1: subscribe, pull, push, following the server, the queue across program runs, paging
// through 1,000 headlines and two data folders that converge, also with a Google Reader API
// account (a stand-in) beside the Tiny Tiny RSS one.
#include "sync/SyncFixture.h"
#include "sync/ttrss/TtrssPeer.h"

#include "store/BRItemOps.h"
#include "support/FakeGreaderServer.h"
#include "support/LocalHttpServer.h"
#include "sync/BRSyncAccounts.h"
#include "sync/BRSyncRun.h"
#include "sync/BRTtrssClient.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <memory>
#include <set>

namespace brontle::test {
namespace {

// An RSS document of `count` items titled "<prefix> <n>".
std::string FeedDocument(const std::string& prefix, int count) {
    // For example, ("herons", 2) gives items titled "herons 1" and "herons 2", with guids herons1
    // and herons2 and links ending /herons/1 and /herons/2. All items share one publication date.
    std::string xml = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + prefix +
                      "</title><link>http://127.0.0.1/</link><description>d</description>";
    for (int n = 1; n <= count; ++n)
        xml += "<item><title>" + prefix + " " + std::to_string(n) +
               "</title><link>http://127.0.0.1/" + prefix + "/" + std::to_string(n) +
               "</link><guid>" + prefix + std::to_string(n) +
               "</guid><pubDate>Tue, 07 May 2024 18:05:00 +0000</pubDate><description>Body " +
               std::to_string(n) + "</description></item>";
    return xml + "</channel></rss>";
}

// The peer and the feed server are static and live for the whole suite, so articles that one test
// leaves on the server are still there in later tests. Each test still gets its own data folders
// and a fresh database.
class TtrssSyncTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        peer_ = std::make_unique<TtrssPeer>();
        feeds_ = std::make_unique<LocalHttpServer>();
    }
    static void TearDownTestSuite() {
        feeds_.reset();
        peer_.reset();
    }

    // When the peer did not start, the test fails if peers are required, or is skipped otherwise,
    // and the message says why.
    void SetUp() override {
        if (!peer_->Running()) {
            if (PeersRequired())
                FAIL() << peer_->Error();
            GTEST_SKIP() << peer_->Error();
        }
        RecreateOptions();
        OpenDatabase();
    }
    void TearDown() override { ShutdownDatabase(); }

    // Serves the document at /<name>.xml and returns its address.
    static std::string ServeFeed(const std::string& name, int count) {
        std::string body = FeedDocument(name, count);
        feeds_->Get("/" + name + ".xml", [body](const httplib::Request&, httplib::Response& res) {
            res.set_content(body, "application/rss+xml");
        });
        return feeds_->Url("/" + name + ".xml");
    }
    // Only the overall timeout is raised, to 120 seconds per request. Other HTTP settings keep
    // their defaults.
    static TSyncOptions Options() {
        TSyncOptions options;
        options.http.totalTimeoutSeconds = 120;
        return options;
    }
    // The first call in a test adds the account for the peer's address and credentials. Later
    // calls return the first stored account, so they are read back with whatever the last sync
    // wrote.
    TSyncAccount Account() {
        auto accounts = LoadSyncAccounts();
        if (accounts.empty())
            return AddSyncAccount("Server", peer_->Url(), peer_->User(), peer_->Password());
        return accounts.front();
    }
    std::unique_ptr<TTtrssClient> RawClient() {
        return std::make_unique<TTtrssClient>(peer_->Url(), peer_->User(), peer_->Password(),
                                              THttpClientSettings{});
    }
    // The server's headlines of one of its feeds, by title.
    std::map<std::string, TTtrssHeadline> ServerHeadlines(int serverFeedId) {
        // Fetches pages with a growing skip and stops at the first page shorter than
        // kTtrssPageSize. For example, with a page size of 200 and 450 headlines, the pages hold
        // 200, 200 and 50. A total that is an exact multiple costs one extra empty page, and a
        // repeated title keeps the later headline.
        std::map<std::string, TTtrssHeadline> byTitle;
        auto client = RawClient();
        for (int skip = 0;; skip += kTtrssPageSize) {
            auto page = client->GetHeadlines(serverFeedId, 0, skip, false, "all_articles");
            for (auto& headline : page)
                byTitle[headline.title] = headline;
            if (page.size() < static_cast<std::size_t>(kTtrssPageSize))
                return byTitle;
        }
    }
    // Looks up the server's id for a local feed node through SyncNode rows of Kind 1, and returns
    // -1 when none is found.
    static int ServerFeedOf(int localFeed) {
        return static_cast<int>(SharedConnection()
                                    .QueryInt("SELECT ServerId FROM SyncNode WHERE Kind = 1 AND "
                                              "NodeId = " +
                                              std::to_string(localFeed))
                                    .value_or(-1));
    }

    IsolatedUserFolders folders_;
    static std::unique_ptr<TtrssPeer> peer_;
    static std::unique_ptr<LocalHttpServer> feeds_;
};

std::unique_ptr<TtrssPeer> TtrssSyncTest::peer_;
std::unique_ptr<LocalHttpServer> TtrssSyncTest::feeds_;

// The feed is subscribed on the server, fetched there by the updater, and then pulled. Next, two
// local changes are pushed and checked on the server. Finally, two changes made directly on the
// server must come back as received states without queueing anything in return.
TEST_F(TtrssSyncTest, SubscribePullPushAndFollowTheServer) {
    TSyncAccount account = Account();
    const int feed =
        SubscribeSyncFeed(account, ServeFeed("herons", 3), account.folderId, Options());
    ASSERT_NE(peer_->Update().find("ok (3 articles)"), std::string::npos);
    TSyncCounts pulled = RunSync(Account(), Options());
    EXPECT_EQ(pulled.newItems, 3);
    auto states = LocalStates();
    ASSERT_EQ(states.size(), 3u);
    EXPECT_EQ(states["herons 1"], (TLocalState{true, false}));

    MarkItemsRead({ItemIdOfTitle("herons 1")}, true);
    SetItemsFlag({ItemIdOfTitle("herons 2")}, kFlagFlagged);
    EXPECT_EQ(RunSync(Account(), Options()).statesSent, 2);
    auto server = ServerHeadlines(ServerFeedOf(feed));
    EXPECT_FALSE(server["herons 1"].unread);
    EXPECT_TRUE(server["herons 2"].marked);
    EXPECT_TRUE(server["herons 3"].unread);

    RawClient()->UpdateArticles({server["herons 3"].id}, TTtrssField::Unread, false);
    RawClient()->UpdateArticles({server["herons 2"].id}, TTtrssField::Starred, false);
    EXPECT_EQ(RunSync(Account(), Options()).statesReceived, 2);
    states = LocalStates();
    EXPECT_EQ(states["herons 3"], (TLocalState{false, false}));
    EXPECT_EQ(states["herons 2"], (TLocalState{true, false}));
    EXPECT_EQ(CountRows("SyncQueue"), 0);
}

// The first sync takes in whatever the shared server already holds, so the count of 1,000 is
// measured against that baseline. The second sync must find nothing new, and all 1,000 titles must
// be distinct.
TEST_F(TtrssSyncTest, AThousandHeadlinesArriveCompleteAndOnce) {
    TSyncAccount account = Account();
    RunSync(account, Options()); // what earlier tests left on the server
    const int before = CountRows("FeedItem");
    SubscribeSyncFeed(Account(), ServeFeed("terns", 1000), account.folderId, Options());
    ASSERT_NE(peer_->Update().find("ok (1000 articles)"), std::string::npos);
    EXPECT_EQ(RunSync(Account(), Options()).newItems, 1000);
    EXPECT_EQ(RunSync(Account(), Options()).newItems, 0);
    EXPECT_EQ(CountRows("FeedItem") - before, 1000);
    auto titles = SharedConnection().QueryInt(
        "SELECT COUNT(DISTINCT Title) FROM FeedItem WHERE Title LIKE 'terns %'");
    EXPECT_EQ(titles.value_or(0), 1000);
}

// Two data folders, each its own program runs; `brontle mark` in one run, the sync in the next.
TEST_F(TtrssSyncTest, TwoMachinesConvergeAndTheQueueOutlivesTheProgram) {
    // The shared database of this test is closed here, because every CLI run below opens its own
    // data folder.
    ShutdownDatabase();
    TempDir machines;
    WriteFile(machines / "password", peer_->Password() + "\n");
    // Puts "--data <folder>" in front of each command, so every call is a separate program run on
    // one machine's folder.
    auto cli = [&](const std::string& machine, std::vector<std::string> args) {
        args.insert(args.begin(), {"--data", (machines / machine).string()});
        return RunCli(args);
    };
    for (const char* machine : {"laptop", "desktop"}) {
        auto added = cli(machine, {"sync", "add", "--url", peer_->Url(), "--user", peer_->User(),
                                   "--password-file", (machines / "password").string()});
        ASSERT_EQ(added.exitCode, 0) << added.err;
    }
    ServeFeed("plovers", 2);
    auto subscribed = cli("laptop", {"sync", "subscribe", "1", feeds_->Url("/plovers.xml")});
    // Tries account folder id 1 first. If that fails, the id is taken as the text before the first
    // tab in the status output.
    if (subscribed.exitCode != 0) { // the account folder's id differs: find it
        auto status = cli("laptop", {"sync", "status"});
        subscribed =
            cli("laptop", {"sync", "subscribe", status.out.substr(0, status.out.find('\t')),
                           feeds_->Url("/plovers.xml")});
    }
    ASSERT_EQ(subscribed.exitCode, 0) << subscribed.err;
    // The server's updater fetches the plover items, so that the following runs have something to
    // pull on both machines.
    peer_->Update();
    for (const char* machine : {"laptop", "desktop"})
        ASSERT_EQ(cli(machine, {"sync", "run"}).exitCode, 0);

    // Maps title to (status, flag) from `items --json`. By this test's own checks, a read item has
    // status 2, an unread one has status 0, and a flagged item has flag 1.
    auto itemsOf = [&](const std::string& machine) {
        std::map<std::string, std::pair<int, int>> items; // title -> (status, flag)
        auto listed = nlohmann::json::parse(cli(machine, {"items", "--json"}).out);
        for (const auto& item : listed)
            items[item["title"]] = {item["status"].get<int>(), item["flag"].get<int>()};
        return items;
    };
    // Returns "0" when no item has the title.
    auto idOf = [&](const std::string& machine, const std::string& title) {
        for (const auto& item : nlohmann::json::parse(cli(machine, {"items", "--json"}).out))
            if (item["title"] == title)
                return std::to_string(item["id"].get<int>());
        return std::string("0");
    };
    ASSERT_EQ(cli("laptop", {"mark", idOf("laptop", "plovers 1"), "read"}).exitCode, 0);
    ASSERT_EQ(cli("desktop", {"mark", idOf("desktop", "plovers 2"), "flagged"}).exitCode, 0);
    // The laptop's read mark is held in the queue until the next run, across separate program
    // runs.
    EXPECT_NE(cli("laptop", {"sync", "status"}).out.find("1 queued"), std::string::npos);
    // Laptop pushes its read mark, then desktop pushes its flag and pulls the read mark, and then
    // laptop pulls the flag. A single pass would leave the laptop without the desktop's change.
    for (const char* machine : {"laptop", "desktop", "laptop"})
        ASSERT_EQ(cli(machine, {"sync", "run"}).exitCode, 0);
    EXPECT_NE(cli("laptop", {"sync", "status"}).out.find("0 queued"), std::string::npos);
    auto laptop = itemsOf("laptop");
    EXPECT_EQ(laptop, itemsOf("desktop"));
    EXPECT_EQ(laptop["plovers 1"], (std::pair<int, int>{2, 0}));
    EXPECT_EQ(laptop["plovers 2"], (std::pair<int, int>{0, 1}));
}

// Each data folder holds a Tiny Tiny RSS account and a Google Reader API account at once; both
// kinds converge, each in its own folder, and their queues are kept apart.
TEST_F(TtrssSyncTest, TwoMachinesConvergeWithBothKindsOfAccountAtOnce) {
    ShutdownDatabase();
    FakeGreaderServer greader;
    greader.OfferFeed("http://127.0.0.1:9/knots.xml", "Knots", {"knots 1", "knots 2"});
    greader.Subscribe("http://127.0.0.1:9/knots.xml", "Waders");
    TempDir machines;
    WriteFile(machines / "password", peer_->Password() + "\n");
    WriteFile(machines / "api-password", std::string(FakeGreaderServer::kApiPassword) + "\n");
    auto cli = [&](const std::string& machine, std::vector<std::string> args) {
        args.insert(args.begin(), {"--data", (machines / machine).string()});
        return RunCli(args);
    };
    std::string ttrssAccount;
    for (const char* machine : {"laptop", "desktop"}) {
        auto added = cli(machine, {"sync", "add", "--url", peer_->Url(), "--user", peer_->User(),
                                   "--password-file", (machines / "password").string()});
        ASSERT_EQ(added.exitCode, 0) << added.err;
        // The account id is taken from the laptop's first "sync add" output, as the text before
        // the first tab, and used below to subscribe on the laptop.
        if (ttrssAccount.empty())
            ttrssAccount = added.out.substr(0, added.out.find('\t'));
        added = cli(machine, {"sync", "add", "--type", "greader", "--url", greader.SiteUrl(),
                              "--user", FakeGreaderServer::kUser, "--password-file",
                              (machines / "api-password").string()});
        ASSERT_EQ(added.exitCode, 0) << added.err;
    }
    auto subscribed = cli("laptop", {"sync", "subscribe", ttrssAccount, ServeFeed("avocets", 2)});
    ASSERT_EQ(subscribed.exitCode, 0) << subscribed.err;
    peer_->Update();
    for (const char* machine : {"laptop", "desktop"})
        ASSERT_EQ(cli(machine, {"sync", "run"}).exitCode, 0);

    auto itemsOf = [&](const std::string& machine) {
        std::map<std::string, std::pair<int, int>> items; // title -> (status, flag)
        for (const auto& item : nlohmann::json::parse(cli(machine, {"items", "--json"}).out))
            items[item["title"]] = {item["status"].get<int>(), item["flag"].get<int>()};
        return items;
    };
    auto idOf = [&](const std::string& machine, const std::string& title) {
        for (const auto& item : nlohmann::json::parse(cli(machine, {"items", "--json"}).out))
            if (item["title"] == title)
                return std::to_string(item["id"].get<int>());
        return std::string("0");
    };
    ASSERT_EQ(cli("laptop", {"mark", idOf("laptop", "avocets 1"), "read"}).exitCode, 0);
    ASSERT_EQ(cli("laptop", {"mark", idOf("laptop", "knots 1"), "read"}).exitCode, 0);
    ASSERT_EQ(cli("desktop", {"mark", idOf("desktop", "knots 2"), "flagged"}).exitCode, 0);
    // The same laptop, desktop, laptop order lets each machine's changes to both kinds of account
    // reach the other.
    for (const char* machine : {"laptop", "desktop", "laptop"}) {
        auto run = cli(machine, {"sync", "run"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    // The status must have one line for each of the two accounts, and neither may still report a
    // queued change.
    const std::string status = cli("laptop", {"sync", "status"}).out;
    EXPECT_EQ(std::count(status.begin(), status.end(), '\n'), 2) << status;
    EXPECT_EQ(status.find("1 queued"), std::string::npos) << status;
    auto laptop = itemsOf("laptop");
    EXPECT_EQ(laptop, itemsOf("desktop"));
    EXPECT_EQ(laptop["avocets 1"], (std::pair<int, int>{2, 0}));
    EXPECT_EQ(laptop["avocets 2"], (std::pair<int, int>{0, 0}));
    EXPECT_EQ(laptop["knots 1"], (std::pair<int, int>{2, 0}));
    EXPECT_EQ(laptop["knots 2"], (std::pair<int, int>{0, 1}));
    EXPECT_TRUE(greader.ItemTitled("knots 1")->read);
    EXPECT_TRUE(greader.ItemTitled("knots 2")->starred);
}

// A failed login check must throw the refusal message and add no feed rows to the store.
TEST_F(TtrssSyncTest, WrongPasswordIsRefusedAndNothingIsStored) {
    const int nodes = CountRows("Feed");
    try {
        VerifySyncLogin(peer_->Url(), peer_->User(), "not-the-password", {});
        ADD_FAILURE() << "accepted";
    } catch (const ESyncError& error) {
        EXPECT_NE(std::string(error.what()).find("refused the user name or password"),
                  std::string::npos);
    }
    EXPECT_EQ(CountRows("Feed"), nodes);
}

} // namespace
} // namespace brontle::test
