// `brontle clean [--dry-run]` over a real data folder: the lines per node, the total, and a dry
// run that leaves the items where they are.
#include "store/BRDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace brontle;
using namespace brontle::test;

namespace {

// Each test gets its own user folders. Every command goes to their data folder.
class CleanCliTest : public ::testing::Test {
protected:
    CommandResult Run(std::vector<std::string> args) {
        // "--data DIR" is put in front of the caller's arguments.
        args.insert(args.begin(), {"--data", folders_.dataDir().string()});
        return RunCli(args);
    }
    std::string Ok(std::vector<std::string> args) {
        auto r = Run(std::move(args));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }
    int AddFeed(const std::string& title) {
        // add-feed prints the new feed's id, which stoi turns into the number returned here.
        return std::stoi(
            Ok({"add-feed", "http://example.org/" + title + ".xml", "--title", title}));
    }
    // A read item of the feed that arrived `ageDays` ago.
    void AddItem(int feed, double ageDays) {
        Connection c(DatabaseFile(), Connection::Mode::Existing);
        c.Prepare("INSERT INTO FeedItem (FeedId, Title, FeedItemStatus, FirstSeen) VALUES (:Feed, "
                  "'item', 2, :Seen)")
            .Bind("Feed", feed)
            .Bind("Seen", DatabaseNow() - ageDays)
            .Execute();
    }
    long long ItemsIn(int feed) {
        Connection c(DatabaseFile(), Connection::Mode::Existing);
        return c.QueryInt("SELECT COUNT(*) FROM FeedItem WHERE FeedId = " + std::to_string(feed))
            .value_or(-1);
    }
    std::string DatabaseFile() const { return (folders_.dataDir() / "brontle.db").string(); }

    IsolatedUserFolders folders_;
};

TEST_F(CleanCliTest, TakesWhatTheSettingsSayAndPrintsOneLinePerFeed) {
    const int news = AddFeed("News");
    const int blog = AddFeed("Blog");
    const int quiet = AddFeed("Quiet");
    AddItem(news, 20);
    AddItem(news, 30);
    AddItem(news, 2);
    AddItem(blog, 15);
    AddItem(quiet, 1);

    // Off, as by default: nothing is taken.
    EXPECT_EQ("total\t0\n", Ok({"clean"}));
    EXPECT_EQ(3, ItemsIn(news));

    // Auto-delete after 2 of span 1 (weeks) means 14 days. News loses its 20- and 30-day items and
    // Blog its 15-day item, a total of 3, while the 2-day and 1-day items stay. Quiet loses
    // nothing and gets no line.
    Ok({"settings", "set", "AutoDelete", "yes"});
    Ok({"settings", "set", "AutoArchiveTimeAmount", "2"});
    Ok({"settings", "set", "AutoArchiveTimeSpan", "1"}); // weeks
    const std::string expected =
        std::to_string(news) + "\t2\tNews\n" + std::to_string(blog) + "\t1\tBlog\n" + "total\t3\n";
    // The dry run prints the same report but leaves all three News items.
    EXPECT_EQ(expected, Ok({"clean", "--dry-run"}));
    EXPECT_EQ(3, ItemsIn(news));

    EXPECT_EQ(expected, Ok({"clean"}));
    EXPECT_EQ(1, ItemsIn(news));
    EXPECT_EQ(0, ItemsIn(blog));
    EXPECT_EQ(1, ItemsIn(quiet));
    // A second real run finds nothing left to take.
    EXPECT_EQ("total\t0\n", Ok({"clean"}));

    EXPECT_NE(0, Run({"clean", "extra"}).exitCode);
}

} // namespace
