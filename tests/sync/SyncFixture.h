#pragma once
// What the synchronisation tests share: a fresh data folder with its database open, and a look at
// the items of the store by title.
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace brontle::test {

struct TLocalState {
    bool unread = true;
    bool flagged = false;
    bool operator==(const TLocalState&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TLocalState& state) {
    return out << (state.unread ? "unread" : "read") << (state.flagged ? "+flagged" : "");
}

// Title -> read and flag state of every item in the store.
inline std::map<std::string, TLocalState> LocalStates(Connection& c = SharedConnection()) {
    std::map<std::string, TLocalState> states;
    Statement q = c.Prepare("SELECT Title, FeedItemStatus IN (0, 1), FlagStatus > 0 FROM FeedItem");
    while (q.Step())
        states[q.Text(0)] = {q.Bool(1), q.Bool(2)};
    return states;
}

inline int CountRows(const std::string& table, Connection& c = SharedConnection()) {
    return static_cast<int>(c.QueryInt("SELECT COUNT(*) FROM " + table).value_or(-1));
}

inline int ItemIdOfTitle(const std::string& title, Connection& c = SharedConnection()) {
    Statement q = c.Prepare("SELECT Id FROM FeedItem WHERE Title = :T");
    q.Bind("T", title);
    return q.Step() ? static_cast<int>(q.Int(0)) : -1;
}

class SyncStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        RecreateOptions();
        OpenDatabase();
    }
    void TearDown() override { ShutdownDatabase(); }

    IsolatedUserFolders folders_;
};

} // namespace brontle::test
