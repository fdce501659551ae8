// Synchronisation with a Google Reader API server (the stand-in answers as FreshRSS does): login,
// paging, read and starred both ways, subscribing, marking a feed read, the server's quirks, and
// the command line with two data folders and with both kinds of account in one.
#include "support/FakeGreaderServer.h"
#include "sync/FakeTtrssServer.h"
#include "sync/SyncFixture.h"

#include "common/BREscape.h"
#include "store/BRItemOps.h"
#include "store/BRTree.h"
#include "sync/BRGreaderClient.h"
#include "sync/BRSyncAccounts.h"
#include "sync/BRSyncRun.h"

#include <nlohmann/json.hpp>

#include <set>

namespace brontle::test {
namespace {

// Builds the numbered titles "prefix 1" up to "prefix count", so Titles("gull", 3) gives "gull 1",
// "gull 2" and "gull 3"; a count of zero or less gives an empty list.
std::vector<std::string> Titles(const std::string& prefix, int count) {
    std::vector<std::string> titles;
    for (int n = 1; n <= count; ++n)
        titles.push_back(prefix + " " + std::to_string(n));
    return titles;
}

// Every sync, login check and subscription in these tests uses the same limits: 5000 ms to connect
// and 60 seconds for a whole request.
TSyncOptions Options() {
    TSyncOptions options;
    options.http.connectTimeoutMs = 5000;
    options.http.totalTimeoutSeconds = 60;
    return options;
}

// Each test gets a fresh fake server and one Google Reader account pointed at its API address with
// the API password; folderId_ is both the account's local folder and the key Account() looks the
// account up by.
class GreaderSyncTest : public SyncStoreTest {
protected:
    void SetUp() override {
        SyncStoreTest::SetUp();
        // The account is added only after the base set-up, and the test keeps only its folder id.
        folderId_ = AddSyncAccount(TSyncKind::GoogleReader, "FreshRSS", server_.ApiUrl(),
                                   FakeGreaderServer::kUser, FakeGreaderServer::kApiPassword)
                        .folderId;
    }
    // Reads the account back from the store on every call, so fields such as lastError show what
    // the latest sync left.
    TSyncAccount Account() {
        auto account = FindSyncAccount(std::to_string(folderId_));
        EXPECT_TRUE(account.has_value());
        return *account;
    }
    // Each call is one full sync run on the account as it stands now.
    TSyncCounts Sync() { return RunSync(Account(), Options()); }
    // The local feed that stands for the server's feed.
    int LocalFeedOf(int serverFeed) {
        // SyncNode rows of Kind 1 link a server feed id to a local node; -1 comes back when no
        // such row exists.
        return static_cast<int>(
            SharedConnection()
                .QueryInt("SELECT NodeId FROM SyncNode WHERE Kind = 1 AND ServerId = " +
                          std::to_string(serverFeed))
                .value_or(-1));
    }
    std::string FeedAddress(const std::string& name) {
        return "http://127.0.0.1:9/" + name + ".xml";
    }
    // Offers a feed named and titled `name` with items "name 1" to "name count" but does not
    // subscribe to it; the count is returned so a test can keep it.
    int Offer(const std::string& name, int count) {
        server_.OfferFeed(FeedAddress(name), name, Titles(name, count));
        return count;
    }

    FakeGreaderServer server_;
    int folderId_ = -1;
};

TEST_F(GreaderSyncTest, LoginTakesTheApiPasswordAtTheApiOrTheSiteAddress) {
    struct {
        const char* name;
        std::string address;
        std::string password;
        const char* refusal; // empty: accepted
    } cases[] = {
        {"API address", server_.ApiUrl(), FakeGreaderServer::kApiPassword, ""},
        {"site address", server_.SiteUrl(), FakeGreaderServer::kApiPassword, ""},
        {"web password", server_.ApiUrl(), FakeGreaderServer::kWebPassword, "API password"},
        {"wrong password", server_.SiteUrl(), "guess", "refused the user name or password"},
    };
    // An accepted login must belong to a case with no refusal. A refused one must quote the
    // expected refusal, must not belong to an accepted case, and must never echo the password that
    // was tried.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            VerifySyncLogin(TSyncKind::GoogleReader, c.address, FakeGreaderServer::kUser,
                            c.password, Options().http);
            EXPECT_STREQ(c.refusal, "");
        } catch (const ESyncError& error) {
            EXPECT_NE(std::string(error.what()).find(c.refusal), std::string::npos) << error.what();
            EXPECT_STRNE(c.refusal, "");
            EXPECT_EQ(std::string(error.what()).find(c.password), std::string::npos);
        }
    }
}

// 600 gulls in the "Birds" label and 400 terns without a label, all in one account, so paging
// across several pages and feeds is exercised.
TEST_F(GreaderSyncTest, AThousandItemsArriveCompleteAndOnceWithTheirServerIds) {
    server_.OfferFeed(FeedAddress("gulls"), "Gulls", Titles("gull", 600));
    server_.OfferFeed(FeedAddress("terns"), "Terns", Titles("tern", 400));
    server_.Subscribe(FeedAddress("gulls"), "Birds");
    server_.Subscribe(FeedAddress("terns"), "");
    // The first sync brings all 1000 items and the second brings none, so nothing is fetched
    // twice.
    EXPECT_EQ(Sync().newItems, 1000);
    EXPECT_EQ(Sync().newItems, 0);
    EXPECT_EQ(CountRows("FeedItem"), 1000);
    // 1000 distinct titles in 1000 rows means no item was duplicated and none was dropped.
    EXPECT_EQ(SharedConnection().QueryInt("SELECT COUNT(DISTINCT Title) FROM FeedItem"), 1000);

    // The server's item ids and the ArticleId values kept in SyncItem must be the same set, with
    // none missing and none extra.
    std::set<std::int64_t> serverIds, localIds;
    for (const auto& item : server_.Items())
        serverIds.insert(item.id);
    Statement q = SharedConnection().Prepare("SELECT ArticleId FROM SyncItem");
    while (q.Step())
        localIds.insert(q.Int(0));
    EXPECT_EQ(localIds, serverIds);
    // Asking for all at once (n=0) is answered with a continuation for ever.
    for (const auto& request : server_.Http().Requests())
        EXPECT_EQ(request.target.find("n=0"), std::string::npos) << request.target;

    // Later syncs download only the items that are new here.
    server_.Http().ClearRequests();
    // The request log was cleared first, so only the requests of the next sync are checked.
    server_.Crawl(1, {"late gull"});
    EXPECT_EQ(Sync().newItems, 1);
    const std::string lateId = GreaderLongItemId(server_.ItemTitled("late gull")->id);
    // Every content request of that sync asks for the late item alone, by its long id escaped for
    // a form body.
    for (const auto& request : server_.Http().Requests())
        if (request.path.find("/stream/items/contents") != std::string::npos ||
            request.path.find("/stream/contents") != std::string::npos) {
            EXPECT_EQ(request.body, "i=" + EscapeUrlComponent(lateId)) << request.target;
        }
}

TEST_F(GreaderSyncTest, ReadAndStarredTravelBothWaysAndAnUnsentChangeWins) {
    Offer("gulls", 4);
    server_.Subscribe(FeedAddress("gulls"), "Birds");
    Sync();
    MarkItemsRead({ItemIdOfTitle("gulls 1")}, true);
    SetItemsFlag({ItemIdOfTitle("gulls 2")}, kFlagFlagged);
    // Two changes were made here, one read mark and one flag, and both are sent.
    EXPECT_EQ(Sync().statesSent, 2);
    EXPECT_TRUE(server_.ItemTitled("gulls 1")->read);
    EXPECT_TRUE(server_.ItemTitled("gulls 2")->starred);
    EXPECT_FALSE(server_.ItemTitled("gulls 3")->read);

    // These server-side changes come in on the next sync, because nothing is queued for those
    // items here.
    server_.SetItemState("gulls 1", false, false);
    server_.SetItemState("gulls 3", true, true);
    // Read here, unread there (marked read and unread again by another reader): the change made
    // here waits unsent, is sent first and wins.
    server_.SetItemState("gulls 4", false, false);
    MarkItemsRead({ItemIdOfTitle("gulls 4")}, true);
    // The local read mark waits as one queued change until the next sync.
    EXPECT_EQ(CountRows("SyncQueue"), 1);
    Sync();
    // TLocalState reads as (unread, flagged), as these checks show: gulls 1, made unread on the
    // server, comes back as {true, false}, and gulls 3, read and starred there, as {false, true}.
    auto states = LocalStates();
    EXPECT_EQ(states["gulls 1"], (TLocalState{true, false}));
    EXPECT_EQ(states["gulls 2"], (TLocalState{true, true}));
    EXPECT_EQ(states["gulls 3"], (TLocalState{false, true}));
    EXPECT_EQ(states["gulls 4"], (TLocalState{false, false}));
    EXPECT_TRUE(server_.ItemTitled("gulls 4")->read);
    // Once the queued change is sent, the queue is empty.
    EXPECT_EQ(CountRows("SyncQueue"), 0);
}

TEST_F(GreaderSyncTest, SubscribingAndUnsubscribingActOnTheServer) {
    Offer("gulls", 2);
    Offer("terns", 3);
    server_.Subscribe(FeedAddress("gulls"), "Birds");
    Sync();
    // The "Birds" label on the server has become a local folder node, which gives the target for
    // the next subscription.
    const int birdsFolder =
        static_cast<int>(SharedConnection()
                             .QueryInt("SELECT Id FROM Feed WHERE Title = 'Birds' AND Type = " +
                                       std::to_string(static_cast<int>(ntFolder)))
                             .value_or(-1));
    ASSERT_GT(birdsFolder, 0);

    // Subscribing into the Birds folder labels the new server feed "Birds", puts the local feed
    // under that folder and pulls its items at once.
    const int terns = SubscribeSyncFeed(Account(), FeedAddress("terns"), birdsFolder, Options());
    ASSERT_EQ(server_.Feeds().size(), 2u);
    EXPECT_EQ(server_.Feeds()[1].label, "Birds");
    EXPECT_EQ(ParentOf(terns)->id, birdsFolder);
    EXPECT_EQ(LocalStates().count("terns 3"), 1u);
    // Subscribing again to what the server holds already gives the same feed.
    EXPECT_EQ(SubscribeSyncFeed(Account(), FeedAddress("terns"), folderId_, Options()), terns);

    // The node count is taken before the failed subscription, which must add no feed or folder.
    const int nodes = CountRows("Feed");
    try {
        SubscribeSyncFeed(Account(), FeedAddress("nothing-there"), folderId_, Options());
        ADD_FAILURE() << "subscribed";
    } catch (const ESyncError& error) {
        EXPECT_NE(std::string(error.what()).find("gives no reason"), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(CountRows("Feed"), nodes);

    // Unsubscribing removes the feed on the server and takes the local node out of the account.
    UnsubscribeSyncFeed(terns, Options());
    ASSERT_EQ(server_.Feeds().size(), 1u);
    EXPECT_EQ(server_.Feeds()[0].url, FeedAddress("gulls"));
    EXPECT_FALSE(IsSyncedFeed(terns));
    EXPECT_EQ(SyncAccountOfNode(terns), std::nullopt);
}

TEST_F(GreaderSyncTest, RenamingAndMovingAFeedHereActOnTheServer) {
    Offer("gulls", 1);
    Offer("terns", 1);
    const int gulls = server_.Subscribe(FeedAddress("gulls"), "Birds");
    server_.Subscribe(FeedAddress("terns"), "Coast");
    Sync();
    const int local = LocalFeedOf(gulls);
    // Gives -1 when no node has that title.
    auto folderTitled = [](const std::string& title) {
        Statement q = SharedConnection().Prepare("SELECT Id FROM Feed WHERE Title = :T");
        q.Bind("T", title);
        return q.Step() ? static_cast<int>(q.Int(0)) : -1;
    };
    // Gives an empty Feed when the server no longer lists the gulls feed.
    auto serverGulls = [&] {
        for (const auto& feed : server_.Feeds())
            if (feed.id == gulls)
                return feed;
        return FakeGreaderServer::Feed{};
    };

    EXPECT_TRUE(RenameSyncFeed(local, "Harbour gulls", Options()));
    EXPECT_EQ(serverGulls().title, "Harbour gulls");

    // The moves go to Coast, then to the account's own folder (no label), then back to Birds; the
    // expected server label follows each place.
    struct {
        int folder;
        const char* label;
    } moves[] = {
        {folderTitled("Coast"), "Coast"}, {folderId_, ""}, {folderTitled("Birds"), "Birds"}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.label);
        // The node is moved locally first, and MoveSyncFeed then sends the new place to the
        // server.
        MoveNodeOrThrow(local, move.folder, amLastChild);
        EXPECT_TRUE(MoveSyncFeed(local, Options()));
        EXPECT_EQ(serverGulls().label, move.label);
        Sync(); // the server's place is the one given here: the feed stays
        EXPECT_EQ(ParentOf(local)->id, move.folder);
    }
    // After the rename and three moves there is still exactly one "Harbour gulls" node.
    EXPECT_EQ(SharedConnection().QueryInt("SELECT COUNT(*) FROM Feed WHERE Title = "
                                          "'Harbour gulls'"),
              1);

    // A folder directly under the Feeds root lies outside the account, so pushing a move there
    // must be refused.
    TAddNodeOptions underFeeds;
    underFeeds.targetNodeId = FindNodeOfType(ntFeeds)->id;
    const int outside = AddNode("Elsewhere", ntFolder, "", "", "", underFeeds)->id;
    MoveNodeOrThrow(local, outside, amLastChild);
    EXPECT_THROW(MoveSyncFeed(local, Options()), ESyncError);
}

TEST_F(GreaderSyncTest, MarkingAFeedReadLeavesItemsNeverSeenUnread) {
    Offer("gulls", 3);
    const int serverFeed = server_.Subscribe(FeedAddress("gulls"), "");
    Sync();
    // These two items exist only on the server until the next sync.
    server_.Crawl(serverFeed, {"late gull 1", "late gull 2"});
    // Marking the local feed read covers only the items already pulled here, so the two late items
    // stay unread.
    MarkFeedsRead({LocalFeedOf(serverFeed)}, true);
    Sync();
    for (const auto& item : server_.Items())
        EXPECT_EQ(item.read, item.title.rfind("gulls", 0) == 0) << item.title;
    auto states = LocalStates();
    EXPECT_EQ(states["gulls 1"], (TLocalState{false, false}));
    EXPECT_EQ(states["late gull 2"], (TLocalState{true, false}));
}

TEST_F(GreaderSyncTest, QuirksOfTheServerAreSurvived) {
    // The title holds & and angle brackets, which must arrive exactly as offered.
    server_.OfferFeed(FeedAddress("gulls"), "Gulls", {"Black-headed gulls & the <ferry>"});
    const int gulls = server_.Subscribe(FeedAddress("gulls"), "Birds");
    Offer("terns", 2);
    const int terns = server_.Subscribe(FeedAddress("terns"), "");
    Sync();
    // Titles come with fullwidth look-alikes; the feeds' own categories ("birds") are no folder.
    EXPECT_EQ(LocalStates().count("Black-headed gulls & the <ferry>"), 1u);
    EXPECT_EQ(SharedConnection().QueryInt("SELECT COUNT(*) FROM Feed WHERE Title = 'birds'"), 0);

    // Crawled later but dated long ago: the pull goes by the storing time, so it arrives.
    server_.SetNow(1797300000);
    server_.Crawl(gulls, {"old news found late"});
    // Starred on the server and then gone with its feed: the feed leaves the account.
    server_.SetItemState("terns 1", false, true);
    Sync();
    server_.Unsubscribe(terns);
    // The local node is looked up while the server feed is still mapped, because the next sync
    // drops that mapping.
    const int localTerns = LocalFeedOf(terns);
    auto counts = Sync();
    // Only the gulls feed is counted once the terns feed has left the account.
    EXPECT_EQ(counts.feeds, 1);
    EXPECT_EQ(LocalStates().count("old news found late"), 1u);
    EXPECT_FALSE(IsSyncedFeed(localTerns));
    EXPECT_EQ(SyncAccountOfNode(localTerns), std::nullopt);
    // Nothing pulled twice, though each pull starts a little before the newest item.
    EXPECT_EQ(SharedConnection().QueryInt("SELECT COUNT(*) - COUNT(DISTINCT ArticleId) FROM "
                                          "SyncItem"),
              0);
}

// Answers a sync must not trust: pages that never end, and an answer nested past the limit.
TEST_F(GreaderSyncTest, EndlessPagesAndDeepAnswersStopTheSyncSafely) {
    // 250 items, and a server that answers every page as if no continuation had been given.
    Offer("gulls", 250);
    server_.Subscribe(FeedAddress("gulls"), "");
    server_.SetIgnoresContinuation(true);
    EXPECT_EQ(Sync().newItems, 250);
    // Every request whose path holds /stream/ is one page; fewer than 10 shows the pager stopped
    // without an end marker.
    std::size_t pages = 0;
    for (const auto& request : server_.Http().Requests())
        pages += request.path.find("/stream/") != std::string::npos;
    EXPECT_LT(pages, 10u);

    server_.SetIgnoresContinuation(false);
    // 100000 open brackets closed 100000 times, far past the nesting limit, as the answer to
    // tag/list.
    server_.SetRawAnswer("tag/list", std::string(100000, '[') + std::string(100000, ']'));
    // The item count is taken before a late item is offered, which must not arrive while the
    // answer is refused.
    const int items = CountRows("FeedItem");
    server_.Crawl(1, {"late gull"});
    try {
        Sync();
        ADD_FAILURE() << "synced";
    } catch (const ESyncError& error) {
        EXPECT_NE(std::string(error.what()).find("nested more than 32 levels deep"),
                  std::string::npos)
            << error.what();
    }
    EXPECT_EQ(CountRows("FeedItem"), items);
    // The error is kept on the account as well as thrown.
    EXPECT_NE(Account().lastError.find("nested"), std::string::npos);
    // With the raw answer emptied, the next sync must bring the late gull and clear lastError.
    server_.SetRawAnswer("tag/list", "");
    EXPECT_EQ(Sync().newItems, 1);
    EXPECT_EQ(Account().lastError, "");
}

TEST(GreaderIdTest, BothFormsOfAnItemIdAreRead) {
    struct {
        const char* text;
        std::optional<std::int64_t> id;
    } cases[] = {
        {"tag:google.com,2005:reader/item/0006628cdca68951", 0x0006628cdca68951},
        {"1797206997109073", 1797206997109073},
        {"6628cdca68951", 0x6628cdca68951},
        {"tag:google.com,2005:reader/item/0006628900000001", 0x0006628900000001},
        {"tag:google.com,2005:reader/item/xyz", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
    };
    // The long tag form and a bare string with hex letters are read as hex, a digits-only string
    // is read as decimal, and bad hex, an empty string or a number past the int64 maximum (20
    // nines) gives nothing.
    for (const auto& c : cases)
        EXPECT_EQ(GreaderItemIdOf(c.text), c.id) << c.text;
    // Sent in the long form, padded: an id whose hex has only digits is not taken as decimal.
    EXPECT_EQ(GreaderLongItemId(0x0006628900000001),
              "tag:google.com,2005:reader/item/0006628900000001");
    // The long form always reads back as hex, so ids whose hex has only digits survive the round
    // trip.
    EXPECT_EQ(GreaderItemIdOf(GreaderLongItemId(0x0006628900000001)), 0x0006628900000001);
}

// A server that answers with a redirect: reported, and nothing is sent where it points.
TEST(GreaderRedirectTest, RedirectsAreReportedAndNotFollowed) {
    // `server` answers every request with a 302 pointing at `elsewhere`.
    LocalHttpServer elsewhere, server;
    server.SetFallback([&](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", elsewhere.Url("/api/greader.php/accounts/ClientLogin"));
    });
    try {
        VerifySyncLogin(TSyncKind::GoogleReader, server.Url("/api/greader.php"), "admin",
                        "api-s3cret", Options().http);
        ADD_FAILURE() << "accepted";
    } catch (const ESyncError& error) {
        EXPECT_NE(std::string(error.what()).find("redirected to " + elsewhere.Url("/")),
                  std::string::npos)
            << error.what();
    }
    // The redirect is reported and never followed, so `elsewhere` sees no request at all.
    EXPECT_EQ(elsewhere.RequestCount(), 0u);
}

// Runs the command line inside one temporary folder: HOME and the XDG folders point into it, and
// the proxy variables are blanked with no_proxy set to "*" so that requests to the local servers
// go direct.
struct TCli {
    TempDir data;
    std::vector<std::pair<std::string, std::string>> env = {{"HOME", data.str()},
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

    // The password file holds the API password followed by a newline.
    TCli() { WriteFile(data / "password", std::string(FakeGreaderServer::kApiPassword) + "\n"); }
    // Each machine name becomes its own data folder under the temporary folder, passed with --data
    // ahead of the other arguments.
    CommandResult Run(const std::string& machine, std::vector<std::string> args) {
        args.insert(args.begin(), {"--data", (data / machine).string()});
        return RunCli(args, env);
    }
    std::string Password() { return (data / "password").string(); }
    // Title -> (status, flag) of every item of a data folder.
    std::map<std::string, std::pair<int, int>> Items(const std::string& machine) {
        std::map<std::string, std::pair<int, int>> items;
        // The JSON list from `items --json` gives each item's title, status and flag.
        for (const auto& item : nlohmann::json::parse(Run(machine, {"items", "--json"}).out))
            items[item["title"]] = {item["status"].get<int>(), item["flag"].get<int>()};
        return items;
    }
    // Gives "0" when no item has that title.
    std::string IdOf(const std::string& machine, const std::string& title) {
        for (const auto& item : nlohmann::json::parse(Run(machine, {"items", "--json"}).out))
            if (item["title"] == title)
                return std::to_string(item["id"].get<int>());
        return "0";
    }
};

// Two data folders, each its own program runs, meeting at the server.
TEST(GreaderCliTest, TwoDataFoldersConvergeThroughTheServer) {
    FakeGreaderServer server;
    server.OfferFeed("http://127.0.0.1:9/plovers.xml", "Plovers", Titles("plovers", 3));
    TCli cli;
    // A wrong user is refused with a non-zero exit, and no account is left behind, so `sync
    // status` prints nothing.
    auto refused = cli.Run("laptop", {"sync", "add", "--type", "greader", "--url", server.ApiUrl(),
                                      "--user", "nobody", "--password-file", cli.Password()});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_EQ(cli.Run("laptop", {"sync", "status"}).out, "");
    // The "fever" type is refused even with good credentials.
    EXPECT_NE(cli.Run("laptop", {"sync", "add", "--type", "fever", "--url", server.ApiUrl(),
                                 "--user", "admin", "--password-file", cli.Password()})
                  .exitCode,
              0);
    std::map<std::string, std::string> account;
    for (const char* machine : {"laptop", "desktop"}) {
        // Both machines add the account at the site address; the account id is the text before the
        // first tab of the output.
        auto added =
            cli.Run(machine, {"sync", "add", "--type", "greader", "--url", server.SiteUrl(),
                              "--user", "admin", "--password-file", cli.Password()});
        ASSERT_EQ(added.exitCode, 0) << added.err;
        account[machine] = added.out.substr(0, added.out.find('\t'));
        EXPECT_NE(added.out.find("Google Reader API (admin)"), std::string::npos) << added.out;
    }
    // Only the laptop subscribes, and the desktop gets the feed through its next run.
    auto subscribed = cli.Run(
        "laptop", {"sync", "subscribe", account["laptop"], "http://127.0.0.1:9/plovers.xml"});
    ASSERT_EQ(subscribed.exitCode, 0) << subscribed.err;
    ASSERT_EQ(cli.Run("desktop", {"sync", "run"}).exitCode, 0);

    ASSERT_EQ(cli.Run("laptop", {"mark", cli.IdOf("laptop", "plovers 1"), "read"}).exitCode, 0);
    ASSERT_EQ(cli.Run("desktop", {"mark", cli.IdOf("desktop", "plovers 2"), "flagged"}).exitCode,
              0);
    // The laptop's read mark waits as one queued change.
    EXPECT_NE(cli.Run("laptop", {"sync", "status"}).out.find("1 queued"), std::string::npos);
    // Laptop, desktop, laptop: the laptop sends its read mark, the desktop sends its flag and
    // receives the read mark, and the laptop then receives the flag.
    for (const char* machine : {"laptop", "desktop", "laptop"}) {
        auto run = cli.Run(machine, {"sync", "run"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    EXPECT_NE(cli.Run("laptop", {"sync", "status"}).out.find("0 queued"), std::string::npos);
    auto laptop = cli.Items("laptop");
    EXPECT_EQ(laptop, cli.Items("desktop"));
    // Going by these checks, a read item has status 2 and a flagged item has flag 1.
    EXPECT_EQ(laptop["plovers 1"], (std::pair<int, int>{2, 0}));
    EXPECT_EQ(laptop["plovers 2"], (std::pair<int, int>{0, 1}));
    EXPECT_EQ(laptop["plovers 3"], (std::pair<int, int>{0, 0}));

    // The feed of the first listed item, the only feed either machine holds.
    auto feed = nlohmann::json::parse(cli.Run("desktop", {"items", "--json"}).out)[0]["feedId"];
    auto gone = cli.Run("desktop", {"sync", "unsubscribe", std::to_string(feed.get<int>())});
    EXPECT_EQ(gone.exitCode, 0) << gone.err;
    // Unsubscribing from the desktop removes the feed from the server.
    EXPECT_TRUE(server.Feeds().empty());
}

// A Tiny Tiny RSS account and a Google Reader API account in one data folder: each pulls its own
// server's feeds into its own folder and keeps its own status.
TEST(GreaderCliTest, BothKindsOfAccountSideBySide) {
    FakeGreaderServer greader;
    greader.OfferFeed("http://127.0.0.1:9/plovers.xml", "Plovers", Titles("plovers", 2));
    greader.Subscribe("http://127.0.0.1:9/plovers.xml", "Waders");
    FakeTtrssServer ttrss;
    ttrss.AddArticles(1, 3);
    TCli cli;
    // Each account reads its own password file.
    WriteFile(cli.data / "ttrss-password", "s3cret\n");
    // An account added without --type is a Tiny Tiny RSS account, as the run's report below shows.
    auto first = cli.Run("one", {"sync", "add", "--url", ttrss.Url(), "--user", "admin",
                                 "--password-file", (cli.data / "ttrss-password").string()});
    ASSERT_EQ(first.exitCode, 0) << first.err;
    auto second = cli.Run("one", {"sync", "add", "--type", "greader", "--url", greader.ApiUrl(),
                                  "--user", "admin", "--password-file", cli.Password()});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    // One run syncs both accounts and prints one line for each.
    auto run = cli.Run("one", {"sync", "run"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("Tiny Tiny RSS (admin): 1 feeds, 3 new items"), std::string::npos)
        << run.out;
    EXPECT_NE(run.out.find("Google Reader API (admin): 1 feeds, 2 new items"), std::string::npos)
        << run.out;

    auto items = cli.Items("one");
    // Three Tiny Tiny RSS articles and two plovers, all unread and unflagged.
    EXPECT_EQ(items.size(), 5u);
    EXPECT_EQ(items["Article 1"], (std::pair<int, int>{0, 0}));
    EXPECT_EQ(items["plovers 1"], (std::pair<int, int>{0, 0}));
    // The status names both servers' addresses.
    const std::string status = cli.Run("one", {"sync", "status"}).out;
    EXPECT_NE(status.find(ttrss.Url()), std::string::npos) << status;
    EXPECT_NE(status.find(greader.ApiUrl()), std::string::npos) << status;
}

} // namespace
} // namespace brontle::test
