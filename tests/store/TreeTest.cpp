/*
 * Tests the nested-set feed tree, where each Feed row holds LI and RI bounds and a node's
 * descendants are the rows whose bounds lie strictly inside its own. Most tests start from the
 * default tree the fixture's store already holds; some replace the whole Feed table with
 * hand-written rows through MakeTree. Each test then calls the store's tree operations (moving,
 * adding, deleting, emptying) and reads the result back. It checks stored ranges through Indices,
 * indented outlines built from LoadTreeRows, and overall consistency through NestedSetFault, which
 * reports the first broken rule as text.
 */
#include "StoreFixture.h"
#include "TreeCheck.h"

using namespace brontle;
using namespace brontle::test;

namespace {

// Adds helpers to StoreTest that build a tree from literal bounds and read it back as ranges or as
// an indented outline.
class TreeTest : public StoreTest {
protected:
    // Replaces the tree by rows given as (title, type, LI, RI); returns their ids by title.
    std::map<std::string, int>
    MakeTree(const std::vector<std::tuple<std::string, TBRNodeType, int, int>>& rows) {
        // Every row is cleared first, so the given bounds are the only ones stored; the rows are
        // inserted as given and their nesting is not checked here, so callers must supply
        // consistent LI and RI values.
        Db().Execute("DELETE FROM Feed");
        std::map<std::string, int> ids;
        for (const auto& [title, type, left, right] : rows) {
            Db().Prepare("INSERT INTO Feed (Title, Type, LI, RI) VALUES (:T, :Y, :L, :R)")
                .Bind("T", title)
                .Bind("Y", type)
                .Bind("L", left)
                .Bind("R", right)
                .Execute();
            // Ids come from the database as rows are inserted; a repeated title overwrites its map
            // entry, leaving the id of its last row.
            ids[title] = static_cast<int>(Db().LastInsertId());
        }
        return ids;
    }

    // The tree of the worked example: Newsbox 1..14, Deleted Items 2..3, Feeds 4..9 with A 5..6
    // and B 7..8, Search Folders 10..11, Items 12..13.
    std::map<std::string, int> ExampleTree() {
        // Seven nodes need fourteen numbers, so the root spans exactly 1..14 with no free numbers;
        // unlike the default tree, this one has no Weblog Accounts folder.
        return MakeTree({{"Newsbox", ntNewsbox, 1, 14},
                         {"Deleted Items", ntDeletedItems, 2, 3},
                         {"Feeds", ntFeeds, 4, 9},
                         {"A", ntFeed, 5, 6},
                         {"B", ntFeed, 7, 8},
                         {"Search Folders", ntSearchFolders, 10, 11},
                         {"Items", ntItems, 12, 13}});
    }

    // Uses at(), so asking for an id that has no row throws std::out_of_range instead of returning
    // an empty pair.
    std::pair<int, int> Range(int id) { return Indices().at(id); }

    // Titles of the rows in tree order with two blanks per depth.
    std::vector<std::string> Outline() {
        std::vector<std::string> lines;
        // The root has depth 0 and no indent, its children two blanks, their children four, as the
        // outlines in the tests below show.
        for (const auto& row : LoadTreeRows())
            lines.push_back(std::string(static_cast<size_t>(row.depth) * 2, ' ') +
                            row.DisplayTitle());
        return lines;
    }

    void ExpectNestedSet() {
        // An empty string means the ranges nest correctly; otherwise the text names the fault and
        // is printed with the failure.
        std::string fault = NestedSetFault(Indices());
        EXPECT_TRUE(fault.empty()) << fault;
    }
};

TEST_F(TreeTest, WorkedExampleMovesBBeforeA) {
    auto ids = ExampleTree();
    // B at 7..8 moves before A at 5..6: B takes 5..6 and A shifts to 7..8, while Feeds 4..9 and
    // everything outside it keep their numbers because the move stays inside one parent.
    EXPECT_TRUE(MoveNode(ids["B"], ids["A"], amBefore));
    EXPECT_EQ(Range(ids["B"]), std::make_pair(5, 6));
    EXPECT_EQ(Range(ids["A"]), std::make_pair(7, 8));
    EXPECT_EQ(Range(ids["Feeds"]), std::make_pair(4, 9));
    EXPECT_EQ(Range(ids["Search Folders"]), std::make_pair(10, 11));
    EXPECT_EQ(Range(ids["Items"]), std::make_pair(12, 13));
    EXPECT_EQ(Range(ids["Newsbox"]), std::make_pair(1, 14));
}

TEST_F(TreeTest, MovesThatLeaveEveryIndexAsItWas) {
    auto ids = ExampleTree();
    // Feeds now has A, B and Folder in that order, so Folder is its last child, which one of the
    // cases below relies on.
    int folder = Add("Folder", ids["Feeds"], ntFolder);
    int inner = Add("Inner", folder);
    int deeper = Add("Deeper", folder, ntFolder);
    // Snapshot of all ranges; every refused move must leave them exactly equal to this.
    auto before = Indices();
    struct Case {
        const char* what;
        int node, target, mode;
    } cases[] = {
        {"onto itself", folder, folder, amFirstChild},
        {"into its own child", folder, inner, amAfter},
        {"into its own grandchild folder", ids["Feeds"], deeper, amLastChild},
        {"after its previous sibling", ids["B"], ids["A"], amAfter},
        {"before its next sibling", ids["A"], ids["B"], amBefore},
        {"first child where it is first", ids["A"], ids["Feeds"], amFirstChild},
        {"last child where it is last", folder, ids["Feeds"], amLastChild},
        {"the root into anything", ids["Newsbox"], ids["Items"], amFirstChild},
    };
    for (const auto& c : cases) {
        // Each case is a move that is either impossible (into the node's own subtree, or of the
        // root) or would change nothing, and must return false without writing.
        EXPECT_FALSE(MoveNode(c.node, c.target, c.mode)) << c.what;
        EXPECT_EQ(Indices(), before) << c.what;
    }
    // An id with no row and a mode value that is none of the four attach modes are refused the
    // same way.
    EXPECT_FALSE(MoveNode(ids["A"], 99999, amAfter)) << "an unknown target";
    EXPECT_FALSE(MoveNode(ids["A"], ids["B"], 7)) << "an unknown mode";
    EXPECT_EQ(Indices(), before);
    // The throwing variant reports the same unknown target as ETreeError instead of returning
    // false.
    EXPECT_THROW(MoveNodeOrThrow(ids["A"], 99999, amAfter), ETreeError);
}

TEST_F(TreeTest, EveryAttachModePlacesTheSubtree) {
    // A folder with two feeds moved around the default tree, which has free numbers inside the
    // root.
    int feeds = IdOfType(ntFeeds), items = IdOfType(ntItems);
    int folder = Add("F", feeds, ntFolder);
    Add("f1", folder);
    Add("f2", folder);
    // X is added before Y, so X precedes Y among the children of Items.
    int x = Add("X", items);
    int y = Add("Y", items);
    struct Case {
        int target, mode;
        std::vector<std::string> itemsOutline;
    } cases[] = {
        {x, amBefore, {"  Items", "    F", "      f1", "      f2", "    X", "    Y"}},
        {x, amAfter, {"  Items", "    X", "    F", "      f1", "      f2", "    Y"}},
        {y, amFirstChild, {"  Items", "    X", "    Y", "      F", "        f1", "        f2"}},
        {items, amLastChild, {"  Items", "    X", "    Y", "    F", "      f1", "      f2"}},
    };
    for (const auto& c : cases) {
        // ASSERT rather than EXPECT, because each later case assumes the folder was moved and then
        // moved back.
        ASSERT_TRUE(MoveNode(folder, c.target, c.mode));
        auto outline = Outline();
        // Items is the last child of the root, so the outline from "  Items" to its end is exactly
        // the subtree of Items.
        auto at = std::find(outline.begin(), outline.end(), "  Items");
        ASSERT_NE(at, outline.end());
        std::vector<std::string> tail(at, outline.end());
        EXPECT_EQ(tail, c.itemsOutline) << "mode " << c.mode;
        // Moves between parents renumber both the old and the new place, so the whole tree is
        // checked after each one.
        ExpectNestedSet();
        // Back into Feeds for the next case: "Feeds" holds the folder alone again.
        ASSERT_TRUE(MoveNode(folder, feeds, amFirstChild));
    }
}

TEST_F(TreeTest, DefaultTreeAndItsIdempotence) {
    // The default tree has six nodes, which need twelve numbers, yet the root spans 1..16, leaving
    // 12 through 15 unused inside it.
    EXPECT_EQ(Outline(),
              (std::vector<std::string>{"Newsbox", "  Deleted Items", "  Feeds",
                                        "  Weblog Accounts", "  Search Folders", "  Items"}));
    std::map<TBRNodeType, std::pair<int, int>> ranges = {
        {ntNewsbox, {1, 16}},       {ntDeletedItems, {2, 3}},  {ntFeeds, {4, 5}},
        {ntWeblogAccounts, {6, 7}}, {ntSearchFolders, {8, 9}}, {ntItems, {10, 11}}};
    for (const auto& [type, range] : ranges)
        EXPECT_EQ(Range(IdOfType(type)), range) << "type " << NodeTypeCode(type);
    // Count returns the single value the query yields, here the stored expand flag of the one row
    // of type code 2.
    EXPECT_EQ(Count("SELECT FolderExpand FROM Feed WHERE Type = 2"), 1);
    // A root already exists, so creating the default tree again returns false and adds no rows;
    // the count stays at six.
    EXPECT_FALSE(CreateDefaultTree());
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Feed"), 6);

    // Without a root, a new one goes after whatever is stored.
    Db().Execute("DELETE FROM Feed");
    Db().Execute("INSERT INTO Feed (Title, Type, LI, RI) VALUES ('Loose', 0, 40, 41)");
    // The new tree starts one past the highest stored bound: the loose row ends at 41, so the root
    // starts at 42.
    EXPECT_TRUE(CreateDefaultTree());
    EXPECT_EQ(Range(IdOfType(ntNewsbox)), std::make_pair(42, 55));
    EXPECT_EQ(Range(IdOfType(ntItems)), std::make_pair(49, 50));
}

// Cases that expect a parent and no previous sibling need the new feed to be that parent's first
// child. Focused special folders, the root, a weblog account, a search folder or no focus all fall
// back to Feeds. Items, a folder or Feeds take the feed themselves. A focused feed gets the new
// one placed right after it.
TEST_F(TreeTest, AddNodePlacesByTheFocusedNode) {
    int feeds = IdOfType(ntFeeds), items = IdOfType(ntItems);
    int folder = Add("Folder", feeds, ntFolder);
    int feed = Add("Feed", folder);
    Add("Other", folder);
    const int account = Add("Ann's weblog", IdOfType(ntWeblogAccounts), ntWeblogAccount);
    const int search = Add("gulls", IdOfType(ntSearchFolders), ntSearchFolder);
    struct Case {
        const char* what;
        int focused;
        int parent;          // expected parent
        int previousSibling; // expected node right before it, -1: first child
    } cases[] = {
        {"Search Folders", IdOfType(ntSearchFolders), feeds, -1},
        {"Deleted Items", IdOfType(ntDeletedItems), feeds, -1},
        {"Weblog Accounts", IdOfType(ntWeblogAccounts), feeds, -1},
        {"the root", IdOfType(ntNewsbox), feeds, -1},
        {"nothing (the first node)", -1, feeds, -1},
        {"Items", items, items, -1},
        {"a folder", folder, folder, -1},
        {"Feeds", feeds, feeds, -1},
        {"a feed", feed, folder, feed},
        // Feeds never land among the weblog accounts or the saved searches.
        {"a weblog account", account, feeds, -1},
        {"a search folder", search, feeds, -1},
    };
    for (const auto& c : cases) {
        TAddNodeOptions options;
        options.focusedNodeId = c.focused;
        int queued = -1;
        options.queueRefresh = [&](int id) { queued = id; };
        // The three empty strings leave the other AddNode arguments blank; only the uri, the type
        // and the options matter here.
        auto node = AddNode("http://example.org/feed.xml", ntFeed, "", "", "", options);
        ASSERT_TRUE(node) << c.what;
        // queueRefresh must be called with the id of the node just added.
        EXPECT_EQ(queued, node->id) << c.what;
        auto parent = ParentOf(node->id);
        ASSERT_TRUE(parent) << c.what;
        EXPECT_EQ(parent->id, c.parent) << c.what;
        // The bounds returned in the node must equal the ones stored, so callers can use them
        // without reloading.
        EXPECT_EQ(Range(node->id), std::make_pair(node->leftIndex, node->rightIndex)) << c.what;
        // A first child starts one past its parent's LI; a node after a sibling starts one past
        // that sibling's RI. For example, after a feed at 5..6 the new node starts at 7.
        int expectedLeft =
            c.previousSibling < 0 ? Range(c.parent).first + 1 : Range(c.previousSibling).second + 1;
        EXPECT_EQ(node->leftIndex, expectedLeft) << c.what;
        ExpectNestedSet();
        // Removing the new node again gives every case the same children to place against.
        DeleteSubtree(node->id);
    }
}

// A new search folder next to a focused search folder stays among the search folders.
TEST_F(TreeTest, ANewSearchFolderGoesNextToTheFocusedOne) {
    const int folder = IdOfType(ntSearchFolders);
    const int first = Add("gulls", folder, ntSearchFolder);
    TAddNodeOptions options;
    options.focusedNodeId = first;
    auto node = AddNode("terns", ntSearchFolder, "", "", "", options);
    ASSERT_TRUE(node);
    // Here the parent is Search Folders, whereas a new feed with a search folder focused goes to
    // Feeds.
    EXPECT_EQ(ParentOf(node->id)->id, folder);
}

TEST_F(TreeTest, AddNodeStoresWhatItIsGiven) {
    TAddNodeOptions options;
    // An explicit target makes the new node that target's last child, as the later checks show.
    options.targetNodeId = IdOfType(ntSearchFolders);
    int queued = 0;
    options.queueRefresh = [&](int) { ++queued; };
    // For a search folder, the given text is stored as both the title and the description.
    auto search = AddNode("brontë AND reader", ntSearchFolder, "", "", "", options);
    ASSERT_TRUE(search);
    EXPECT_EQ(queued, 0) << "only feeds are refreshed";
    TBRFeed loaded;
    loaded.id = search->id;
    ASSERT_TRUE(loaded.Load());
    EXPECT_EQ(loaded.title, "brontë AND reader");
    EXPECT_EQ(loaded.description, "brontë AND reader");
    EXPECT_EQ(loaded.type, ntSearchFolder);
    EXPECT_EQ(ParentOf(search->id)->id, IdOfType(ntSearchFolders));
    // Last child: after anything already there.
    auto second = AddNode("second", ntSearchFolder, "", "", "", options);
    // A second node under the same target lands after the first, since each one becomes the last
    // child.
    EXPECT_GT(second->leftIndex, search->rightIndex);

    options.targetNodeId = IdOfType(ntFeeds);
    // A non-empty password makes the feed require authentication; the last argument becomes its
    // display title.
    auto secured = AddNode("http://example.org/private", ntFeed, "secret", "", "Private", options);
    loaded.id = secured->id;
    ASSERT_TRUE(loaded.Load());
    EXPECT_TRUE(loaded.requiresAuthentication);
    EXPECT_EQ(loaded.password, "secret");
    EXPECT_EQ(loaded.GetDisplayTitle(), "Private");
    EXPECT_EQ(loaded.uri, "http://example.org/private");

    auto before = Count("SELECT COUNT(*) FROM Feed");
    // A title that is empty or only whitespace is refused, and no row is added for it.
    for (const char* blank : {"", "   ", "\t\n"})
        EXPECT_FALSE(AddNode(blank, ntFolder, "", "", "", options));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Feed"), before);
    ExpectNestedSet();
}

TEST_F(TreeTest, DeleteMovesIntoDeletedItemsThenAsksBeforeDeletingForGood) {
    int feeds = IdOfType(ntFeeds), deleted = IdOfType(ntDeletedItems);
    int folder = Add("News", feeds, ntFolder);
    int inner = Add("Inner feed", folder);
    int other = Add("Other", feeds);
    AddItem(inner, "inner item");
    AddItem(other, "other item");

    // A first delete moves the node into Deleted Items without confirmation, so the callback fails
    // the test if it is ever called.
    auto outcomes = DeleteNodes({folder}, [](const std::string&) {
        ADD_FAILURE() << "nothing to ask when moving into Deleted Items";
        return true;
    });
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].action, TDeleteAction::MovedToDeletedItems);
    EXPECT_EQ(ParentOf(folder)->id, deleted);
    EXPECT_EQ(Range(folder).first, Range(deleted).first + 1) << "first child";
    // The folder and its inner feed are both flagged, while the untouched feed under Feeds is not.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Feed WHERE IsDeleted = True"), 2);
    EXPECT_EQ(Count("SELECT IsDeleted FROM Feed WHERE Id = " + std::to_string(inner)), 1);
    EXPECT_EQ(Count("SELECT IsDeleted FROM Feed WHERE Id = " + std::to_string(other)), 0);

    // A second delete of a direct child of Deleted Items asks; "No" changes nothing.
    std::string asked;
    auto before = Indices();
    // The folder is now a direct child of Deleted Items, so deleting it again asks first;
    // answering false must keep every range.
    outcomes = DeleteNodes({folder}, [&](const std::string& question) {
        asked = question;
        return false;
    });
    EXPECT_EQ(asked, "Are you sure you want to permanently delete all the items and feeds in the "
                     "\"News\" folder?");
    EXPECT_EQ(outcomes[0].action, TDeleteAction::Kept);
    EXPECT_EQ(Indices(), before);

    // "Yes" removes the rows and their items and closes the gap.
    auto newsbox = Range(IdOfType(ntNewsbox));
    // Answering true removes the folder, its inner feed and the inner feed's item.
    outcomes = DeleteNodes({folder}, [](const std::string&) { return true; });
    EXPECT_EQ(outcomes[0].action, TDeleteAction::DeletedPermanently);
    EXPECT_FALSE(ReadNodeBounds(folder));
    EXPECT_FALSE(ReadNodeBounds(inner));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem"), 1);
    // Two removed nodes free four numbers, and the gap is closed, so the root's RI drops by four.
    EXPECT_EQ(Range(IdOfType(ntNewsbox)).second, newsbox.second - 4);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Feed WHERE IsDeleted = True"), 0);
    ExpectNestedSet();

    // A feed's question says "feed".
    DeleteNodes({other}, nullptr);
    DeleteNodes({other}, [&](const std::string& question) {
        asked = question;
        return false;
    });
    EXPECT_EQ(asked, "Are you sure you want to permanently delete all the items and feeds in the "
                     "\"Other\" feed?");
}

TEST_F(TreeTest, DeleteLeavesSpecialFoldersAndRefusesUnknownIds) {
    int feed = Add("A feed", IdOfType(ntFeeds));
    auto before = Indices();
    // The whole batch is refused when any id is unknown, so the known feed is not moved either.
    EXPECT_THROW(DeleteNodes({feed, 424242}, nullptr), ETreeError);
    EXPECT_EQ(Indices(), before) << "nothing changes when one id is unknown";

    std::vector<int> specials;
    for (TBRNodeType type :
         {ntNewsbox, ntDeletedItems, ntFeeds, ntWeblogAccounts, ntSearchFolders, ntItems})
        specials.push_back(IdOfType(type));
    // Each special folder is reported as Skipped and stays in place.
    for (const auto& outcome : DeleteNodes(specials, nullptr))
        EXPECT_EQ(outcome.action, TDeleteAction::Skipped);
    EXPECT_EQ(Indices(), before);

    // Without a Deleted Items folder nothing happens at all.
    Db().Execute("UPDATE Feed SET Type = 1 WHERE Type = 3");
    // With no Deleted Items folder, no outcome is returned, not even for a single node.
    EXPECT_TRUE(DeleteNodes({feed}, nullptr).empty());
    EXPECT_EQ(Indices(), before);
}

TEST_F(TreeTest, RestoringOutOfDeletedItemsClearsTheFlags) {
    int folder = Add("Folder", IdOfType(ntFeeds), ntFolder);
    int feed = Add("Feed", folder);
    DeleteNodes({folder}, nullptr);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Feed WHERE IsDeleted = True"), 2);
    // The flags are checked only after UpdateDeletedFlags recomputes them from each node's
    // position in the tree.
    ASSERT_TRUE(MoveNode(folder, IdOfType(ntItems), amLastChild));
    UpdateDeletedFlags();
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Feed WHERE IsDeleted = True"), 0);
    // A node dragged straight into the folder is flagged by the next renewal.
    ASSERT_TRUE(MoveNode(feed, IdOfType(ntDeletedItems), amLastChild));
    UpdateDeletedFlags();
    // Count reads the Id of the single flagged row: the feed itself. Deleted Items is never
    // flagged, as the next check shows.
    EXPECT_EQ(Count("SELECT Id FROM Feed WHERE IsDeleted = True"), feed);
    EXPECT_EQ(Count("SELECT IsDeleted FROM Feed WHERE Type = 3"), 0);
}

TEST_F(TreeTest, EmptyingDeletedItemsKeepsOnlyTheFolderAndItsTombstones) {
    int feeds = IdOfType(ntFeeds), deleted = IdOfType(ntDeletedItems);
    int live = Add("Live feed", feeds);
    int gone = Add("Gone feed", feeds);
    int goneFolder = Add("Gone folder", feeds, ntFolder);
    Add("Gone inner", goneFolder);
    int keptItem = AddItem(live, "moved by hand");
    AddItem(gone, "item of a deleted feed");
    // An item moved into Deleted Items on its own keeps its feed of origin.
    Db().Execute("UPDATE FeedItem SET OriginalFeedId = FeedId, FeedId = " +
                 std::to_string(deleted) + " WHERE Id = " + std::to_string(keptItem));
    // Three rows move into Deleted Items: the gone feed, the gone folder and its inner feed.
    DeleteNodes({gone, goneFolder}, nullptr);
    auto before = Indices();

    EmptyFolder(deleted);
    auto after = Indices();
    // Deleted Items is left with no children, yet its own bounds and every other row's bounds stay
    // as they were, so the freed numbers are not closed up.
    EXPECT_EQ(after.at(deleted).second, after.at(deleted).first + 1);
    for (const auto& [id, range] : after) {
        if (id == deleted)
            continue;
        EXPECT_EQ(range, before.at(id)) << "row " << id << " must not move";
    }
    EXPECT_EQ(after.size(), before.size() - 3);
    // Only the hand-moved item survives, marked as removed, and it still points to its feed of
    // origin.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem"), 1);
    EXPECT_EQ(Count("SELECT IsRemoved FROM FeedItem WHERE Id = " + std::to_string(keptItem)), 1);
    EXPECT_EQ(Count("SELECT OriginalFeedId FROM FeedItem"), live);
    ExpectNestedSet();
}

TEST_F(TreeTest, DeleteSubtreeCascadesToEverythingStoredUnderIt) {
    int account = Add("My weblog", IdOfType(ntWeblogAccounts), ntWeblogAccount);
    int post = AddItem(account, "A post");
    Db().Execute("INSERT INTO Comment (FeedItemId, FeedId, Title) VALUES (" + std::to_string(post) +
                 ", " + std::to_string(account) + ", 'c')");
    Db().Execute("INSERT INTO Enclosure (FeedItemId, FeedId, Url) VALUES (" + std::to_string(post) +
                 ", " + std::to_string(account) + ", 'u')");
    Db().Execute("INSERT INTO WeblogAccountConfig (FeedId, WeblogHost) VALUES (" +
                 std::to_string(account) + ", 'h')");
    Db().Execute("INSERT INTO WeblogCategory (WeblogId, CategoryName) VALUES (" +
                 std::to_string(account) + ", 'cat')");
    Db().Execute("INSERT INTO WeblogPostConfig (FeedItemId, ServerPostId) VALUES (" +
                 std::to_string(post) + ", '7')");
    Db().Execute("INSERT INTO WeblogPostCategory (FeedItemId, CategoryName) VALUES (" +
                 std::to_string(post) + ", 'cat')");
    // Removing the account must also remove every row in the dependent tables that refers to the
    // account or to its post.
    DeleteSubtree(account);
    for (const char* table : {"FeedItem", "Comment", "Enclosure", "WeblogAccountConfig",
                              "WeblogCategory", "WeblogPostConfig", "WeblogPostCategory"})
        EXPECT_EQ(Count(std::string("SELECT COUNT(*) FROM ") + table), 0) << table;
    // The gap closes again, so Weblog Accounts is back at its default 6..7.
    EXPECT_EQ(Range(IdOfType(ntWeblogAccounts)), std::make_pair(6, 7));
    ExpectNestedSet();
}

TEST_F(TreeTest, ExpandedFlagAndTreeRowsWithCounts) {
    int feeds = IdOfType(ntFeeds);
    int folder = Add("Folder", feeds, ntFolder);
    int a = Add("A", folder);
    int b = Add("B", folder);
    int single = Add("Single", feeds);
    SetFolderExpanded(folder, true);
    EXPECT_EQ(Count("SELECT FolderExpand FROM Feed WHERE Id = " + std::to_string(folder)), 1);
    SetFolderExpanded(folder, false);
    EXPECT_EQ(Count("SELECT FolderExpand FROM Feed WHERE Id = " + std::to_string(folder)), 0);

    for (int i = 0; i < 3; ++i)
        AddItem(a, "a" + std::to_string(i));
    AddItem(b, "b unread");
    AddItem(b, "b read", 2);
    AddItem(single, "single");
    AddItem(folder, "the folder's own item does not count once it has children");
    // Marking a0 as removed leaves A with two unread items.
    Db().Execute("UPDATE FeedItem SET IsRemoved = True WHERE Title = 'a0'");

    auto rows = LoadTreeRows();
    // The totals form a vector parallel to rows, so index i gives the total of rows[i].
    auto totals = TreeUnreadTotals(rows, ReadStatusCounts(0));
    std::map<int, int> byId;
    for (size_t i = 0; i < rows.size(); ++i)
        byId[rows[i].id] = totals[i];
    // A counts a1 and a2; B counts only its unread item; the folder sums A and B to 3 and ignores
    // its own item because it has children; Feeds adds Single to reach 4; the root equals Feeds;
    // Items has nothing.
    EXPECT_EQ(byId[a], 2);
    EXPECT_EQ(byId[b], 1);
    EXPECT_EQ(byId[folder], 3);
    EXPECT_EQ(byId[feeds], 4);
    EXPECT_EQ(byId[IdOfType(ntNewsbox)], 4);
    EXPECT_EQ(byId[IdOfType(ntItems)], 0);
}

} // namespace
