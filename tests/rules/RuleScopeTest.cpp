// Where an item lies as the scopes ask it: the scope nodes that hold a feed, read from the rows of
// those nodes alone, agree with the feed's whole line of ancestors.
#include "RulesFixture.h"
#include "rules/BRRuleScope.h"

#include <algorithm>

namespace brontle::test {
namespace {

class RuleScopeTest : public RulesTest {};

TEST_F(RuleScopeTest, TheScopeNodesHoldingAFeedAreItsAncestorsAmongThem) {
    const int news = Add("News", FeedsFolder(), ntFolder);
    const int tech = Add("Tech", news, ntFolder);
    const int sport = Add("Sport", FeedsFolder(), ntFolder);
    const int deep = Add("http://feeds.test/deep", tech);
    const int shallow = Add("http://feeds.test/shallow", news);
    const int apart = Add("http://feeds.test/apart", sport);
    const std::vector<int> candidates{sport, tech, deep, FeedsFolder(), news, 99999};
    // So many that the nodes are found another way.
    std::vector<int> many = candidates;
    for (int absent = 100000; many.size() < 1000; ++absent)
        many.push_back(absent);

    for (int feed : {deep, shallow, apart}) {
        std::vector<int> expected{feed};
        for (int node : NodeAndAncestors(feed))
            if (node != feed &&
                std::find(candidates.begin(), candidates.end(), node) != candidates.end())
                expected.push_back(node);
        std::vector<int> holders = NodeAndHoldersAmong(feed, candidates);
        ASSERT_FALSE(holders.empty());
        EXPECT_EQ(holders.front(), feed);
        std::sort(expected.begin() + 1, expected.end());
        std::sort(holders.begin() + 1, holders.end());
        EXPECT_EQ(holders, expected) << "feed " << feed;
        holders = NodeAndHoldersAmong(feed, many);
        std::sort(holders.begin() + 1, holders.end());
        EXPECT_EQ(holders, expected) << "feed " << feed << " among many";
    }
    EXPECT_EQ(NodeAndHoldersAmong(deep, {}), std::vector<int>{deep});
    EXPECT_TRUE(NodeAndHoldersAmong(99999, candidates).empty());
}

} // namespace
} // namespace brontle::test
