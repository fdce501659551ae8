// Importing subscription lists into a real store: the shape real-world files take, where the
// import goes, what happens to files that cannot be used, and the one-time default list.
#include "retrieval/BROpml.h"
#include "settings/BROptions.h"
#include "store/StoreFixture.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace brontle;
using namespace brontle::test;

namespace {

// Fixture for imports into a real store; Dump also shows the user-edited title, which the import
// fills from outline names.
class OpmlImportTest : public StoreTest {
protected:
    // The subtree under a node, one line per node: indentation by depth, type, display title and,
    // for feeds, the address and the user-edited title in brackets.
    std::string Dump(int rootId) {
        // Like the export test's dump: rows before the root are skipped, and the subtree ends at
        // the first row no deeper than the root.
        auto rows = LoadTreeRows();
        std::ostringstream out;
        int rootDepth = -1;
        for (const auto& row : rows) {
            if (row.id == rootId) {
                rootDepth = row.depth;
                continue;
            }
            if (rootDepth < 0)
                continue;
            if (row.depth <= rootDepth)
                break;
            out << std::string(static_cast<size_t>(row.depth - rootDepth - 1) * 2, ' ')
                << NodeTypeCode(row.type) << ' ' << row.DisplayTitle();
            if (row.type == ntFeed)
                out << " <" << row.uri << "> [" << row.userEditedTitle << "]";
            out << '\n';
        }
        return out.str();
    }
    // Resolves a file name inside the opml test-fixture directory.
    std::string Fixture(const std::string& name) { return FixturePath("opml/" + name).string(); }
    int FeedsId() { return IdOfType(ntFeeds); }
};

TEST_F(OpmlImportTest, ReadsTheOutlinesOfRealWorldFiles) {
    std::vector<int> queued;
    TOpmlImportOptions options;
    // Records every id handed to the callback, to compare with the ids in the result.
    options.onFeedAdded = [&](int id) { queued.push_back(id); };
    TOpmlImportResult result = ImportOpmlFile(Fixture("mixed.opml"), options);

    ASSERT_TRUE(result.imported) << result.error;
    // Comments and processing instructions are not outlines; an outline with children is a folder
    // whatever its type and address; one without a name is "Unnamed"; title wins over text and a
    // blank name gives way to the other; an element of another vocabulary neither makes a folder
    // of its outline nor hides the outlines it wraps.
    EXPECT_EQ(Dump(FeedsId()), "1 Tech & Science\n"
                               "  0 Title name <http://127.0.0.1:9/a.xml> [Title name]\n"
                               "  0 Unnamed <http://127.0.0.1:9/unnamed.xml> [Unnamed]\n"
                               "  0 Only text <http://127.0.0.1:9/c.xml> [Only text]\n"
                               "  0 Blank title <http://127.0.0.1:9/d.xml> [Blank title]\n"
                               "  0 http://127.0.0.1:9/e.xml <http://127.0.0.1:9/e.xml> []\n"
                               "1 Feed with children\n"
                               "  0 Child <http://127.0.0.1:9/child.xml> [Child]\n"
                               "1 Empty folder\n"
                               "1 Unnamed\n"
                               "0 Has metadata <http://127.0.0.1:9/meta.xml> [Has metadata]\n"
                               "0 Wrapped <http://127.0.0.1:9/wrapped.xml> [Wrapped]\n"
                               "1 Outer\n"
                               "  1 Inner\n"
                               "    0 Deep <http://127.0.0.1:9/deep.xml> [Deep]\n");
    // Nine feeds: a, unnamed, c, d, e, child, meta, wrapped and deep. Six folders: Tech & Science,
    // Feed with children, Empty folder, Unnamed, Outer and Inner.
    EXPECT_EQ(result.feedsAdded, 9);
    EXPECT_EQ(result.foldersAdded, 6);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Feed WHERE Uri LIKE '%dropped.xml'"), 0)
        << "the address of a folder is dropped";
    // Every new feed is queued, in file order, and nothing else is.
    EXPECT_EQ(queued, result.feedIds);
    std::vector<int> feedRows;
    // Type 0 is the code the dump prints for feeds; ordering by LI gives the tree order to compare
    // the queue with.
    Statement q = Db().Prepare("SELECT Id FROM Feed WHERE Type = 0 ORDER BY LI");
    while (q.Step())
        feedRows.push_back(static_cast<int>(q.Int(0)));
    EXPECT_EQ(queued, feedRows);
    // Importing under Feeds flags nothing as deleted, unlike the import into Deleted Items below.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Feed WHERE IsDeleted = 1"), 0);
}

TEST_F(OpmlImportTest, HonoursTheEncodingDeclaration) {
    TOpmlImportResult result = ImportOpmlFile(Fixture("latin1.opml"));
    ASSERT_TRUE(result.imported) << result.error;
    // Latin-1 bytes are decoded according to the file's declaration, so the accented names and the
    // address arrive as proper characters.
    EXPECT_EQ(Dump(FeedsId()),
              "1 Actualit\u00e9s\n"
              "  0 Caf\u00e9 \u00abcr\u00e8me\u00bb <http://127.0.0.1:9/caf\u00e9.xml> "
              "[Caf\u00e9 \u00abcr\u00e8me\u00bb]\n");
}

TEST_F(OpmlImportTest, GoesIntoTheFocusedFolderElseIntoFeeds) {
    const int feeds = FeedsId();
    const int folder = Add("Folder", feeds, ntFolder);
    const int feed = Add("http://127.0.0.1:9/existing.xml", feeds);
    const int items = IdOfType(ntItems);
    const std::string file = Fixture("latin1.opml");

    struct Case {
        const char* what;
        int focused;
        int parent;
        int expectedParent;
    };
    // A focused folder is used as the target. A focused feed or special folder falls back to
    // Feeds. An explicit parent is used even when it is Items, and it wins over any focus.
    const Case cases[] = {
        {"a focused folder", folder, -1, folder},
        {"a focused feed", feed, -1, feeds},
        {"nothing focused", -1, -1, feeds},
        {"a focused special folder", items, -1, feeds},
        {"an explicit parent", -1, items, items},
        {"an explicit parent over the focus", folder, feeds, feeds},
    };
    for (const Case& c : cases) {
        TOpmlImportOptions options;
        options.focusedNodeId = c.focused;
        options.parentId = c.parent;
        TOpmlImportResult result = ImportOpmlFile(file, options);
        ASSERT_TRUE(result.imported) << c.what << ": " << result.error;
        ASSERT_EQ(result.feedIds.size(), 1u);
        // The fixture holds one folder with one feed, so the feed's grandparent is where the
        // import landed.
        auto folderNode = ParentOf(result.feedIds[0]);
        ASSERT_TRUE(folderNode) << c.what;
        auto parent = ParentOf(folderNode->id);
        ASSERT_TRUE(parent) << c.what;
        EXPECT_EQ(parent->id, c.expectedParent) << c.what;
        // The new folder is the parent's last child.
        EXPECT_EQ(folderNode->rightIndex + 1, parent->rightIndex) << c.what;
    }
}

TEST_F(OpmlImportTest, IntoAFolderInsideDeletedItemsTheNewFeedsAreDeletedToo) {
    // The scheduler skips deleted feeds; everything else keeps its flag.
    const int kept = Add("http://127.0.0.1:9/kept.xml", FeedsId());
    const int bin = Add("Bin", FeedsId(), ntFolder);
    // Deleting the folder moves it into Deleted Items, where the import is then aimed through the
    // focus.
    DeleteNodes({bin}, nullptr);
    TOpmlImportOptions options;
    options.focusedNodeId = bin;
    TOpmlImportResult result = ImportOpmlFile(Fixture("mixed.opml"), options);
    ASSERT_TRUE(result.imported) << result.error;
    // The deleted folder itself plus every feed and folder the import added; nothing else is
    // flagged.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Feed WHERE IsDeleted = 1"),
              1 + result.feedsAdded + result.foldersAdded);
    Statement q = Db().Prepare("SELECT IsDeleted FROM Feed WHERE Id = :Id");
    q.Bind("Id", kept);
    ASSERT_TRUE(q.Step());
    // The feed outside the bin keeps its flag at 0.
    EXPECT_EQ(q.Int(0), 0);
}

TEST_F(OpmlImportTest, RefusesAParentThatHoldsNoSubscriptions) {
    const int feed = Add("http://127.0.0.1:9/existing.xml", FeedsId());
    const auto before = Indices();
    // A feed, Search Folders, Deleted Items itself and an id that names no node are all refused.
    for (int parent : {feed, IdOfType(ntSearchFolders), IdOfType(ntDeletedItems), 9999}) {
        int begun = 0, ended = 0;
        TOpmlImportOptions options;
        options.parentId = parent;
        options.onBegin = [&] { ++begun; };
        options.onEnd = [&] { ++ended; };
        EXPECT_THROW(ImportOpmlFile(Fixture("mixed.opml"), options), EOpmlError) << parent;
        // onEnd runs even when the import throws, so begin and end stay balanced.
        EXPECT_EQ(begun, ended) << "repainting resumes after a failure";
    }
    // A refused import leaves every node's numbering as it was.
    EXPECT_EQ(Indices(), before);
}

TEST_F(OpmlImportTest, AFileThatCannotBeUsedAddsNothingAndSaysWhy) {
    const auto before = Indices();
    TempDir temp;
    WriteFile(temp / "empty.opml", "");
    struct Case {
        std::string file;
        std::string reason; // part of the error text
    };
    const Case cases[] = {
        {Fixture("broken.opml"), "not well-formed"},
        {Fixture("no-body.opml"), "/opml/body"},
        {(temp / "empty.opml").string(), "not well-formed"},
        {(temp / "missing.opml").string(), "No such file"},
        {temp.str(), "not a file"},
    };
    // Each bad file yields a result with imported false and a reason, rather than an exception,
    // and no callback runs.
    for (const Case& c : cases) {
        bool queued = false;
        TOpmlImportOptions options;
        options.onFeedAdded = [&](int) { queued = true; };
        TOpmlImportResult result = ImportOpmlFile(c.file, options);
        EXPECT_FALSE(result.imported) << c.file;
        // Only a substring is checked, because the rest of the text may carry paths or parser
        // detail.
        EXPECT_NE(result.error.find(c.reason), std::string::npos) << c.file << ": " << result.error;
        EXPECT_EQ(result.feedsAdded + result.foldersAdded, 0) << c.file;
        EXPECT_FALSE(queued) << c.file;
    }
    EXPECT_EQ(Indices(), before);
}

TEST_F(OpmlImportTest, FeedsAreQueuedOnlyOnceTheImportIsStored) {
    // The refresh threads read the new rows on connections of their own: by the time a feed is
    // queued, they must be able to see it.
    std::vector<std::string> seen;
    TOpmlImportOptions options;
    options.onFeedAdded = [&](int id) {
        // A separate connection sees only committed rows, so "(not visible)" would mean the feed
        // was queued before the import was stored.
        Connection other(DatabaseFile(), Connection::Mode::Existing);
        Statement q = other.Prepare("SELECT Uri FROM Feed WHERE Id = :Id");
        q.Bind("Id", id);
        seen.push_back(q.Step() ? q.Text(0) : "(not visible)");
    };
    ImportOpmlFile(Fixture("latin1.opml"), options);
    EXPECT_EQ(seen, std::vector<std::string>{"http://127.0.0.1:9/caf\u00e9.xml"});
}

TEST_F(OpmlImportTest, AFailureHalfwayLeavesTheTreeAsItWas) {
    // The trigger aborts partway through mixed.opml, after the outlines that come before child.xml
    // have been inserted.
    Db().Execute("CREATE TRIGGER RefuseChild BEFORE INSERT ON Feed "
                 "WHEN NEW.Uri = 'http://127.0.0.1:9/child.xml' "
                 "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    const auto before = Indices();
    bool queued = false;
    int ended = 0;
    TOpmlImportOptions options;
    options.onFeedAdded = [&](int) { queued = true; };
    options.onEnd = [&] { ++ended; };
    // The database error propagates as an exception instead of becoming a result, and everything
    // inserted before it is rolled back.
    EXPECT_THROW(ImportOpmlFile(Fixture("mixed.opml"), options), EDatabaseError);
    EXPECT_EQ(Indices(), before) << "the outlines before the failure are gone again";
    EXPECT_FALSE(queued);
    // onEnd still runs exactly once on the failure path.
    EXPECT_EQ(ended, 1);
}

// --- The default subscription list ----------------------------------------------------------

class DefaultSubscriptionsTest : public OpmlImportTest {
protected:
    void SetUp() override {
        OpmlImportTest::SetUp();
        // Places the one-feed Latin-1 list where the app directory keeps its default list.
        std::filesystem::create_directories(appDir_.path() / "Database");
        std::filesystem::copy_file(Fixture("latin1.opml"),
                                   appDir_.path() / "Database" / "default.opml");
    }
    TempDir appDir_;
    // appDir_ is declared first, so the directory exists before the variable points to it, and
    // members are destroyed in reverse order.
    ScopedEnv appEnv_{"BRONTLE_APP_DIR", appDir_.str()};
};

TEST_F(DefaultSubscriptionsTest, ImportsOnceIntoAnEmptyFeedsFolder) {
    // The one-time flag starts unset in a fresh store.
    ASSERT_FALSE(Options().GetDefaultOpmlImported());
    std::vector<int> queued;
    TOpmlImportOptions options;
    options.onFeedAdded = [&](int id) { queued.push_back(id); };
    // The default list ignores the focus and goes into Feeds, as the tree check below shows.
    options.focusedNodeId = Add("Elsewhere", IdOfType(ntItems), ntFolder); // not used
    auto result = ImportDefaultSubscriptions(Options(), options);
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->imported) << result->error;
    EXPECT_EQ(result->feedsAdded, 1);
    EXPECT_EQ(queued, result->feedIds);
    // After a successful import the flag is set, which blocks any later run.
    EXPECT_TRUE(Options().GetDefaultOpmlImported());
    const std::string tree = Dump(FeedsId());
    EXPECT_NE(tree.find("1 Actualit\u00e9s\n"), std::string::npos) << tree;

    // Not a second time, even into an empty Feeds folder.
    auto imported = ParentOf(result->feedIds[0]);
    ASSERT_TRUE(imported);
    DeleteSubtree(imported->id);
    EXPECT_EQ(Dump(FeedsId()), "");
    // With the flag set, nothing is returned and nothing is added, even though Feeds is empty
    // again.
    EXPECT_FALSE(ImportDefaultSubscriptions(Options()));
    EXPECT_EQ(Dump(FeedsId()), "");
}

TEST_F(DefaultSubscriptionsTest, LeavesAFeedsFolderAloneThatHoldsSomething) {
    Add("http://127.0.0.1:9/mine.xml", FeedsId());
    EXPECT_FALSE(ImportDefaultSubscriptions(Options()));
    // Finding Feeds occupied still sets the flag, so the default list never arrives later.
    EXPECT_TRUE(Options().GetDefaultOpmlImported()) << "the chance has passed";
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Feed WHERE Type = 0"), 1);
}

TEST_F(DefaultSubscriptionsTest, AFeedsFolderWithFreeNumbersIsStillEmpty) {
    // Feeds emptied by a permanent deletion elsewhere keeps free numbers inside it.
    const int feeds = FeedsId();
    const int gone = Add("http://127.0.0.1:9/gone.xml", feeds);
    // A raw DELETE bypasses the tree bookkeeping, so Feeds keeps a gap in its numbering.
    Db().Prepare("DELETE FROM Feed WHERE Id = :Id").Bind("Id", gone).Execute();
    auto bounds = ReadNodeBounds(feeds);
    // A right index above left + 1 would normally mean children; the import must go by the absence
    // of rows, not by the numbers.
    ASSERT_GT(bounds->rightIndex, bounds->leftIndex + 1);
    auto result = ImportDefaultSubscriptions(Options());
    ASSERT_TRUE(result);
    EXPECT_EQ(result->feedsAdded, 1);
}

TEST(ShippedDefaultList, IsAUsableListOfFeedsInFolders) {
    IsolatedUserFolders folders;
    RecreateOptions();
    OpenDatabase();
    // Reads the list shipped in the source tree, not a test fixture.
    const std::string path = std::string(BRONTLE_SOURCE_DIR) + "/data/Database/default.opml";
    TOpmlImportResult result = ImportOpmlFile(path);
    ASSERT_TRUE(result.imported) << result.error;
    // Lower bounds only, so the shipped list can grow without breaking the test.
    EXPECT_GE(result.feedsAdded, 15);
    EXPECT_GE(result.foldersAdded, 3);
    Statement q =
        SharedConnection().Prepare("SELECT Uri, UserEditedTitle FROM Feed WHERE Type = 0");
    // Every shipped feed must have an http or https address and a non-empty name.
    while (q.Step()) {
        EXPECT_TRUE(q.Text(0).starts_with("https://") || q.Text(0).starts_with("http://"))
            << q.Text(0);
        EXPECT_FALSE(q.Text(1).empty()) << q.Text(0);
    }
    ShutdownDatabase();
}

} // namespace
