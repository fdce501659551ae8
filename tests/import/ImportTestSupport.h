#pragma once
// A fresh data folder with its database and settings for each import test, and the hand-written
// earlier data folder under tests/fixtures/earlier-version.
#include "import/Import.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRTree.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brontle::test {

inline std::string EarlierFixtureFolder() {
    return FixturePath("earlier-version").string() + "/";
}

// Records everything the import tells.
struct RecordingObserver : IImportObserver {
    std::vector<std::string> opened;
    std::vector<std::string> labels;
    std::vector<std::string> failures;
    int maximum = 0;
    int saved = 0;
    int skipped = 0;
    void OpeningFile(const std::string& path) override { opened.push_back(path); }
    void OutlineSkipped() override { ++skipped; }
    void OverallMaximum(int steps) override { maximum = steps; }
    void ImportingNode(const std::string& name, int count) override {
        labels.push_back(ImportingLabel(name, count));
    }
    void ItemsSaved(int count) override { saved += count; }
    void Failure(const std::string& line) override { failures.push_back(line); }
};

class ImportFixture : public ::testing::Test {
protected:
    void SetUp() override {
        RecreateOptions();
        OpenDatabase();
    }
    void TearDown() override { ShutdownDatabase(); }

    Connection& Db() { return SharedConnection(); }
    int Count(const std::string& sql) { return static_cast<int>(Db().QueryInt(sql).value_or(-1)); }
    // The node of that display title; fails the test when there is none.
    TBRTreeRow Node(const std::string& title) {
        for (const TBRTreeRow& row : LoadTreeRows())
            if (row.DisplayTitle() == title)
                return row;
        ADD_FAILURE() << "no node " << title;
        return {};
    }
    // The display titles of a node's children, in tree order.
    std::vector<std::string> Children(const std::string& title) {
        const std::vector<TBRTreeRow> rows = LoadTreeRows();
        int parent = -1;
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].DisplayTitle() == title)
                parent = static_cast<int>(i);
        std::vector<std::string> children;
        for (const TBRTreeRow& row : rows)
            if (parent >= 0 && row.parentIndex == parent)
                children.push_back(row.DisplayTitle());
        return children;
    }
    // A snapshot of what the store holds, to compare two runs.
    std::vector<int> Totals() {
        return {Count("SELECT COUNT(*) FROM Feed"), Count("SELECT COUNT(*) FROM FeedItem"),
                Count("SELECT COUNT(*) FROM Comment"),
                Count("SELECT COUNT(*) FROM WeblogAccountConfig"),
                Count("SELECT COUNT(*) FROM WeblogPostConfig")};
    }

    IsolatedUserFolders folders;
};

} // namespace brontle::test
