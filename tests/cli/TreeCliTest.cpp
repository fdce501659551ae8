// `brontle tree`, `add-feed`, `add-folder`, `move`, `delete`, `empty-deleted` over a real data
// folder.
#include "store/BRDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace brontle;
using namespace brontle::test;

namespace {

class TreeCliTest : public ::testing::Test {
protected:
    // Every command runs against the isolated data folder; env adds variables for the child
    // process only.
    CommandResult Run(std::vector<std::string> args,
                      const std::vector<std::pair<std::string, std::string>>& env = {}) {
        args.insert(args.begin(), {"--data", folders_.dataDir().string()});
        return RunCli(args, env);
    }
    // Runs a command that must succeed and returns its output.
    std::string Ok(const std::vector<std::string>& args) {
        auto r = Run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return r.out;
    }
    // Runs a command that must fail with one line on standard error, changing nothing.
    std::string Fails(const std::vector<std::string>& args) {
        // The tree is printed before and after, so a failing command that changed it is caught
        // here.
        std::string before = Ok({"tree"});
        auto r = Run(args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(Ok({"tree"}), before) << "a failed command changes nothing";
        return r.err;
    }
    std::string DatabasePath() const { return (folders_.dataDir() / "brontle.db").string(); }
    void Sql(const std::string& sql) {
        Connection c(DatabasePath(), Connection::Mode::Existing);
        c.Execute(sql);
    }

    IsolatedUserFolders folders_;
};

// Each line is the id, the node type and the title, indented two spaces per level. A new database
// holds these six nodes, so the first node added gets id 7.
constexpr const char* kDefaultTree = "1 2 Newsbox\n"
                                     "  2 3 Deleted Items\n"
                                     "  3 4 Feeds\n"
                                     "  6 6 Weblog Accounts\n"
                                     "  4 5 Search Folders\n"
                                     "  5 8 Items\n";

TEST_F(TreeCliTest, BuildsAndPrintsTheTree) {
    EXPECT_EQ(Ok({"tree"}), kDefaultTree);
    EXPECT_EQ(Ok({"add-folder", "News"}), "7\n");
    EXPECT_EQ(Ok({"add-feed", "http://example.org/a.xml", "--under", "7", "--title", "Feed A"}),
              "8\n");
    // With no --under, the feed lands under Feeds (3), where the later tree shows id 9.
    EXPECT_EQ(Ok({"add-feed", "http://example.org/b.xml"}), "9\n");
    EXPECT_EQ(Ok({"add-folder", "Nested", "--under", "7"}), "10\n");
    // Node 5 is Items (type 8), and it can hold feeds as well.
    EXPECT_EQ(Ok({"add-feed", "http://example.org/c.xml", "--under", "5"}), "11\n");

    // Unread counts: a feed's own, a folder's the sum of its children's, none on the root.
    Sql("INSERT INTO FeedItem (FeedId, Title, FeedItemStatus) VALUES (8, 'u1', 0), (8, 'u2', 0), "
        "(8, 'read', 2), (9, 'u3', 0), (9, 'removed', 0), (11, 'u4', 0);"
        "UPDATE FeedItem SET IsRemoved = 1 WHERE Title = 'removed';"
        "UPDATE Feed SET Title = 'Two"
        "\n"
        "lines' WHERE Id = 9");
    // Feeds (3) is News (2) plus feed 9 (1), and Nested, being empty, shows no count. Feed 11 has
    // no title, so it shows its URL; the newline in feed 9's title prints as a space.
    EXPECT_EQ(Ok({"tree"}), "1 2 Newsbox\n"
                            "  2 3 Deleted Items\n"
                            "  3 4 Feeds (3)\n"
                            "    7 1 News (2)\n"
                            "      8 0 Feed A (2)\n"
                            "      10 1 Nested\n"
                            "    9 0 Two lines (1)\n"
                            "  6 6 Weblog Accounts\n"
                            "  4 5 Search Folders\n"
                            "  5 8 Items (1)\n"
                            "    11 0 http://example.org/c.xml (1)\n");
}

TEST_F(TreeCliTest, MovesDeletesAndEmpties) {
    Ok({"add-folder", "News"});                               // 7
    Ok({"add-feed", "http://example.org/a", "--under", "7"}); // 8
    Ok({"add-feed", "http://example.org/b", "--under", "7"}); // 9

    // Trace: 9 goes before 8 inside News, News goes to the end of Items, 8 goes to the top of
    // Feeds, and 9 goes after Search Folders, at the root's level.
    EXPECT_EQ(Ok({"move", "9", "8", "before"}), "");
    EXPECT_EQ(Ok({"move", "7", "5", "last-child"}), "");
    EXPECT_EQ(Ok({"move", "8", "3", "first-child"}), "");
    EXPECT_EQ(Ok({"move", "9", "4", "after"}), "");
    EXPECT_EQ(Ok({"tree"}), "1 2 Newsbox\n"
                            "  2 3 Deleted Items\n"
                            "  3 4 Feeds\n"
                            "    8 0 http://example.org/a\n"
                            "  6 6 Weblog Accounts\n"
                            "  4 5 Search Folders\n"
                            "  9 0 http://example.org/b\n"
                            "  5 8 Items\n"
                            "    7 1 News\n");

    // Deleted nodes move under Deleted Items, where the later deletion (8) is listed above the
    // earlier one (7).
    EXPECT_EQ(Ok({"delete", "7"}), "");
    EXPECT_EQ(Ok({"delete", "8"}), "");
    std::string deleted = Ok({"tree"});
    EXPECT_NE(deleted.find("  2 3 Deleted Items\n    8 0 http://example.org/a\n    7 1 News\n"),
              std::string::npos)
        << deleted;
    // A node already in Deleted Items needs --permanent to be deleted again, and the plain attempt
    // changes nothing.
    EXPECT_NE(Fails({"delete", "8"}).find("--permanent"), std::string::npos);
    EXPECT_EQ(Ok({"delete", "8", "--permanent"}), "");
    // Emptying also removes News. Feed 9 survives because it was moved out of News earlier.
    EXPECT_EQ(Ok({"empty-deleted"}), "");
    EXPECT_EQ(Ok({"tree"}), "1 2 Newsbox\n"
                            "  2 3 Deleted Items\n"
                            "  3 4 Feeds\n"
                            "  6 6 Weblog Accounts\n"
                            "  4 5 Search Folders\n"
                            "  9 0 http://example.org/b\n"
                            "  5 8 Items\n");
}

TEST_F(TreeCliTest, BadArgumentsFailWithOneLine) {
    Ok({"add-folder", "Folder"});                             // 7
    Ok({"add-feed", "http://example.org/f", "--under", "7"}); // 8
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"move", "7", "8", "sideways"}, "unknown place: sideways"},
        {{"move", "7", "8", "first-child"}, "cannot be moved into itself"},
        {{"move", "7", "7", "after"}, "cannot be moved into itself"},
        {{"move", "3", "5", "first-child"}, "only feeds and folders"},
        {{"move", "8", "1", "after"}, "beside the root"},
        {{"move", "7", "999", "after"}, "no node with id 999"},
        {{"move", "x", "3", "after"}, "not an id: x"},
        {{"move", "7", "3"}, "usage: move"},
        {{"add-feed", "http://example.org/g", "--under", "8"}, "cannot hold other nodes"},
        {{"add-feed", "http://example.org/g", "--under", "77"}, "no node with id 77"},
        {{"add-folder", "  "}, "the folder name is empty"},
        {{"delete", "3"}, "special folder"},
        {{"delete", "55"}, "no node with id 55"},
        {{"tree", "extra"}, "takes no arguments"},
    };
    for (const auto& c : cases) {
        // Fails also checks that the tree is unchanged after each case.
        std::string err = Fails(c.args);
        EXPECT_NE(err.find(c.error), std::string::npos) << c.args[0] << ": " << err;
    }
}

TEST_F(TreeCliTest, DamagedDatabaseIsReportedThenRepairedOnRequest) {
    // The data folder is made by hand so garbage can be written where the database would be.
    std::filesystem::create_directories(folders_.dataDir());
    const std::string garbage = "this file is not a database\n";
    WriteFile(DatabasePath(), garbage);

    auto r = Run({"tree"});
    // The exit code is 1 in particular, and the single line points to --repair; the garbage file
    // is left as it was.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("could not open your database"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--repair"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(DatabasePath()), garbage);
    // A command that would write is refused in the same way and does not touch the file either.
    EXPECT_EQ(Run({"add-folder", "x"}).exitCode, 1);
    EXPECT_EQ(ReadFile(DatabasePath()), garbage);

    // With --repair, the garbage is moved aside to brontle.db.damaged and a new database with the
    // default tree is created.
    EXPECT_EQ(Ok({"tree", "--repair"}), kDefaultTree);
    EXPECT_EQ(ReadFile(folders_.dataDir() / "brontle.db.damaged"), garbage);

    WriteFile(DatabasePath(), garbage);
    // The side files are removed so that only the damaged main file is present.
    for (const char* side : {"-wal", "-shm"})
        std::filesystem::remove(DatabasePath() + side);
    // BRONTLE_REPAIR=1 in the environment repairs the database like --repair. Because
    // brontle.db.damaged already exists, this copy goes to brontle.db.damaged.2, and the new
    // database gives the folder id 7.
    r = Run({"add-folder", "After repair"}, {{"BRONTLE_REPAIR", "1"}});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "7\n");
    EXPECT_TRUE(std::filesystem::exists(DatabasePath() + ".damaged.2"));
}

} // namespace
