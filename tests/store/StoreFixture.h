#pragma once
// A fresh data folder with the program's database opened in it, for the store's tests.
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRDatabaseFile.h"
#include "store/BRFeedItems.h"
#include "store/BRItemQueries.h"
#include "store/BRTree.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace brontle::test {

// The head of a list's groups that covers its first `count` items.
inline TItemGroups FirstGroups(const TItemGroups& whole, std::size_t count) {
    TItemGroups cut;
    for (const auto& group : whole) {
        if (count == 0)
            break;
        cut.push_back({group.caption, std::min(group.size, count)});
        count -= cut.back().size;
    }
    return cut;
}

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        RecreateOptions(); // the settings follow this test's data folder
        OpenDatabase();
    }
    void TearDown() override { ShutdownDatabase(); }

    Connection& Db() { return SharedConnection(); }
    std::string DatabaseFile() const { return (folders_.dataDir() / "brontle.db").string(); }
    std::filesystem::path DataDir() const { return folders_.dataDir(); }

    int IdOfType(TBRNodeType type) {
        auto node = FindNodeOfType(type);
        EXPECT_TRUE(node.has_value()) << "no node of type " << NodeTypeCode(type);
        return node ? node->id : -1;
    }

    // Adds a node of that type as the last child of the parent.
    int Add(const std::string& title, int parentId, TBRNodeType type = ntFeed) {
        TAddNodeOptions options;
        options.targetNodeId = parentId;
        auto node = AddNode(title, type, "", "", "", options);
        EXPECT_TRUE(node);
        return node ? node->id : -1;
    }

    // Inserts an item row directly (the item store is not part of these tests).
    int AddItem(int feedId, const std::string& title, int status = 0,
                const std::string& description = "") {
        Db().Prepare("INSERT INTO FeedItem (FeedId, Title, Description, FeedItemStatus) "
                     "VALUES (:FeedId, :Title, :Description, :Status)")
            .Bind("FeedId", feedId)
            .Bind("Title", title)
            .Bind("Description", description)
            .Bind("Status", status)
            .Execute();
        return static_cast<int>(Db().LastInsertId());
    }
    int AddItem(int feedId, const std::string& title, TBRFeedItemStatus status,
                const std::string& description = "") {
        return AddItem(feedId, title, FeedItemStatusCode(status), description);
    }

    // (id, LI, RI) of every row, by id.
    std::map<int, std::pair<int, int>> Indices() {
        std::map<int, std::pair<int, int>> rows;
        Statement q = Db().Prepare("SELECT Id, LI, RI FROM Feed");
        while (q.Step())
            rows[static_cast<int>(q.Int(0))] = {static_cast<int>(q.Int(1)),
                                                static_cast<int>(q.Int(2))};
        return rows;
    }

    std::int64_t Count(const std::string& sql) { return Db().QueryInt(sql).value_or(-1); }

    IsolatedUserFolders folders_;
};

} // namespace brontle::test
