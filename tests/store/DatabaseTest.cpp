// Connections per thread, transactions, statements and the store's date arithmetic.
#include "StoreFixture.h"

#include <sqlite3.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <thread>

using namespace brontle;
using namespace brontle::test;

namespace {

class DatabaseTest : public StoreTest {
protected:
    // Counts only rows of Type 1, the type InsertFolder writes, so each test's expected count is
    // just the inserts it made itself.
    int Rows() { return static_cast<int>(Count("SELECT COUNT(*) FROM Feed WHERE Type = 1")); }
    void InsertFolder(Connection& c, const std::string& title) {
        // LI and RI come from subqueries on the current maximum RI, run inside the insert itself,
        // so no separate read is needed. For example, with MAX(RI) = 10 the new row gets LI 11 and
        // RI 12.
        c.Prepare("INSERT INTO Feed (Title, Type, LI, RI) VALUES (:T, 1, "
                  "(SELECT MAX(RI) + 1 FROM Feed), (SELECT MAX(RI) + 2 FROM Feed))")
            .Bind("T", title)
            .Execute();
    }
};

TEST_F(DatabaseTest, EachThreadHasItsOwnConnectionToTheSameFile) {
    // SharedConnection gives each thread one connection of its own, and the same object on every
    // later call from that thread.
    Connection* mine = &SharedConnection();
    EXPECT_EQ(mine, &SharedConnection()) << "the same connection on every call";
    Connection* theirs = nullptr;
    std::string theirMode;
    std::int64_t theirKeys = 0, theirBusy = 0;
    // The worker reads its settings through its own connection. The asserts then show that a
    // per-thread connection opens with WAL journaling, with foreign keys on and with a busy
    // timeout above 1000 ms.
    std::thread worker([&] {
        theirs = &SharedConnection();
        theirMode = theirs->QueryText("PRAGMA journal_mode").value_or("");
        theirKeys = theirs->QueryInt("PRAGMA foreign_keys").value_or(0);
        theirBusy = theirs->QueryInt("PRAGMA busy_timeout").value_or(0);
        InsertFolder(*theirs, "from the worker");
        // While the worker lives, both its connection and the main thread's are registered for
        // this file.
        EXPECT_EQ(detail::SharedConnectionCount(DatabaseFile()), 2u);
    });
    worker.join();
    EXPECT_NE(theirs, mine);
    EXPECT_EQ(theirMode, "wal");
    EXPECT_EQ(theirKeys, 1);
    EXPECT_GT(theirBusy, 1000);
    EXPECT_EQ(Rows(), 1) << "a committed write is seen at once by the other connection";
    EXPECT_EQ(detail::SharedConnectionCount(DatabaseFile()), 1u) << "released at thread exit";
}

TEST_F(DatabaseTest, ConcurrentWritersWaitForEachOther) {
    constexpr int kThreads = 4, kEach = 50;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // The try block stays inside the thread because an exception leaving a std::thread's
            // function ends the program through std::terminate. Any exception from any writer is
            // counted here instead.
            try {
                for (int i = 0; i < kEach; ++i) {
                    Connection& c = SharedConnection();
                    Transaction transaction(c);
                    InsertFolder(c, "t" + std::to_string(t) + "-" + std::to_string(i));
                    transaction.Commit();
                }
            } catch (const std::exception& e) {
                ADD_FAILURE() << e.what();
                ++failures;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failures, 0);
    // All 4 × 50 = 200 rows must arrive, so no write was lost while threads waited on each other.
    EXPECT_EQ(Rows(), kThreads * kEach);
}

TEST_F(DatabaseTest, NestedTransactionsAreSavepoints) {
    Connection& c = Db();
    {
        Transaction outer(c);
        InsertFolder(c, "outer");
        {
            // A nested Transaction that goes out of scope without Commit undoes only its own
            // insert; the outer transaction goes on.
            Transaction inner(c);
            InsertFolder(c, "inner, rolled back");
        } // no commit
        {
            // Committing the inner one keeps its insert only as part of the outer transaction.
            Transaction inner(c);
            InsertFolder(c, "inner, kept");
            inner.Commit();
        }
        outer.Commit();
    }
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Feed WHERE Title LIKE '%rolled back'"), 0);
    {
        Transaction outer(c);
        InsertFolder(c, "gone with the outer one");
        // Locals are destroyed in reverse order, so inner is committed first. Then outer, which
        // was never committed, takes back both inserts, inner's included.
        Transaction inner(c);
        InsertFolder(c, "gone too");
        inner.Commit();
    }
    // The count is still 2, and no transaction is left open.
    EXPECT_EQ(Rows(), 2);
    EXPECT_FALSE(c.InTransaction());
}

TEST_F(DatabaseTest, StatementsBindByNameInAnySpelling) {
    Connection& c = Db();
    Statement s = c.Prepare("SELECT :prmFeedId, :Title, :Flag, :Missing, :Real, :Opt");
    // Names match with or without the leading colon and regardless of case: "prmFeedId" finds
    // :prmFeedId, ":TITLE" finds :Title and "flag" finds :Flag. A const char* converts to bool by
    // a standard conversion, which overload resolution prefers over the user-defined conversion to
    // std::string.
    s.Bind("prmFeedId", 7)
        .Bind(":TITLE", "a text, not a flag") // a C string must bind as text
        .Bind("flag", true)
        .Bind("Real", 1.5)
        .Bind("Opt", std::optional<std::string>());
    // An unknown name throws instead of being ignored, and the statement can still be stepped
    // afterwards.
    EXPECT_THROW(s.Bind("NoSuchName", 1), EDatabaseError);
    ASSERT_TRUE(s.Step());
    EXPECT_EQ(s.Int(0), 7);
    EXPECT_EQ(s.Text(1), "a text, not a flag");
    // A bound true reads back as the integer 1.
    EXPECT_EQ(s.Int(2), 1);
    EXPECT_TRUE(s.IsNull(3)) << "unbound parameters are null";
    EXPECT_DOUBLE_EQ(s.Real(4), 1.5);
    // An empty std::optional binds as null.
    EXPECT_TRUE(s.IsNull(5));
    // The result column names here are the expression texts, such as ":Title". ColumnIndex finds
    // them with the same colon and case folding as Bind.
    EXPECT_EQ(s.ColumnIndex(":title"), 1);

    // The same cached text used inside its own loop gets a second statement.
    InsertFolder(c, "a");
    InsertFolder(c, "b");
    const std::string sql = "SELECT Title FROM Feed WHERE Type = 1 ORDER BY Title";
    std::vector<std::string> pairs;
    // While outer is mid-run, asking for the same text must give a separate statement, since
    // resetting the running one would restart outer's rows. The result is the cross product: 2
    // outer × 2 inner rows, in the order "aa", "ab", "ba", "bb".
    Statement outer = c.Cached(sql);
    while (outer.Step()) {
        Statement inner = c.Cached(sql);
        while (inner.Step())
            pairs.push_back(outer.Text(0) + inner.Text(0));
    }
    EXPECT_EQ(pairs, (std::vector<std::string>{"aa", "ab", "ba", "bb"}));

    // An error at run time (a missing table) and an error at preparation (a misspelt keyword) both
    // surface as EDatabaseError.
    EXPECT_THROW(c.Execute("SELECT * FROM NoSuchTable"), EDatabaseError);
    EXPECT_THROW(c.Prepare("SELEC 1"), EDatabaseError);
}

TEST_F(DatabaseTest, AssigningOverALiveStatementHandsTheOldOneBackOnce) {
    // This connection is of its own, to a separate file, so every statement counted on it belongs
    // to this test.
    Connection c((DataDir() / "assign.db").string());
    c.Execute("CREATE TABLE T (V INTEGER); INSERT INTO T VALUES (1), (2), (3)");
    // Walks the connection's list of prepared, unfinalised statements through sqlite3_next_stmt. A
    // statement handed back to the cache stays counted; a finalised one drops out.
    auto prepared = [&] {
        int n = 0;
        for (sqlite3_stmt* s = sqlite3_next_stmt(c.Handle(), nullptr); s;
             s = sqlite3_next_stmt(c.Handle(), s))
            ++n;
        return n;
    };
    const std::string first = "SELECT V FROM T ORDER BY V";
    const std::string second = "SELECT V FROM T ORDER BY V DESC";
    sqlite3_stmt* firstHandle = nullptr;
    {
        Statement a = c.Cached(first);
        ASSERT_TRUE(a.Step());
        firstHandle = a.Handle();
        Statement b = c.Cached(second);
        // Move-assigning over a live cached statement hands the old one back to the cache, and b
        // is left empty.
        a = std::move(b); // a is in the middle of its rows
        EXPECT_FALSE(b);
        // a now runs the DESC query from its start, so its first row is 3.
        ASSERT_TRUE(a.Step());
        EXPECT_EQ(a.Int(0), 3);
        // Both statements stay prepared: one is held by a, the other sits in the cache.
        EXPECT_EQ(prepared(), 2);
    }
    // Both went back to the cache exactly once: the first comes out again, from its first row.
    for (int round = 0; round < 2; ++round) {
        Statement again = c.Cached(first);
        // The cache returns the very handle the first statement had, reset so that Step starts
        // again at 1. Taking it twice while the count stays at 2 shows one cache entry per text.
        EXPECT_EQ(again.Handle(), firstHandle);
        ASSERT_TRUE(again.Step());
        EXPECT_EQ(again.Int(0), 1);
    }
    EXPECT_EQ(prepared(), 2);

    // A statement of its own is finalised when something else is assigned over it.
    Statement own = c.Prepare("SELECT COUNT(*) FROM T");
    ASSERT_TRUE(own.Step());
    EXPECT_EQ(prepared(), 3);
    // Assigning a new uncached statement over it finalises the old one, so the count stays 3: one
    // was added and one removed.
    own = c.Prepare("SELECT MAX(V) FROM T");
    EXPECT_EQ(prepared(), 3);
    ASSERT_TRUE(own.Step());
    EXPECT_EQ(own.Int(0), 3);
    // Assigning an empty Statement finalises the current one, which leaves the 2 cached ones.
    own = Statement();
    EXPECT_EQ(prepared(), 2);
}

TEST_F(DatabaseTest, DateTimesAreDayCountsSince1899) {
    // Values count days from 30 December 1899, and the fraction is the time of day. For example,
    // 2005-03-02 18:00 is day 38413 plus 18/24 = 0.75.
    EXPECT_DOUBLE_EQ(DateTimeFromLocal(1899, 12, 30), 0);
    EXPECT_DOUBLE_EQ(DateTimeFromLocal(1900, 1, 1), 2);
    EXPECT_DOUBLE_EQ(DateTimeFromLocal(1980, 1, 1), 29221);
    EXPECT_DOUBLE_EQ(DateTimeFromLocal(2005, 3, 2, 18, 0), 38413.75);
    // DaysSince1980 rounds down. 1980-01-02 23:59 is 1.999 days after 1980-01-01 and gives 1,
    // while noon on 1979-12-31 is -0.5 days and gives -1, not 0.
    EXPECT_EQ(DaysSince1980(DateTimeFromLocal(1980, 1, 2, 23, 59)), 1);
    EXPECT_EQ(DaysSince1980(DateTimeFromLocal(1979, 12, 31, 12, 0)), -1);

    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    double expected = DateTimeFromLocal(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                        local.tm_hour, local.tm_min, local.tm_sec);
    // DatabaseNow must match the local clock, read through localtime_r, within 2/86400 of a day,
    // that is two seconds.
    EXPECT_LT(std::fabs(DatabaseNow() - expected), 2.0 / 86400);

    // DateDiff in statements, with the old date-text form and with day counts.
    struct Case {
        const char* sql;
        std::int64_t days;
    } cases[] = {
        {"SELECT DateDiff('d', '01-01-1980', 29222.5)", 1},
        {"SELECT DateDiff('d', '01/01/1980', 38413.75)", 9192},
        {"SELECT DateDiff('d', '1980-01-01', '03-02-2005')", 9192},
        {"SELECT DateDiff('d', 10.9, 12.1)", 2},
    };
    // DateDiff subtracts the whole-day parts, so 10.9 to 12.1 gives 12 − 10 = 2 although only 1.2
    // days pass. Dash and slash texts are read month first: '03-02-2005' is day 38413, which is
    // 9192 days after 29221.
    for (const auto& c : cases)
        EXPECT_EQ(Db().QueryInt(c.sql), c.days) << c.sql;
    // A NULL argument gives a NULL result, which QueryInt reports as an empty optional.
    EXPECT_FALSE(Db().QueryInt("SELECT DateDiff('d', '01-01-1980', NULL)"));
    // Any unit other than 'd' throws.
    EXPECT_THROW(Db().QueryInt("SELECT DateDiff('m', 1, 2)"), EDatabaseError);
}

TEST_F(DatabaseTest, WithoutAnOpenDatabaseThereIsNoConnection) {
    // After ShutdownDatabase, SharedConnection throws instead of connecting. OpenDatabase then
    // makes it work again, so the database is left open as it was when the test began.
    ShutdownDatabase();
    EXPECT_THROW(SharedConnection(), EDatabaseError);
    OpenDatabase();
    EXPECT_NO_THROW(SharedConnection());
}

} // namespace
