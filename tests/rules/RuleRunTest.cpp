// The rules on demand over stored items: what each rule changed, the part of the tree a run is
// limited to, and the editor's preview of what a rule would match.
#include "RulesFixture.h"
#include "rules/BRRuleRun.h"
#include "rules/BRRuleStore.h"
#include "rules/BRRuleSuggest.h"

namespace brontle::test {
namespace {

using F = TRuleField;
using O = TRuleOperator;
using A = TRuleAction;

class RuleRunTest : public RulesTest {
protected:
    int AddItem(int feedId, const std::string& title, int status = 0, int flag = 0) {
        Db().Prepare("INSERT INTO FeedItem (FeedId, Title, Description, FeedItemStatus, "
                     "FlagStatus, FirstSeen) VALUES (:FeedId, :Title, '', :Status, :Flag, "
                     ":Seen)")
            .Bind("FeedId", feedId)
            .Bind("Title", title)
            .Bind("Status", status)
            .Bind("Flag", flag)
            .Bind("Seen", 45000.0 + (++seen_))
            .Execute();
        return static_cast<int>(Db().LastInsertId());
    }
    int seen_ = 0;
};

TEST_F(RuleRunTest, EachRuleCountsTheItemsItChanged) {
    const int folder = Add("Tech", FeedsFolder(), ntFolder);
    const int inside = Add("http://feeds.test/in", folder);
    const int outside = Add("http://feeds.test/out", FeedsFolder());
    const int readAlready = AddItem(inside, "sale 1", 2);
    const int fresh = AddItem(inside, "sale 2");
    const int flagged = AddItem(inside, "sale 3", 0, 1);
    const int elsewhere = AddItem(outside, "sale 4");
    const int post = AddItem(inside, "sale 5 draft", 8); // a weblog post: never judged
    const int markRead = AddRule(Rule("Read sales", F::Title, O::Contains, "sale", {A::MarkRead}));
    const int flag = AddRule(Rule("Flag sales", F::Title, O::Contains, "sale", {A::Flag}));
    const int disabledId = AddRule(Rule("Off", F::Title, O::Contains, "sale", {A::Delete}));
    SetRuleEnabled(disabledId, false);

    const std::vector<TRuleRunCount> counts = RunRules(folder);
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_EQ(counts[0].ruleId, markRead);
    EXPECT_EQ(counts[0].changed, 2); // "sale 1" was read already
    EXPECT_EQ(counts[1].ruleId, flag);
    EXPECT_EQ(counts[1].changed, 2); // "sale 3" was flagged already
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem WHERE FeedItemStatus = 2 AND FlagStatus = 1 "
                    "AND Id IN (" +
                    std::to_string(readAlready) + ", " + std::to_string(fresh) + ", " +
                    std::to_string(flagged) + ")"),
              3);
    EXPECT_EQ(Count("SELECT FeedItemStatus FROM FeedItem WHERE Id = " + std::to_string(elsewhere)),
              0);
    EXPECT_EQ(Count("SELECT FeedItemStatus FROM FeedItem WHERE Id = " + std::to_string(post)), 8);

    // The whole tree, with a delete: the deleted item leaves its feed for "Deleted Items", and a
    // second run finds nothing more to do there.
    SetRuleEnabled(disabledId, true);
    const std::vector<TRuleRunCount> all = RunRules();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].changed, 1);
    EXPECT_EQ(all[2].changed, 4);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem WHERE FeedId = " +
                    std::to_string(FindNodeOfType(ntDeletedItems)->id)),
              4);
    const std::vector<TRuleRunCount> again = RunRules();
    EXPECT_EQ(again[2].changed, 0);
}

TEST_F(RuleRunTest, ThePreviewLooksAtTheNewestItemsOnly) {
    const int feed = Add("http://feeds.test/p", FeedsFolder());
    for (int i = 1; i <= 30; ++i)
        AddItem(feed, (i % 3 == 0 ? "match " : "other ") + std::to_string(i));
    TRule rule = Rule("Preview", F::Title, O::StartsWith, "MATCH", {A::Flag});
    rule.enabled = false; // what the editor shows does not depend on it
    EXPECT_EQ(PreviewRule(rule, 1000).size(), 10u);
    // The newest 10 are items 21 to 30: 21, 24, 27 and 30 match.
    EXPECT_EQ(PreviewRule(rule, 10).size(), 4u);
    int asked = 0;
    EXPECT_EQ(PreviewRule(rule, 1000, [&] { return ++asked > 3; }).size(), 1u);
    rule.conditions[0].op = O::Matches;
    rule.conditions[0].value = "(";
    EXPECT_THROW(PreviewRule(rule, 10), std::invalid_argument);
}

TEST_F(RuleRunTest, ARuleFromAnItemTakesItsFeedTitleWordsAndAuthor) {
    const int feed = Add("http://feeds.test/s", FeedsFolder());
    const int item = AddItem(feed, "The Big Kernel Release: what's new in 6.9?");
    Db().Execute("UPDATE FeedItem SET Author = 'Greg' WHERE Id = " + std::to_string(item));
    // Deleted since: the rule still names the feed it came from.
    Db().Execute("UPDATE FeedItem SET OriginalFeedId = FeedId, FeedId = " +
                 std::to_string(FindNodeOfType(ntDeletedItems)->id));
    const std::optional<TRule> rule = RuleFromItem(item);
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->scope, std::vector<int>{feed});
    const std::vector<TRuleCondition> expected{{F::Title, O::Contains, "Kernel", false},
                                               {F::Title, O::Contains, "Release", false},
                                               {F::Title, O::Contains, "what", false},
                                               {F::Author, O::Equals, "Greg", false}};
    EXPECT_EQ(rule->conditions, expected);
    EXPECT_FALSE(RuleFault(*rule));
    EXPECT_FALSE(RuleFromItem(item + 100));
}

} // namespace
} // namespace brontle::test
