// The connections of threads that have ended are handed to the next threads: only at rest, and
// never past the closing of the database.
#include "StoreFixture.h"

#include <filesystem>
#include <thread>

using namespace brontle;
using namespace brontle::test;

namespace {

class ConnectionReuseTest : public StoreTest {};

TEST_F(ConnectionReuseTest, ANextThreadGetsAnEndedThreadsConnectionOnlyWhenNothingIsLeftOpen) {
    sqlite3* first = nullptr;
    std::thread([&] {
        Connection& c = SharedConnection();
        first = c.Handle();
        c.Cached("SELECT COUNT(*) FROM Feed").Step(); // a cached statement, reset on its return
    }).join();
    sqlite3* second = nullptr;
    std::thread([&] {
        Connection& c = SharedConnection();
        second = c.Handle();
        // A thread that ends inside a write transaction must not hand it on.
        c.Execute("BEGIN IMMEDIATE");
        c.Execute("UPDATE Feed SET Title = 'left open' WHERE Id = 1");
    }).join();
    EXPECT_EQ(second, first) << "the ended thread's idle connection is reused";

    // Were the open transaction handed on, this write would wait for the busy timeout and fail.
    Connection& mine = SharedConnection();
    Transaction transaction(mine);
    mine.Execute("UPDATE Feed SET Title = 'main' WHERE Id = 1");
    transaction.Commit();
    EXPECT_EQ(mine.QueryText("SELECT Title FROM Feed WHERE Id = 1"), "main");
    std::thread([&] {
        EXPECT_EQ(SharedConnection().QueryText("SELECT Title FROM Feed WHERE Id = 1"), "main");
    }).join();
}

TEST_F(ConnectionReuseTest, ClosingTheDatabaseClosesTheIdleConnections) {
    for (int i = 0; i < 3; ++i)
        std::thread([] { SharedConnection().Execute("UPDATE Feed SET Title = Title"); }).join();
    CloseDatabase();
    EXPECT_EQ(detail::SharedConnectionCount(DatabaseFile()), 0u);
    // The last connection to close removes the journal: none is left open on the file.
    EXPECT_FALSE(std::filesystem::exists(DatabaseFile() + "-wal"));
}

} // namespace
