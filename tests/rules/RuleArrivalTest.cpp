// Rules on arrival: the refresh's merge judges each new item once, before it is stored, so the
// counts are right the moment the items are committed. The fetch is a stand-in that hands over
// parsed documents; everything after it (merge, rules, store) is the program's own.
#include "RulesFixture.h"
#include "rules/BRRuleArrival.h"
#include "rules/BRRuleStore.h"
#include "store/BRFeedItems.h"
#include "store/BRFeedRefresh.h"

#include <map>
#include <mutex>

namespace brontle::test {
namespace {

using F = TRuleField;
using O = TRuleOperator;
using A = TRuleAction;

// One item as the fetcher hands it over; the tests that give three values leave rawDate empty.
struct ItemSpec {
    std::string title;
    std::string author;
    std::string description;
    std::string rawDate = {}; // read by the test's date reader as a day count
};

// Serves parsed documents by address through the fetcher installed in SetUp, then refreshes feeds
// and reads back each stored item's status, flag and node; Serve and the fetcher both take mutex_
// before touching documents_.
class RuleArrivalTest : public RulesTest {
protected:
    void SetUp() override {
        RulesTest::SetUp();
        // Installed before any refresh, so every RefreshFeed in these tests judges the new items
        // during its merge.
        InstallRulesOnArrival();
        SetFeedFetcher([this](const TFeedFetchRequest& request) {
            std::lock_guard lock(mutex_);
            auto feed = std::make_unique<TBRFeed>();
            // operator[] on the map adds an empty entry for an address never served, so such a
            // fetch returns a feed with an empty title and no items.
            const auto& document = documents_[request.address];
            feed->title = document.first;
            for (const auto& served : document.second) {
                auto item = TBRFeedItem::Create(feed.get());
                item->title = served.title;
                item->author = served.author;
                item->description = served.description;
                // The permalink follows from the title alone, so an item served again in a later
                // refresh carries the same permalink as before.
                item->permalink = "http://example.test/" + served.title;
                item->rawPublishedDate = served.rawDate;
            }
            return feed;
        });
    }
    void TearDown() override {
        // Both hooks are cleared before the base teardown, so the fetcher, which captures this,
        // does not stay installed after the fixture.
        SetPublishedDateReader({});
        SetFeedFetcher({});
        RulesTest::TearDown();
    }

    void Serve(const std::string& address, const std::string& title, std::vector<ItemSpec> items) {
        std::lock_guard lock(mutex_);
        // Replaces the whole document for the address: a later call must list every item the feed
        // still serves, not only the new ones.
        documents_[address] = {title, std::move(items)};
    }

    TBRRefreshOutcome Refresh(int feedId) {
        TBRFeed feed;
        feed.id = feedId;
        EXPECT_TRUE(feed.Load());
        TBRRefreshOutcome outcome = RefreshFeed(feed);
        EXPECT_TRUE(SaveRefreshedFeed(feed));
        EXPECT_EQ(outcome.errorMessage, "");
        return outcome;
    }

    // "<status> <flag> <node>" of the item with this title.
    std::string State(const std::string& title) {
        Statement q = Db().Prepare(
            "SELECT FeedItemStatus, FlagStatus, FeedId FROM FeedItem WHERE Title = :T");
        q.Bind("T", title);
        // Only the first matching row is read, so titles must differ within a test, and no row
        // gives "missing"; a found row gives e.g. "2 0 7": status 2 after MarkRead, flag 1 after
        // Flag, and the node, which becomes the Deleted Items node after Delete.
        if (!q.Step())
            return "missing";
        return std::to_string(q.Int(0)) + " " + std::to_string(q.Int(1)) + " " +
               std::to_string(q.Int(2));
    }

    int UnreadIn(int feedId) { return ReadStatusCounts(0)[feedId]; }

    std::mutex mutex_;
    std::map<std::string, std::pair<std::string, std::vector<ItemSpec>>> documents_;
};

TEST_F(RuleArrivalTest, EachActionIsInTheStoreWhenTheItemsAreCommitted) {
    AddRule(Rule("Boring", F::Title, O::Contains, "weekly digest", {A::MarkRead}));
    AddRule(Rule("Alice", F::Author, O::Equals, "ALICE", {A::Flag}));
    AddRule(Rule("Spam", F::Description, O::Contains, "buy now", {A::Delete}));
    AddRule(Rule("Urgent", F::Title, O::StartsWith, "urgent:", {A::Alert}));
    const int feed = Add("http://feeds.test/a", FeedsFolder());
    const int deleted = FindNodeOfType(ntDeletedItems)->id;
    Serve("http://feeds.test/a", "Feed A",
          {{"The Weekly Digest", "bob", ""},
           {"Notes", "alice", ""},
           {"Offer", "bob", "<p>Buy <b>now</b>!</p>"},
           {"Buy now", "bob", "nothing to see"},
           {"Urgent: outage", "carol", ""},
           {"Plain", "dave", ""}});

    const TBRRefreshOutcome outcome = Refresh(feed);

    EXPECT_EQ(outcome.newItems, 6);
    const std::string inFeed = " " + std::to_string(feed);
    EXPECT_EQ(State("The Weekly Digest"), "2 0" + inFeed);
    // Author Equals "ALICE" holds for "alice" because the comparison ignores case.
    EXPECT_EQ(State("Notes"), "0 1" + inFeed);
    // The markup is stripped before the description is compared.
    EXPECT_EQ(State("Offer"), "0 0 " + std::to_string(deleted));
    // The query yields OriginalFeedId, which keeps the feed the deleted item came from.
    EXPECT_EQ(Count("SELECT OriginalFeedId FROM FeedItem WHERE Title = 'Offer'"), feed);
    // The phrase is in the title, and the Spam rule reads only the description.
    EXPECT_EQ(State("Buy now"), "0 0" + inFeed);
    EXPECT_EQ(State("Plain"), "0 0" + inFeed);
    // The title starts with "urgent:" ignoring case; Alert reports the title but leaves the item
    // unread, as the count below shows.
    EXPECT_EQ(outcome.alertTitles, (std::vector<std::string>{"Urgent: outage"}));
    // Six new items minus the digest, marked read, and Offer, moved to Deleted Items, leave 4
    // unread.
    EXPECT_EQ(UnreadIn(feed), 4);
}

TEST_F(RuleArrivalTest, AnItemIsJudgedOnceWhenItFirstArrives) {
    const int feed = Add("http://feeds.test/b", FeedsFolder());
    Serve("http://feeds.test/b", "Feed B", {{"old news", "x", ""}});
    Refresh(feed);
    EXPECT_EQ(State("old news"), "0 0 " + std::to_string(feed));

    // A rule written later judges what arrives from then on, not what is already stored.
    AddRule(Rule("News", F::Title, O::Contains, "news", {A::MarkRead}));
    Serve("http://feeds.test/b", "Feed B", {{"old news", "x", ""}, {"new news", "x", ""}});
    // Only "new news" is new; "old news" is already stored and is not judged again.
    EXPECT_EQ(Refresh(feed).newItems, 1);
    EXPECT_EQ(State("old news"), "0 0 " + std::to_string(feed));
    EXPECT_EQ(State("new news"), "2 0 " + std::to_string(feed));
}

TEST_F(RuleArrivalTest, RulesRunInOrderAndStopEndsTheRun) {
    // "feed c" matches the feed title "Feed C" ignoring case; Stop ends the run after Flag, so
    // Drop never sees "item one".
    AddRule(Rule("Keep", F::Feed, O::Equals, "feed c", {A::Flag, A::Stop}));
    AddRule(Rule("Drop", F::Title, O::Contains, "item", {A::Delete}));
    const int feed = Add("http://feeds.test/c", FeedsFolder());
    const int other = Add("http://feeds.test/d", FeedsFolder());
    Serve("http://feeds.test/c", "Feed C", {{"item one", "x", ""}});
    Serve("http://feeds.test/d", "Feed D", {{"item two", "x", ""}});
    Refresh(feed);
    Refresh(other);
    EXPECT_EQ(State("item one"), "0 1 " + std::to_string(feed));
    // "Feed D" fails Keep, so the run reaches Drop and the item moves to Deleted Items.
    EXPECT_EQ(State("item two"), "0 0 " + std::to_string(FindNodeOfType(ntDeletedItems)->id));
}

TEST_F(RuleArrivalTest, AFolderScopeTakesInFeedsAddedToItLater) {
    const int folder = Add("Podcasts", FeedsFolder(), ntFolder);
    const int outside = Add("http://feeds.test/out", FeedsFolder());
    AddRule(Rule("Flag podcasts", F::Title, O::Contains, "episode", {A::Flag}, {folder}));
    Serve("http://feeds.test/out", "Outside", {{"episode 1 outside", "x", ""}});
    Refresh(outside); // the rules are compiled here, before the feed below exists

    const int subfolder = Add("Science", folder, ntFolder);
    const int later = Add("http://feeds.test/later", subfolder);
    Serve("http://feeds.test/later", "Later", {{"episode 1 inside", "x", ""}});
    Refresh(later);
    // The feed sits two levels under the scoped folder and was added after the rules were
    // compiled, yet the scope covers it.
    EXPECT_EQ(State("episode 1 inside"), "0 1 " + std::to_string(later));
    EXPECT_EQ(State("episode 1 outside"), "0 0 " + std::to_string(outside));
}

TEST_F(RuleArrivalTest, AnAgeRuleReadsThePublishedDateOfItsItemsWhenItComesToIt) {
    // std::stod turns each served rawDate back into the day count that now minus n produced.
    SetPublishedDateReader([](std::string_view raw) { return std::stod(std::string(raw)); });
    const double now = DatabaseNow();
    // The first condition decides alone for items without enclosures; the age only for the rest.
    TRule old = Rule("Old", F::Title, O::Contains, "post", {A::Flag});
    old.conditions.push_back({F::AgeDays, O::GreaterThan, "30", false});
    AddRule(old);
    const int feed = Add("http://feeds.test/dated", FeedsFolder());
    Serve("http://feeds.test/dated", "Dated",
          {{"old post", "x", "", std::to_string(now - 100)},
           {"new post", "x", "", std::to_string(now - 1)},
           {"old page", "x", "", std::to_string(now - 100)}});
    EXPECT_EQ(Refresh(feed).newItems, 3);
    // "old post" holds "post" and is 100 days old, over 30, so it is flagged; "new post" is 1 day
    // old and "old page" lacks "post".
    EXPECT_EQ(State("old post"), "0 1 " + std::to_string(feed));
    EXPECT_EQ(State("new post"), "0 0 " + std::to_string(feed));
    EXPECT_EQ(State("old page"), "0 0 " + std::to_string(feed));
}

TEST_F(RuleArrivalTest, AHostilePatternAndAHugeDescriptionDoNotStopTheRefresh) {
    AddRule(Rule("Hostile", F::Description, O::Matches, "^(a|a)+$", {A::Delete}));
    AddRule(Rule("Needle", F::Description, O::Contains, "needle", {A::Flag}));
    const int feed = Add("http://feeds.test/huge", FeedsFolder());
    // 1 << 20 is 1048576 letters; the trailing "!" keeps the pattern from ever matching.
    std::string huge = "<p>" + std::string(1 << 20, 'a') + "!</p>";
    Serve("http://feeds.test/huge", "Huge",
          {{"huge", "x", huge}, {"haystack", "x", std::string(1 << 20, 'n') + " needle"}});
    EXPECT_EQ(Refresh(feed).newItems, 2);
    // The hostile pattern ends as no match, so the item is neither deleted nor flagged and the
    // refresh goes on.
    EXPECT_EQ(State("huge"), "0 0 " + std::to_string(feed));
    EXPECT_EQ(State("haystack"), "0 1 " + std::to_string(feed));
}

} // namespace
} // namespace brontle::test
