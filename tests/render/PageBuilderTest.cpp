// Reading-pane pages from a real database: the page kinds, the page files used in turn, the
// security key, "expandComments", what the three reads bring, and hostile item text rendered with
// the Classic style of the build.
#include "RenderTestSupport.h"

#include "platform/BRPaths.h"
#include "render/BRDisplayQueries.h"
#include "render/BRPageBuilder.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRFeeds.h"
#include "store/BRTree.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace brontle::test {
namespace {

namespace fs = std::filesystem;

// The search restarts one character past each match, so overlapping matches count: "aa" occurs
// three times in "aaaa". An empty part matches at every position and counts text.size() + 1.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The data-item-id values of a Classic page, in page order.
std::vector<int> ItemIdsOf(const std::string& page) {
    // A marker counts only when one or more digits and then a closing quote follow it. For example
    // data-item-id="12" gives 12, while data-item-id="" or data-item-id="12a" are skipped. A
    // marker whose digits run to the end of the page is skipped too, since end is then npos.
    std::vector<int> ids;
    const std::string marker = "data-item-id=\"";
    for (auto at = page.find(marker); at != std::string::npos; at = page.find(marker, at + 1)) {
        const auto digits = at + marker.size();
        const auto end = page.find_first_not_of("0123456789", digits);
        if (end != std::string::npos && end > digits && page[end] == '"')
            ids.push_back(std::stoi(page.substr(digits, end - digits)));
    }
    return ids;
}

// Members are built in declaration order: the isolated user folders first, then LC_ALL set to C,
// then the builder. SetUp opens the database file in the isolated data folder only after all of
// them exist, and TearDown shuts that database down after each test.
class PageBuilderTest : public ::testing::Test {
protected:
    void SetUp() override {
        OpenDatabase({(folders_.dataDir() / "brontle.db").string(), {}, {}, false});
    }
    void TearDown() override { ShutdownDatabase(); }

    // AddNode creates the feed node; the UPDATE then sets the Title and HomePage of the Feed row
    // with the same id directly, so the display reads exactly these values.
    int AddFeed(const std::string& title, const std::string& homePage = "http://example.com/") {
        auto feed = AddNode("http://example.com/" + title + ".xml", ntFeed, "", "", title);
        SharedConnection()
            .Prepare("UPDATE Feed SET Title = :title, HomePage = :home WHERE Id = :id")
            .Bind("title", title)
            .Bind("home", homePage)
            .Bind("id", feed->id)
            .Execute();
        return feed->id;
    }
    // The item is inserted straight into FeedItem. The published value fills both PublishedDate
    // and FirstSeen, the permalink is built from the title, and the author is always 'Someone'.
    // The id is the connection's last insert id, narrowed to int.
    int AddItem(int feedId, const std::string& title, double published,
                const std::string& description = "<p>Body</p>") {
        SharedConnection()
            .Prepare("INSERT INTO FeedItem (FeedId, Title, Description, Permalink, Author, "
                     "PublishedDate, FirstSeen) VALUES (:feed, :title, :description, :link, "
                     "'Someone', :published, :published)")
            .Bind("feed", feedId)
            .Bind("title", title)
            .Bind("description", description)
            .Bind("link", "http://example.com/" + title)
            .Bind("published", published)
            .Execute();
        return static_cast<int>(SharedConnection().LastInsertId());
    }
    // SQLite's || builds the description from the title, so a test can look for "says " followed
    // by the title on the page.
    void AddComment(int itemId, const std::string& title, double published) {
        SharedConnection()
            .Prepare("INSERT INTO Comment (FeedItemId, Title, Description, Author, PublishedDate) "
                     "VALUES (:item, :title, 'says ' || :title, 'Carol', :published)")
            .Bind("item", itemId)
            .Bind("title", title)
            .Bind("published", published)
            .Execute();
    }
    // Every enclosure gets the same type and length; only the URL varies, so a test can tell
    // enclosures apart by file name alone.
    void AddEnclosure(int itemId, const std::string& url) {
        SharedConnection()
            .Prepare("INSERT INTO Enclosure (FeedItemId, Type, Url, Length) VALUES (:item, "
                     "'audio/mpeg', :url, 1234)")
            .Bind("item", itemId)
            .Bind("url", url)
            .Execute();
    }

    // DisplayItems with the fixture's connection. It fails the test, rather than aborting it, when
    // no page comes back or none was written, and then returns an empty page. ASSERT cannot be
    // used here, because GoogleTest's ASSERT macros work only in functions that return void.
    TBRRenderedPage Display(const std::vector<int>& ids, const TBRPageSettings& settings = {}) {
        auto page = builder_.DisplayItems(ids, settings, SharedConnection());
        EXPECT_TRUE(page.has_value());
        if (!page)
            return {};
        EXPECT_TRUE(page->written);
        return *page;
    }

    IsolatedUserFolders folders_;
    ScopedEnv locale_{"LC_ALL", "C"};
    TBRPageBuilder builder_;
};

// One item gives an item page, several items of one feed give a feed page, and items of two feeds
// give a multifeed page. The body class names the kind, and the page shows as many data-item-id
// markers as itemCount says.
TEST_F(PageBuilderTest, KindFollowsTheItemsAndTheirFeeds) {
    const int a = AddFeed("A");
    const int b = AddFeed("B");
    const int a1 = AddItem(a, "a1", 38000), a2 = AddItem(a, "a2", 38001);
    const int b1 = AddItem(b, "b1", 38002);
    struct Case {
        std::vector<int> ids;
        int kind;
        const char* bodyClass;
    };
    const Case cases[] = {
        {{a1}, PageKindItem, "page page-item"},
        {{a1, a2}, PageKindFeed, "page page-feed"},
        {{a1, b1}, PageKindMultiFeed, "page page-multifeed"},
        {{a1, a2, b1}, PageKindMultiFeed, "page page-multifeed"},
        // The kind counts the items found, not the ids asked for.
        {{a1, 999999}, PageKindItem, "page page-item"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.ids));
        const TBRRenderedPage page = Display(c.ids);
        EXPECT_EQ(page.kind, c.kind);
        EXPECT_EQ(page.style, "Classic");
        const std::string text = ReadPageFile(page.pageFile);
        EXPECT_NE(text.find(std::string("<body class=\"") + c.bodyClass + "\""), std::string::npos);
        EXPECT_EQ(ItemIdsOf(text).size(), page.itemCount);
    }
}

// Twenty-two displays use numbers 0 to 20 and then 0 again. Display i writes file i mod 21, so the
// twenty-second display reuses 0.html and leaves 1 as the next number.
TEST_F(PageBuilderTest, PageFilesAreUsedInTurnFromZeroToTwenty) {
    const int item = AddItem(AddFeed("A"), "only", 38000);
    const std::string temp = GetTempFolder();
    EXPECT_EQ(builder_.NextPageNumber(), 0);
    EXPECT_EQ(builder_.LastPageFile(), "");
    std::vector<std::string> files;
    for (int i = 0; i < 22; ++i)
        files.push_back(Display({item}).pageFile);
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(files[i], temp + std::to_string(i) + ".html");
    EXPECT_EQ(files[21], temp + "0.html") << "after 20 the counter goes back to 0";
    EXPECT_EQ(builder_.NextPageNumber(), 1);
    EXPECT_EQ(builder_.LastPageFile(), files[21]);
    // The reused file holds the last display, with that display's key.
    EXPECT_NE(ReadPageFile(files[21]).find("const brontlePageKey = \"" +
                                           std::to_string(builder_.SecurityKey()) + "\""),
              std::string::npos);
}

// An empty id list returns no page and does not draw a new key. A stop that was requested before
// the call also returns no page: the page number is not used up, no last file is recorded and file
// 0 is not written.
TEST_F(PageBuilderTest, NothingHappensForNoIdsOrAStoppedDisplay) {
    const int item = AddItem(AddFeed("A"), "only", 38000);
    const int key = builder_.SecurityKey();
    EXPECT_FALSE(builder_.DisplayItems({}, TBRPageSettings{}, SharedConnection()));
    EXPECT_EQ(builder_.SecurityKey(), key);

    std::stop_source stop;
    stop.request_stop();
    EXPECT_FALSE(
        builder_.DisplayItems({item}, TBRPageSettings{}, SharedConnection(), stop.get_token()));
    EXPECT_EQ(builder_.NextPageNumber(), 0);
    EXPECT_EQ(builder_.LastPageFile(), "");
    EXPECT_FALSE(fs::exists(builder_.PageFilePath(0)));
}

// Each display's key lies in [100000, 999999), appears once in the page as the script constant and
// is the builder's current key. IsCurrentSecurityKey accepts only the exact decimal text; a blank,
// a sign, a leading zero or a trailing & makes it refuse. A new draw may repeat the last key, so
// the earlier key is checked only when the two differ, and three displays need only give two
// distinct keys.
TEST_F(PageBuilderTest, EachDisplayDrawsANewKeyThatThePageCarries) {
    const int feed = AddFeed("A");
    const std::vector<int> ids = {AddItem(feed, "one", 38000), AddItem(feed, "two", 38001)};
    EXPECT_FALSE(builder_.IsCurrentSecurityKey("0"));
    EXPECT_FALSE(builder_.IsCurrentSecurityKey(""));

    std::set<int> keys;
    int previous = 0;
    for (int i = 0; i < 3; ++i) {
        const TBRRenderedPage page = Display(ids);
        EXPECT_GE(page.securityKey, 100000);
        EXPECT_LT(page.securityKey, 999999);
        EXPECT_EQ(builder_.SecurityKey(), page.securityKey);
        const std::string key = std::to_string(page.securityKey);
        EXPECT_EQ(Count(ReadPageFile(page.pageFile), "const brontlePageKey = \"" + key + "\""), 1u)
            << "the page's scripts hold the key";
        EXPECT_TRUE(builder_.IsCurrentSecurityKey(key));
        for (const std::string& wrong : {" " + key, key + " ", "+" + key, "0" + key, key + "&"})
            EXPECT_FALSE(builder_.IsCurrentSecurityKey(wrong)) << wrong;
        if (previous != 0 && previous != page.securityKey) {
            EXPECT_FALSE(builder_.IsCurrentSecurityKey(std::to_string(previous)))
                << "an earlier page's key is refused";
        }
        previous = page.securityKey;
        keys.insert(page.securityKey);
    }
    EXPECT_GE(keys.size(), 2u) << "the key is drawn anew for each display";

    // low starts at 2^30, above any key, and high at 0, below any key. The extremes of 5000 draws
    // must stay within 100000 to 999998 inclusive. They must also come near both ends, as a loose
    // check that the draws cover the range.
    int low = 1 << 30, high = 0;
    for (int i = 0; i < 5000; ++i) {
        const int key = DrawSecurityKey();
        low = std::min(low, key);
        high = std::max(high, key);
    }
    EXPECT_GE(low, 100000);
    EXPECT_LE(high, 999998);
    EXPECT_LT(low, 200000) << "the keys spread over the whole range";
    EXPECT_GT(high, 900000);
}

// The key guards the page command channel from the start, and only the page's own scripts can
// read it: it stands once in the page, in a script carrying the page's nonce, and in no attribute
// a style sheet could select on.
TEST_F(PageBuilderTest, TheKeyIsRandomFromTheStartAndOnlyTheFirstScriptHoldsIt) {
    // A builder has a key in range from its construction, before any display, and still refuses
    // "0".
    std::set<int> first;
    for (int i = 0; i < 4; ++i) {
        TBRPageBuilder fresh;
        EXPECT_GE(fresh.SecurityKey(), 100000);
        EXPECT_LT(fresh.SecurityKey(), 999999);
        EXPECT_FALSE(fresh.IsCurrentSecurityKey("0"));
        first.insert(fresh.SecurityKey());
    }
    EXPECT_GE(first.size(), 2u) << "each builder draws its own key";

    const int feed = AddFeed("A");
    const std::vector<int> ids = {AddItem(feed, "one", 38000), AddItem(feed, "two", 38001)};
    // The checks run with remote pictures blocked and not blocked. The key's digits must occur
    // exactly once in the whole file, so they cannot also stand in an attribute or in text. If the
    // policy meta element is missing, the nested find yields npos and the assertion stops the
    // case.
    for (const bool blocked : {false, true}) {
        TBRPageSettings settings;
        settings.blockRemotePictures = blocked;
        const auto page = builder_.DisplayItems(ids, settings, SharedConnection());
        ASSERT_TRUE(page && page->written);
        const std::string text = ReadPageFile(page->pageFile);
        const std::string key = std::to_string(page->securityKey);
        ASSERT_EQ(Count(text, key), 1u) << text;
        const std::string script = "<script nonce=\"" + page->scriptNonce +
                                   "\">const brontlePageKey = \"" + key + "\";</script>";
        const auto policyEnd = text.find(">", text.find("http-equiv=\"Content-Security-Policy\""));
        ASSERT_NE(policyEnd, std::string::npos);
        EXPECT_EQ(text.substr(policyEnd + 1, script.size()), script)
            << "right after the policy, before the style's scripts";
        EXPECT_EQ(text.find("data-security-key"), std::string::npos);
    }
}

// expandIndividual expands an item only when it is alone on the page, while expandOverView expands
// every item on any page. With both on, the two items of a feed page are expanded. The expanded
// items carry expand-True and the rest carry a bare expand- marker. The counts cannot mix, because
// in expand-True the quote comes after True, not right after the dash.
TEST_F(PageBuilderTest, ExpandCommentsFollowsTheKindAndTheSettings) {
    const int feed = AddFeed("A");
    const int one = AddItem(feed, "one", 38000), two = AddItem(feed, "two", 38001);
    struct Case {
        bool individual, overview;
        std::vector<int> ids;
        std::size_t expanded;
    };
    const Case cases[] = {
        {false, false, {one}, 0}, {true, false, {one}, 1},      {true, false, {one, two}, 0},
        {false, true, {one}, 1},  {false, true, {one, two}, 2}, {true, true, {one, two}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.individual << c.overview << c.ids.size());
        TBRPageSettings settings;
        settings.expandIndividual = c.individual;
        settings.expandOverView = c.overview;
        const std::string page = ReadPageFile(Display(c.ids, settings).pageFile);
        EXPECT_EQ(Count(page, "data-expand=\"expand-True\""), c.expanded);
        EXPECT_EQ(Count(page, "data-expand=\"expand-\""), c.ids.size() - c.expanded);
    }
}

// RecreateOptions gives the test its own settings. DisplayItems is then called with only the ids,
// so it takes its settings from these options. The unknown style falls back to Classic. Sorting by
// title ascending puts Apple before Banana, although Banana was added first and published later.
// expandOverView expands both items.
TEST_F(PageBuilderTest, DisplayTakesItsSettingsFromTheOptions) {
    RecreateOptions(); // the settings file of this test's data folder
    const int feed = AddFeed("A");
    const int banana = AddItem(feed, "Banana", 38001), apple = AddItem(feed, "Apple", 38000);
    TBROptions& options = Options();
    options.SetCurrentStyle("NoSuchStyle");
    options.SetRemoveUnsafeHtml(false);
    options.SetExpandIndividual(false);
    options.SetExpandOverView(true);
    options.SetSortBy("Title");
    options.SetSortByDir(true);

    const TBRPageSettings settings = PageSettingsFromOptions();
    EXPECT_EQ(settings.currentStyle, "NoSuchStyle");
    EXPECT_FALSE(settings.removeUnsafeHtml);
    EXPECT_FALSE(settings.expandIndividual);
    EXPECT_TRUE(settings.expandOverView);
    // true here means ascending; the SQL test below shows a true sort turning into ASC.
    EXPECT_EQ(settings.sort, TItemSort("Title", true));

    auto page = builder_.DisplayItems({banana, apple});
    ASSERT_TRUE(page && page->written);
    EXPECT_EQ(page->style, "Classic");
    const std::string text = ReadPageFile(page->pageFile);
    EXPECT_EQ(ItemIdsOf(text), (std::vector<int>{apple, banana}));
    EXPECT_EQ(Count(text, "data-expand=\"expand-True\""), 2u);
}

// Three items across two feeds, with comments and enclosures on the first two only. Each item must
// show its own extras and none of another item's.
TEST_F(PageBuilderTest, ItemsComeInListOrderWithTheirOwnCommentsAndEnclosures) {
    const int a = AddFeed("A"), b = AddFeed("B");
    const int old = AddItem(a, "Zebra", 38000);
    const int mid = AddItem(b, "Apple", 38001);
    const int last = AddItem(a, "Mango", 38002);
    AddComment(old, "later comment", 38000.9);
    AddComment(old, "early comment", 38000.1);
    AddComment(mid, "other item's comment", 38001.5);
    AddEnclosure(old, "http://example.com/media/show.mp3");
    AddEnclosure(mid, "http://example.com/media/other.ogg");

    // The settings' default order: newest first.
    EXPECT_EQ(ItemIdsOf(ReadPageFile(Display({old, mid, last}).pageFile)),
              (std::vector<int>{last, mid, old}));
    TBRPageSettings byTitle;
    byTitle.sort = TItemSort("Title", true);
    // By title ascending the order is Apple (mid), Mango (last), Zebra (old).
    EXPECT_EQ(ItemIdsOf(ReadPageFile(Display({old, mid, last}, byTitle).pageFile)),
              (std::vector<int>{mid, last, old}));

    const std::string page = ReadPageFile(Display({old}).pageFile);
    const auto early = page.find("early comment"), later = page.find("later comment");
    ASSERT_NE(early, std::string::npos);
    ASSERT_NE(later, std::string::npos);
    // The early comment was added after the later one but published before it, so the order on the
    // page follows PublishedDate and not insertion.
    EXPECT_LT(early, later) << "comments in publication order";
    EXPECT_NE(page.find("says early comment"), std::string::npos);
    EXPECT_EQ(page.find("other item's comment"), std::string::npos);
    EXPECT_NE(page.find(">show.mp3<"), std::string::npos);
    EXPECT_EQ(page.find("other.ogg"), std::string::npos);
}

TEST_F(PageBuilderTest, DisplayReadsUseTheIdListAndTheCheckedSortColumnOnly) {
    // The sort column never comes from the setting's text itself.
    const std::string sql = detail::DisplayItemSql(TItemSort("Title; DROP TABLE FeedItem", true));
    EXPECT_NE(sql.find("WHERE FeedItem.Id IN (SELECT value FROM json_each(:ids)) AND "
                       "FeedItem.FeedId = Feed.Id ORDER BY "
                       "FeedItem.PublishedDate ASC, FeedItem.ID ASC"),
              std::string::npos)
        << sql;
    EXPECT_EQ(sql.find("DROP"), std::string::npos);

    // Each read looks its rows up by key; none walks a whole table, only the bound id list.
    for (const std::string& statement :
         {detail::DisplayItemSql(TItemSort()), detail::DisplayCommentSql(),
          detail::DisplayEnclosureSql()}) {
        // Column 3 of a SQLite EXPLAIN QUERY PLAN row is the step's detail text. Any SCAN step
        // must be over json_each, and at least one step must be a SEARCH.
        Statement plan = SharedConnection().Prepare("EXPLAIN QUERY PLAN " + statement);
        std::string steps;
        while (plan.Step()) {
            const std::string step = plan.Text(3);
            steps += step + "\n";
            if (step.find("SCAN") != std::string::npos) {
                EXPECT_NE(step.find("json_each"), std::string::npos) << statement << "\n" << step;
            }
        }
        EXPECT_NE(steps.find("SEARCH"), std::string::npos) << statement << "\n" << steps;
    }

    // A comment read that fails leaves the comments out; the items still come.
    const int item = AddItem(AddFeed("A"), "only", 38000);
    AddComment(item, "hidden", 38000.5);
    // Renaming the table makes only the comment read fail. The name is restored right after the
    // load, before any assertion can end the test.
    SharedConnection().Execute("ALTER TABLE Comment RENAME TO CommentAway");
    auto data = LoadDisplayData({item}, TItemSort(), SharedConnection());
    SharedConnection().Execute("ALTER TABLE CommentAway RENAME TO Comment");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->rows.size(), 1u);
    EXPECT_TRUE(data->comments.empty());
    EXPECT_FALSE(SharedConnection().InTransaction()) << "the read snapshot is closed";
}

// Hostile feed text stored in the database and displayed as the program does: nothing the feed
// wrote gets the page's script nonce, with or without the unsafe-markup filter, while the style's
// own script does.
TEST_F(PageBuilderTest, HostileItemTextNeverGetsTheScriptNonce) {
    const int feed = AddFeed("Evil");
    const std::string description =
        "<p>hello</p><script>document.title='BrontleCommand?Type=Delete&amp;Id=1'</script>"
        "<script src=\"classic.js\" charset=\"utf-8\"></script>"
        "<script nonce=\"guess\">steal()</script>"
        "<img src=\"x\" onerror=\"steal()\"><a href=\"javascript:steal()\">link</a>"
        "<iframe srcdoc=\"&lt;script&gt;steal()&lt;/script&gt;\"></iframe>";
    const int item = AddItem(feed, "</title><script>steal()</script>", 38000, description);
    AddComment(item, "<script>fromComment()</script>", 38000.5);

    for (bool removeUnsafe : {false, true}) {
        SCOPED_TRACE(removeUnsafe ? "filter on" : "filter off");
        TBRPageSettings settings;
        settings.removeUnsafeHtml = removeUnsafe;
        const TBRRenderedPage page = Display({item}, settings);
        const std::string text = ReadPageFile(page.pageFile);
        ASSERT_FALSE(page.scriptNonce.empty());
        ASSERT_NE(text.find("hello"), std::string::npos) << "the item is on the page";
        // The policy at the top of the head, and the nonce once in it, once on the script that
        // holds the page's key and once on the style's script: nowhere else.
        EXPECT_NE(text.find("<head><meta http-equiv=\"Content-Security-Policy\" content=\""
                            "script-src 'nonce-" +
                            page.scriptNonce + "'"),
                  std::string::npos);
        // The three occurrences are the policy, the key's script and the style's script. Only the
        // last two are nonce attributes.
        EXPECT_EQ(Count(text, page.scriptNonce), 3u);
        EXPECT_EQ(Count(text, "nonce=\"" + page.scriptNonce + "\""), 2u);
        EXPECT_NE(text.find("<script nonce=\"" + page.scriptNonce + "\">const brontlePageKey"),
                  std::string::npos);
        // The feed's own classic.js tag can only come later, in the body, so the first match is
        // the style's; the check against </head> confirms it, and fails if the tag is missing.
        const auto styleScript = text.find("<script src=\"classic.js\"");
        EXPECT_LT(styleScript, text.find("</head>"));
        EXPECT_NE(text.find("nonce=\"" + page.scriptNonce + "\"", styleScript), std::string::npos);
        // With the filter off the feed's scripts stay on the page, yet the counts above show that
        // none of them carries the page's nonce.
        if (!removeUnsafe) {
            EXPECT_NE(text.find("<script>steal()</script>"), std::string::npos);
            EXPECT_NE(text.find("<script nonce=\"guess\">steal()</script>"), std::string::npos);
        }
    }
}

} // namespace
} // namespace brontle::test
