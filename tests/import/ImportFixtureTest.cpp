// The hand-written earlier data folder comes over with every field: the tree in the file's
// order, each node kind, items with their states, comments, a search folder, a weblog account
// with its posts, and the settings; the malformed and unknown-version files are dealt with.
#include "ImportTestSupport.h"

#include "common/BRStringUtils.h"
#include "import/BREarlierData.h"
#include "store/BRFeedItems.h"

#include <gtest/gtest.h>

namespace brontle {
namespace {

using test::RecordingObserver;

class ImportFixtureTest : public test::ImportFixture {
protected:
    // Execute runs the whole import over the fixture folder with the current options and returns
    // its report. The observer, if any, receives progress along the way.
    TImportReport Import(IImportObserver* observer = nullptr) {
        TImportThread thread(test::EarlierFixtureFolder(), Options(), observer);
        return thread.Execute();
    }
    // Builds an expected stored date from local date and time parts, including fractional seconds.
    double Day(int y, int mo, int d, int h, int mi, double s) {
        return DateTimeFromLocal(y, mo, d, h, mi, s);
    }
};

TEST_F(ImportFixtureTest, TreeKeepsTheFileOrderAndPutsEachKindInItsPlace) {
    RecordingObserver observer;
    const TImportReport report = Import(&observer);
    EXPECT_TRUE(report.fatal.empty()) << report.fatal;

    // Children lists in stored order, which must follow the order of the subscription file.
    EXPECT_EQ((std::vector<std::string>{"My News", "Tech", "Plain"}), Children("Feeds"));
    EXPECT_EQ((std::vector<std::string>{"Secure Atom"}), Children("Tech"));
    // The broken file's feed and the feed without a content file keep their subscriptions; the
    // file of an unknown version and the outline without a type bring nothing.
    EXPECT_EQ((std::vector<std::string>{"Broken Feed", "Missing Content"}), Children("Plain"));
    EXPECT_EQ((std::vector<std::string>{"Alice"}), Children("Items"));
    EXPECT_EQ((std::vector<std::string>{"Linux watch"}), Children("Search Folders"));
    EXPECT_EQ((std::vector<std::string>{"My Weblog"}), Children("Weblog Accounts"));
    // None of the three skipped outlines leaves a Feed row.
    EXPECT_EQ(0, Count("SELECT COUNT(*) FROM Feed WHERE Title IN ('From the future', "
                       "'Future Feed', 'Under no type')"));

    EXPECT_EQ(ntFolder, Node("Tech").type);
    EXPECT_EQ(2, Node("Tech").displayOption);
    EXPECT_TRUE(Node("Tech").expanded);
    EXPECT_EQ(ntFolder, Node("Plain").type);
    EXPECT_EQ(ntFolder, Node("Alice").type);
    EXPECT_EQ("MSN User", Node("Alice").description);
    EXPECT_EQ(ntSearchFolder, Node("Linux watch").type);
    EXPECT_EQ("linux kernel", Node("Linux watch").description);
    EXPECT_EQ(ntWeblogAccount, Node("My Weblog").type);
    EXPECT_EQ(ntFeed, Node("Missing Content").type);
    EXPECT_EQ("http://missing.example/feed", Node("Missing Content").uri);
    EXPECT_EQ(ntFeed, Node("Broken Feed").type);

    // One line for the malformed file, none for the unknown version or the missing file.
    const std::string broken = test::EarlierFixtureFolder() + "contentDB/" +
                               ContentFileName("http://plain.example.net/feed") + ".xml";
    // Exactly one failure, naming the malformed file. Its path is the content folder plus the
    // content file name derived from the feed's address plus ".xml".
    EXPECT_EQ((std::vector<std::string>{"Fail parsing: " + broken}), report.failures);
    EXPECT_EQ(report.failures, observer.failures);

    // The settings file first, then one file per outline with a type; the bar's maximum counts
    // the settings and every outline.
    ASSERT_FALSE(observer.opened.empty());
    EXPECT_EQ(test::EarlierFixtureFolder() + "UserOptions2.xml", observer.opened.front());
    // The maximum of 13 counts the settings and all 12 outlines. Only 11 files are opened, the
    // settings and 10 outlines, because outlines without a type open none.
    EXPECT_EQ(1 + 12, observer.maximum);
    EXPECT_EQ(1 + 10, static_cast<int>(observer.opened.size()));
    EXPECT_EQ("Importing: My News (4 items)", observer.labels.front());
    // The per-node save counts add up to the 9 items the report gives.
    EXPECT_EQ(4 + 1 + 1 + 3, observer.saved);
    EXPECT_EQ(9, report.nodesAdded);
    EXPECT_EQ(9, report.items);
    EXPECT_EQ(1, report.comments);
}

TEST_F(ImportFixtureTest, FeedFieldsItemsAndCommentsArriveWhole) {
    Import();
    const int feedId = Node("My News").id;
    Statement feed = Db().Prepare(
        "SELECT Title, UserEditedTitle, Description, Uri, ETag, HomePage, FolderDisplayOption, "
        "FolderExpand, CheckCommentOptions, CheckCommentLimit, CheckCommentThreshold, "
        "CommentRememberMe, UseHtmlComment, CommentAlwaysCheckFlagged, LastChecked, NextUpdate, "
        "Type FROM Feed WHERE Id = :Id");
    // All 17 columns are checked against the fixture's values below, by position.
    feed.Bind("Id", feedId);
    ASSERT_TRUE(feed.Step());
    EXPECT_EQ("Example News", feed.Text(0));
    EXPECT_EQ("My News", feed.Text(1));
    EXPECT_EQ("All the news", feed.Text(2));
    EXPECT_EQ("http://news.example.com/rss.xml", feed.Text(3));
    EXPECT_EQ("\"abc123\"", feed.Text(4));
    EXPECT_EQ("http://news.example.com/", feed.Text(5));
    EXPECT_EQ(1, feed.Int(6));
    EXPECT_EQ(1, feed.Int(7));
    EXPECT_EQ(2, feed.Int(8));
    EXPECT_EQ(1, feed.Int(9));
    EXPECT_EQ(14, feed.Int(10));
    EXPECT_EQ(1, feed.Int(11));
    EXPECT_EQ(1, feed.Int(12));
    EXPECT_EQ(1, feed.Int(13));
    // The digits rule reads the zone's digits as milliseconds (1 ms here).
    EXPECT_NEAR(Day(2004, 5, 12, 14, 30, 0.001), feed.Real(14), 1e-7);
    EXPECT_NEAR(Day(2004, 5, 12, 15, 30, 0.001), feed.Real(15), 1e-7);
    EXPECT_EQ(static_cast<int>(ntFeed), feed.Int(16));

    struct Expected {
        const char* title;
        TBRFeedItemStatus status;
        int flag;
        const char* permalink;
        const char* guid;
        bool archived;
    };
    // Listed in the order of their ids, which must match the order in the file.
    const Expected items[] = {
        {"Read with new comments", fisUnreadComments, kFlagFlagged, "http://news.example.com/a",
         "guid-a", false},
        {"Unread, comment flag ignored", fisUnread, kFlagNone, "http://news.example.com/b", "",
         false},
        // No title: made from the description's text; no permalink: the guid.
        {"Hello world", fisRead, kFlagNone, "http://news.example.com/c",
         "http://news.example.com/c", true},
        {"No read state", fisUnread, kFlagNone, "http://news.example.com/d", "", false},
    };
    Statement rows = Db().Prepare(
        "SELECT Title, FeedItemStatus, FlagStatus, Permalink, ItemGuid, IsArchived, Id, "
        "PublishedDate, FirstSeen, Author, CommentsPostUrl, CommentsRssUrl, Description "
        "FROM FeedItem WHERE FeedId = :Id ORDER BY Id");
    rows.Bind("Id", feedId);
    // The first row's id, kept for the comment query further down.
    int itemA = -1;
    for (const Expected& e : items) {
        ASSERT_TRUE(rows.Step()) << e.title;
        EXPECT_EQ(e.title, rows.Text(0));
        EXPECT_EQ(static_cast<int>(e.status), rows.Int(1)) << e.title;
        EXPECT_EQ(e.flag, rows.Int(2)) << e.title;
        EXPECT_EQ(e.permalink, rows.Text(3)) << e.title;
        EXPECT_EQ(e.guid, rows.Text(4)) << e.title;
        EXPECT_EQ(e.archived, rows.Bool(5)) << e.title;
        if (itemA < 0) {
            itemA = static_cast<int>(rows.Int(6));
            EXPECT_NEAR(Day(2004, 5, 10, 8, 15, 30.001), rows.Real(7), 1e-7);
            EXPECT_NEAR(Day(2004, 5, 11, 9, 0, 0.001), rows.Real(8), 1e-7);
            EXPECT_EQ("Ann Writer", rows.Text(9));
            EXPECT_EQ("http://news.example.com/a/comment", rows.Text(10));
            EXPECT_EQ("http://news.example.com/a/comments.rss", rows.Text(11));
            EXPECT_EQ("First <b>story</b>", rows.Text(12));
        }
        // An item without a date keeps 0.0 rather than the import time.
        if (std::string(e.title) == "Hello world") {
            EXPECT_EQ(0.0, rows.Real(7)); // the earlier version's "no date"
        }
    }
    // Exactly four items for this feed.
    EXPECT_FALSE(rows.Step());

    Statement comment = Db().Prepare(
        "SELECT Title, Description, ItemGuid, Permalink, PublishedDate, FirstSeen, Author, FeedId "
        "FROM Comment WHERE FeedItemId = :Id");
    comment.Bind("Id", itemA);
    ASSERT_TRUE(comment.Step());
    EXPECT_EQ("Nice one", comment.Text(0));
    EXPECT_EQ("I agree.", comment.Text(1));
    EXPECT_EQ("comment-1", comment.Text(2));
    EXPECT_EQ("http://news.example.com/a#c1", comment.Text(3));
    EXPECT_NEAR(Day(2004, 5, 10, 10, 0, 0.001), comment.Real(4), 1e-7);
    EXPECT_NEAR(Day(2004, 5, 11, 9, 0, 0.001), comment.Real(5), 1e-7);
    EXPECT_EQ("Bob Reader", comment.Text(6));
    // The comment also carries its feed's id, not only its item's.
    EXPECT_EQ(feedId, comment.Int(7));
    EXPECT_FALSE(comment.Step());

    // Items of the other kinds: the folder-like MSN user keeps its link; search folders keep none.
    EXPECT_EQ(1, Count("SELECT COUNT(*) FROM FeedItem WHERE FeedId = " +
                       std::to_string(Node("Alice").id)));
    EXPECT_EQ(0, Count("SELECT COUNT(*) FROM FeedItem WHERE FeedId = " +
                       std::to_string(Node("Linux watch").id)));
    EXPECT_EQ(0, Count("SELECT COUNT(*) FROM FeedItem WHERE FeedId = " +
                       std::to_string(Node("Broken Feed").id)));
}

TEST_F(ImportFixtureTest, WeblogAccountAndPostsArriveWithoutPasswords) {
    Import();
    const int accountId = Node("My Weblog").id;
    Statement account = Db().Prepare(
        "SELECT c.WeblogTypeId, c.ServerWeblogId, c.WeblogHost, c.WeblogRpcPath, c.WeblogPort, "
        "f.FeedUsername, IFNULL(f.FeedPassword, ''), c.FtpUser, c.FtpHost, c.FtpPort, "
        "c.FtpRemoteDirectory, c.FtpBaseUrl, c.DefaultAccount, c.CurrentlyListeningTemplate, "
        "c.AppendCurrentlyListeningTemplate, c.ImageUploadType, IFNULL(c.FtpPassword, ''), "
        "f.Title FROM WeblogAccountConfig c JOIN Feed f ON f.Id = c.FeedId WHERE c.FeedId = :Id");
    account.Bind("Id", accountId);
    ASSERT_TRUE(account.Step());
    EXPECT_EQ("Custom", account.Text(0)); // type "3" has no name of its own
    EXPECT_EQ("blog-7", account.Text(1));
    EXPECT_EQ("blog.example.com", account.Text(2));
    EXPECT_EQ("/xmlrpc.php", account.Text(3));
    EXPECT_EQ(8080, account.Int(4));
    EXPECT_EQ("writer", account.Text(5));
    // IFNULL maps NULL to an empty string, so the check passes whether the password is absent or
    // empty; either way it is not imported.
    EXPECT_EQ("", account.Text(6));
    EXPECT_EQ("ftpwriter", account.Text(7));
    EXPECT_EQ("ftp.example.com", account.Text(8));
    EXPECT_EQ(2121, account.Int(9));
    EXPECT_EQ("/images", account.Text(10));
    EXPECT_EQ("http://blog.example.com/images/", account.Text(11));
    EXPECT_EQ(1, account.Int(12));
    EXPECT_EQ("Listening: %s", account.Text(13));
    EXPECT_EQ(1, account.Int(14));
    EXPECT_EQ(2, account.Int(15));
    EXPECT_EQ("", account.Text(16));
    EXPECT_EQ("My Weblog", account.Text(17));

    Statement posts = Db().Prepare(
        "SELECT i.Title, i.FeedItemStatus, i.IsConflict, c.ServerPostId FROM FeedItem i "
        "JOIN WeblogPostConfig c ON c.FeedItemId = i.Id WHERE i.FeedId = :Id ORDER BY i.Id");
    posts.Bind("Id", accountId);
    // The expected posts in id order: title, status, conflict flag and server post id.
    const std::tuple<const char*, TBRFeedItemStatus, int, const char*> expected[] = {
        {"Published post", fisPublished, 0, "101"},
        {"Waiting post", fisLocalPosted, 1, "-1"},
        {"Odd status", fisNotSure, 0, ""},
    };
    for (const auto& [title, status, conflict, serverId] : expected) {
        ASSERT_TRUE(posts.Step()) << title;
        EXPECT_EQ(title, posts.Text(0));
        EXPECT_EQ(static_cast<int>(status), posts.Int(1)) << title;
        EXPECT_EQ(conflict, posts.Int(2)) << title;
        EXPECT_EQ(serverId, posts.Text(3)) << title;
    }
    EXPECT_FALSE(posts.Step());
}

TEST_F(ImportFixtureTest, SettingsComeOverFromTheEarlierFile) {
    TBROptions& o = Options();
    // Set the other way first, so each check shows the import's doing.
    o.SetUseGroupBy(true);
    o.SetDesktopAlert(true);
    o.SetIncludeFlagged(true);
    o.SetDisplayTutorial(true);
    o.SetUserLand(true);
    Import();
    EXPECT_FALSE(o.GetUseGroupBy());
    EXPECT_TRUE(o.GetUseAutoPreview());
    EXPECT_EQ(600, o.GetHeight());
    EXPECT_EQ(800, o.GetWidth()); // its element spans two lines
    EXPECT_EQ(10, o.GetLeft());
    EXPECT_EQ(20, o.GetTop());
    EXPECT_TRUE(o.GetIsMaximised());
    EXPECT_EQ(76, o.GetTitleColWidth());
    EXPECT_EQ(48, o.GetAuthorColWidth());
    EXPECT_TRUE(o.GetCheckUpdates());
    EXPECT_FALSE(o.GetUserLand());
    EXPECT_FALSE(o.GetDesktopAlert()); // missing element: off
    EXPECT_TRUE(o.GetIncludeUnread());
    EXPECT_FALSE(o.GetIncludeFlagged());
    EXPECT_TRUE(o.GetRemoveUnsafeHtml());
    EXPECT_TRUE(o.GetDifferentAccount());
    EXPECT_EQ(10, o.GetDefaultRefresh());
    EXPECT_EQ(14, o.GetAutoArchiveDays());
    EXPECT_EQ(7, o.GetCommentRefreshDays());
    EXPECT_EQ(4, o.GetMaxConnection());
    EXPECT_EQ(25, o.GetOverViewItems());
    EXPECT_EQ(1, o.GetShowInSysTray());
    EXPECT_EQ(2, o.GetShowButtons());
    EXPECT_EQ(4, o.GetDefaultSearch());
    EXPECT_EQ("http://home.example/start", o.GetHomeAddress());
    EXPECT_EQ(2, o.GetProxyOption());
    EXPECT_EQ("proxy.example", o.GetCustomProxyHost());
    EXPECT_EQ(8080, o.GetCustomProxyPort());
    EXPECT_EQ("bob", o.GetCustomProxyUsername());
    EXPECT_EQ("secret", o.GetCustomProxyPassword());
    EXPECT_EQ("Classic", o.GetCurrentStyle());
    EXPECT_FALSE(o.GetDisplayTutorial());
    // The time of the last optimisation is set to the import's own time, within 0.01.
    EXPECT_NEAR(DatabaseNow(), o.GetTimeSinceLastDatabaseOptimisation(), 0.01);
}

TEST_F(ImportFixtureTest, SecondRunAddsNothing) {
    const TImportReport first = Import();
    const std::vector<int> afterFirst = Totals();
    RecordingObserver observer;
    const TImportReport second = Import(&observer);
    EXPECT_EQ(afterFirst, Totals());
    EXPECT_EQ(0, second.nodesAdded);
    // Every node the first run added is counted as already imported and reported as skipped.
    EXPECT_EQ(first.nodesAdded, second.nodesAlreadyImported);
    EXPECT_EQ(first.nodesAdded, observer.skipped);
}

TEST_F(ImportFixtureTest, StopLeavesWholeNodesAndTheNextRunCompletesTheTree) {
    // The reference: one uninterrupted run in a data folder of its own.
    std::vector<int> reference;
    {
        // Inside this scope the database and options are reopened on a separate folder. The
        // reference run leaves the test's own store untouched, and the database is shut again
        // before the scope ends.
        test::IsolatedUserFolders other;
        ShutdownDatabase();
        RecreateOptions();
        OpenDatabase();
        Import();
        reference = Totals();
        ShutdownDatabase();
    }
    // Back on the test's own folders, with fresh options and an open database.
    ShutdownDatabase();
    RecreateOptions();
    OpenDatabase();

    struct StopAfterFirstNode : RecordingObserver {
        TImportThread* thread = nullptr;
        // Stops the thread as soon as the first node's items are saved.
        void ItemsSaved(int count) override {
            RecordingObserver::ItemsSaved(count);
            thread->Terminate();
        }
    } observer;
    TImportThread thread(test::EarlierFixtureFolder(), Options(), &observer);
    // Set before Execute, since the observer calls it during the run.
    observer.thread = &thread;
    const TImportReport stopped = thread.Execute();
    EXPECT_TRUE(stopped.stopped);
    EXPECT_EQ(1, stopped.nodesAdded);
    // The node that was under way is there with all its items and its comment.
    EXPECT_EQ(4, Count("SELECT COUNT(*) FROM FeedItem"));
    EXPECT_EQ(1, Count("SELECT COUNT(*) FROM Comment"));
    EXPECT_EQ((std::vector<std::string>{"My News"}), Children("Feeds"));

    Import();
    // The next run completes the tree to exactly the totals of the uninterrupted reference.
    EXPECT_EQ(reference, Totals());
    EXPECT_EQ((std::vector<std::string>{"My News", "Tech", "Plain"}), Children("Feeds"));
}

TEST_F(ImportFixtureTest, FaultInsideANodeLeavesNoneOfIt) {
    // A fault while the first node's items are stored (as a crash would leave it).
    struct FailOnFirstItems : RecordingObserver {
        bool failed = false;
        void ItemsSaved(int count) override {
            if (!failed) {
                failed = true;
                // Thrown only on the first call, which comes while the first node's items are
                // being stored.
                throw std::runtime_error("disk full");
            }
            RecordingObserver::ItemsSaved(count);
        }
    } observer;
    const TImportReport report = Import(&observer);
    // The node's feed, items and comment are all absent, so its writes are undone together while
    // later nodes still arrive.
    EXPECT_EQ(0, Count("SELECT COUNT(*) FROM Feed WHERE Title = 'Example News'"));
    EXPECT_EQ(0, Count("SELECT COUNT(*) FROM FeedItem WHERE Title LIKE 'Read with%'"));
    EXPECT_EQ(0, Count("SELECT COUNT(*) FROM Comment"));
    EXPECT_EQ((std::vector<std::string>{"Tech", "Plain"}), Children("Feeds"));
    ASSERT_FALSE(report.failures.empty());
    // The failure reads "Not imported: " + node title + ": " + exception text.
    EXPECT_EQ("Not imported: My News: disk full", report.failures.front());
    // The next run brings the missing node over, in its place at the end.
    Import();
    // The rerun stores all four of My News's items.
    EXPECT_EQ(4, Count("SELECT COUNT(*) FROM FeedItem WHERE FeedId = (SELECT Id FROM Feed WHERE "
                       "Title = 'Example News')"));
}

TEST_F(ImportFixtureTest, MissingTreeEndsEarlyAfterTheSettings) {
    test::TempDir earlier;
    // Lower-case names, so the lookup has to match the earlier files' names in any letter case.
    std::filesystem::create_directories(earlier / "contentdb");
    test::WriteFile(earlier / "useroptions2.xml", "<UserOptions><UseGroupBy>true</UseGroupBy>"
                                                  "</UserOptions>");
    // The folder counts as earlier data although it has no subscription.opml.
    EXPECT_TRUE(HasEarlierData(earlier.str()));
    Options().SetUseGroupBy(false);
    const std::vector<int> before = Totals();
    // The trailing slash is needed because file paths are formed by appending names to this text,
    // as the expected fatal message shows.
    TImportThread thread(earlier.str() + "/", Options());
    const TImportReport report = thread.Execute();
    // A missing tree is fatal, yet the settings read before it stay applied.
    EXPECT_EQ("Fail parsing: " + earlier.str() + "/subscription.opml", report.fatal);
    EXPECT_TRUE(Options().GetUseGroupBy()); // found in any letter case of its name
    // No node, item or comment is added.
    EXPECT_EQ(before, Totals());

    test::TempDir empty;
    // An empty folder and a folder that does not exist both count as having no earlier data.
    EXPECT_FALSE(HasEarlierData(empty.str()));
    EXPECT_FALSE(HasEarlierData(empty.str() + "/nowhere"));
}

} // namespace
} // namespace brontle
