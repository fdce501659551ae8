#pragma once
// A fresh data folder with the program's database opened in it, and rules written briefly.
#include "rules/BRRule.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRTree.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brontle::test {

// A rule with one condition and these actions.
inline TRule Rule(std::string name, TRuleField field, TRuleOperator op, std::string value,
                  std::vector<TRuleAction> actions, std::vector<int> scope = {}) {
    TRule rule;
    rule.name = std::move(name);
    rule.conditions.push_back({field, op, std::move(value), false});
    rule.actions = std::move(actions);
    rule.scope = std::move(scope);
    return rule;
}

class RulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        RecreateOptions();
        OpenDatabase();
    }
    void TearDown() override { ShutdownDatabase(); }

    Connection& Db() { return SharedConnection(); }
    std::string DatabaseFile() const { return (folders_.dataDir() / "brontle.db").string(); }
    std::int64_t Count(const std::string& sql) { return Db().QueryInt(sql).value_or(-1); }

    int FeedsFolder() { return FindNodeOfType(ntFeeds)->id; }
    // A node of that type as the last child of the parent.
    int Add(const std::string& address, int parentId, TBRNodeType type = ntFeed) {
        TAddNodeOptions options;
        options.targetNodeId = parentId;
        auto node = AddNode(address, type, "", "", "", options);
        EXPECT_TRUE(node);
        return node ? node->id : -1;
    }

    IsolatedUserFolders folders_;
};

} // namespace brontle::test
