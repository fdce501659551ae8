// Adding a whole forest of new nodes under one parent at once: where the rows land, which rows
// shift, the deleted flag inherited from the parent, and that a failure or a rolled-back caller
// leaves the table as it was.
#include "StoreFixture.h"
#include "TreeCheck.h"

using namespace brontle;
using namespace brontle::test;

namespace {

class TreeBulkTest : public StoreTest {
protected:
    // The tree of the worked example: Newsbox 1..14, Deleted Items 2..3, Feeds 4..9 with A 5..6
    // and B 7..8, Search Folders 10..11, Items 12..13. Returns the ids by title.
    std::map<std::string, int> ExampleTree() {
        Db().Execute("DELETE FROM Feed");
        std::map<std::string, int> ids;
        const std::tuple<std::string, TBRNodeType, int, int> rows[] = {
            {"Newsbox", ntNewsbox, 1, 14}, {"Deleted Items", ntDeletedItems, 2, 3},
            {"Feeds", ntFeeds, 4, 9},      {"A", ntFeed, 5, 6},
            {"B", ntFeed, 7, 8},           {"Search Folders", ntSearchFolders, 10, 11},
            {"Items", ntItems, 12, 13},
        };
        for (const auto& [title, type, left, right] : rows) {
            Db().Prepare("INSERT INTO Feed (Title, Type, LI, RI) VALUES (:T, :Y, :L, :R)")
                .Bind("T", title)
                .Bind("Y", type)
                .Bind("L", left)
                .Bind("R", right)
                .Execute();
            ids[title] = static_cast<int>(Db().LastInsertId());
        }
        return ids;
    }

    static TBRNewNode Folder(const std::string& name, std::vector<TBRNewNode> children = {}) {
        return {MakeNewNode(name, ntFolder, "", "", ""), std::move(children)};
    }
    static TBRNewNode Feed(const std::string& address, const std::string& name = "") {
        return {MakeNewNode(address, ntFeed, "", "", name), {}};
    }
    // Folder X with feed x1 and folder Y (with feed y1), then feed Z.
    static std::vector<TBRNewNode> SampleForest() {
        std::vector<TBRNewNode> y;
        y.push_back(Feed("http://127.0.0.1:9/y1.xml", "y1"));
        std::vector<TBRNewNode> x;
        x.push_back(Feed("http://127.0.0.1:9/x1.xml", "x1"));
        x.push_back(Folder("Y", std::move(y)));
        std::vector<TBRNewNode> forest;
        forest.push_back(Folder("X", std::move(x)));
        forest.push_back(Feed("http://127.0.0.1:9/z.xml"));
        return forest;
    }

    std::set<int> FlaggedIds() {
        std::set<int> ids;
        Statement q = Db().Prepare("SELECT Id FROM Feed WHERE IsDeleted = 1");
        while (q.Step())
            ids.insert(static_cast<int>(q.Int(0)));
        return ids;
    }
};

TEST_F(TreeBulkTest, PlacesTheForestAsLastChildrenInOneBlockAndShiftsOnlyWhatFollows) {
    auto ids = ExampleTree();
    std::vector<TBRNewNode> forest = SampleForest();
    const std::vector<int> added = AddSubtree(ids["Feeds"], forest);

    // Document order: a node before its children, siblings in order.
    ASSERT_EQ(added.size(), 5u);
    const std::vector<const TBRFeed*> objects = {
        forest[0].node.get(), forest[0].children[0].node.get(), forest[0].children[1].node.get(),
        forest[0].children[1].children[0].node.get(), forest[1].node.get()};
    for (size_t k = 0; k < objects.size(); ++k) {
        EXPECT_EQ(objects[k]->id, added[k]) << k;
        EXPECT_FALSE(objects[k]->isNew) << k;
    }
    // Five nodes take ten numbers from the old right end of Feeds on; rows before it keep theirs,
    // rows from it on move by ten.
    const std::map<int, std::pair<int, int>> expected = {
        {ids["Newsbox"], {1, 24}},
        {ids["Deleted Items"], {2, 3}},
        {ids["Feeds"], {4, 19}},
        {ids["A"], {5, 6}},
        {ids["B"], {7, 8}},
        {added[0], {9, 16}},
        {added[1], {10, 11}},
        {added[2], {12, 15}},
        {added[3], {13, 14}},
        {added[4], {17, 18}},
        {ids["Search Folders"], {20, 21}},
        {ids["Items"], {22, 23}},
    };
    EXPECT_EQ(Indices(), expected);
    EXPECT_EQ(objects[2]->leftIndex, 12);
    EXPECT_EQ(objects[2]->rightIndex, 15);

    std::vector<std::string> outline;
    for (const auto& row : LoadTreeRows())
        outline.push_back(std::string(static_cast<size_t>(row.depth) * 2, ' ') +
                          std::to_string(NodeTypeCode(row.type)) + " " + row.DisplayTitle() + " <" +
                          row.uri + ">");
    EXPECT_EQ(outline, (std::vector<std::string>{
                           "2 Newsbox <>", "  3 Deleted Items <>", "  4 Feeds <>", "    0 A <>",
                           "    0 B <>", "    1 X <X>", "      0 x1 <http://127.0.0.1:9/x1.xml>",
                           "      1 Y <Y>", "        0 y1 <http://127.0.0.1:9/y1.xml>",
                           "    0 http://127.0.0.1:9/z.xml "
                           "<http://127.0.0.1:9/z.xml>",
                           "  5 Search Folders <>", "  8 Items <>"}));
    EXPECT_TRUE(FlaggedIds().empty());
}

TEST_F(TreeBulkTest, NewRowsAreFlaggedDeletedExactlyUnderDeletedItems) {
    const int feeds = IdOfType(ntFeeds);
    const int deletedItems = IdOfType(ntDeletedItems);
    const int doomed = Add("Doomed", feeds, ntFolder);
    DeleteNodes({doomed}, nullptr); // now inside Deleted Items
    const int keptFolder = Add("Kept", feeds, ntFolder);

    struct Case {
        const char* what;
        int parent;
        bool flagged;
    };
    const Case cases[] = {
        {"Deleted Items itself", deletedItems, true},
        {"a folder inside Deleted Items", doomed, true},
        {"Feeds", feeds, false},
        {"a folder in Feeds", keptFolder, false},
        {"the root around everything", IdOfType(ntNewsbox), false},
    };
    for (const Case& c : cases) {
        const std::set<int> before = FlaggedIds();
        std::vector<TBRNewNode> forest = SampleForest();
        const std::vector<int> added = AddSubtree(c.parent, forest);
        std::set<int> expected = before;
        if (c.flagged)
            expected.insert(added.begin(), added.end());
        EXPECT_EQ(FlaggedIds(), expected) << c.what;
        EXPECT_EQ(forest[0].node->isDeleted, c.flagged) << c.what;
        ASSERT_TRUE(NestedSetFault(Indices()).empty()) << c.what;
        EXPECT_EQ(ParentOf(added[0]).value().id, c.parent) << c.what;
        EXPECT_EQ(ParentOf(added[4]).value().id, c.parent) << c.what;
    }
}

TEST_F(TreeBulkTest, RefusalsAndFailuresLeaveTheTableAsItWas) {
    const int feeds = IdOfType(ntFeeds);
    Add("http://127.0.0.1:9/existing.xml", feeds);
    Db().Execute("CREATE TRIGGER RefuseY1 BEFORE INSERT ON Feed "
                 "WHEN NEW.Uri = 'http://127.0.0.1:9/y1.xml' "
                 "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END");
    const auto before = Indices();

    {
        std::vector<TBRNewNode> forest = SampleForest();
        EXPECT_THROW(AddSubtree(feeds, forest), EDatabaseError) << "the fourth row is refused";
        EXPECT_EQ(Indices(), before) << "rows inserted before the failure are gone again";
        EXPECT_EQ(forest[0].node->id, -1);
        EXPECT_TRUE(forest[0].node->isNew) << "the objects can be stored again";
    }
    {
        std::vector<TBRNewNode> forest;
        forest.push_back(Folder("Holes", {}));
        forest[0].children.push_back({nullptr, {}});
        EXPECT_THROW(AddSubtree(feeds, forest), ETreeError) << "an entry without an object";
        EXPECT_EQ(Indices(), before);
    }
    {
        std::vector<TBRNewNode> forest;
        forest.push_back(Feed("http://127.0.0.1:9/new.xml"));
        EXPECT_THROW(AddSubtree(99999, forest), ETreeError) << "an unknown parent";
        EXPECT_EQ(Indices(), before);
    }
    {
        std::vector<TBRNewNode> forest;
        EXPECT_TRUE(AddSubtree(feeds, forest).empty());
        EXPECT_EQ(Indices(), before) << "an empty forest makes no room";
    }
}

TEST_F(TreeBulkTest, BelongsToTheCallersTransaction) {
    const int feeds = IdOfType(ntFeeds);
    const auto before = Indices();
    {
        Transaction outer(Db());
        std::vector<TBRNewNode> forest = SampleForest();
        EXPECT_EQ(AddSubtree(feeds, forest).size(), 5u);
        // Not visible to another connection until the caller commits.
        Connection other(DatabaseFile(), Connection::Mode::Existing);
        EXPECT_EQ(other.QueryInt("SELECT COUNT(*) FROM Feed"),
                  static_cast<std::int64_t>(before.size()));
        outer.Rollback();
    }
    EXPECT_EQ(Indices(), before);
    {
        Transaction outer(Db());
        std::vector<TBRNewNode> forest = SampleForest();
        AddSubtree(feeds, forest);
        outer.Commit();
    }
    EXPECT_EQ(Indices().size(), before.size() + 5);
}

} // namespace
