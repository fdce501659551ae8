// Files of each earlier schema version, built from fixtures, brought to the current version.
#include "StoreFixture.h"
#include "TreeCheck.h"
#include "store/BRSchema.h"

#include <chrono>

using namespace brontle;
using namespace brontle::test;

namespace {

// Each test builds a database file of a given schema version in an isolated data folder, opens it
// as the program's database, and then runs the upgrade against it.
class UpgradeTest : public ::testing::Test {
protected:
    void SetUp() override { RecreateOptions(); }
    void TearDown() override { ShutdownDatabase(); }

    std::string Path() const { return (folders_.dataDir() / "brontle.db").string(); }

    // Builds the file of a version from the fixtures and opens it as the program's database.
    void BuildFile(const std::string& version) {
        {
            Connection c(Path());
            // The three later versions share the 2.0b6 schema fixture and load no data fixture;
            // the earlier ones load the 2.0 schema and data.
            bool late = version == "2.0b6" || version == "2.0b8" || version == "2.0f1";
            if (late) {
                c.Execute(ReadFile(FixturePath("store/legacy-2.0b6-schema.sql")));
            } else {
                c.Execute(ReadFile(FixturePath("store/legacy-2.0-schema.sql")));
                // 2.0b4 adds its two columns before the data is loaded, then gets a fixed day
                // value, so the test can tell whether the upgrade recomputes it.
                if (version == "2.0b4") {
                    c.Execute("ALTER TABLE Feed ADD COLUMN CommentAlwaysCheckFlagged INTEGER");
                    c.Execute("ALTER TABLE FeedItem ADD COLUMN PublishedDateSinceEpoch INTEGER");
                }
                c.Execute(ReadFile(FixturePath("store/legacy-2.0-data.sql")));
                if (version == "2.0b4")
                    c.Execute("UPDATE FeedItem SET PublishedDateSinceEpoch = 77");
            }
            // The upgrade decides what to do from the version stored in Control.
            c.Prepare("INSERT INTO Control (Version) VALUES (:V)").Bind("V", version).Execute();
        }
        OpenDatabase();
    }

    Connection& Db() { return SharedConnection(); }
    // Yields -1 when the query returns no value.
    std::int64_t Count(const std::string& sql) { return Db().QueryInt(sql).value_or(-1); }
    std::pair<int, int> RangeOfType(TBRNodeType type) {
        auto node = FindNodeOfType(type);
        // (-1, -1) stands for no node of that type.
        return node ? std::make_pair(node->leftIndex, node->rightIndex) : std::make_pair(-1, -1);
    }
    std::set<std::string> CascadingKeys(const std::string& table) {
        std::set<std::string> keys;
        Statement q = Db().Prepare("SELECT \"table\", \"from\", on_delete FROM "
                                   "pragma_foreign_key_list(:T)");
        q.Bind("T", table);
        while (q.Step())
            if (q.Text(2) == "CASCADE")
                keys.insert(q.Text(1) + "->" + q.Text(0));
        return keys;
    }
    std::int64_t Matches(const std::string& query) {
        Statement q =
            Db().Prepare("SELECT COUNT(*) FROM FeedItemSearch WHERE FeedItemSearch MATCH :Q");
        q.Bind("Q", query);
        q.Step();
        return q.Int(0);
    }

    IsolatedUserFolders folders_;
};

TEST_F(UpgradeTest, EarlyVersionsGainWeblogTablesForeignKeysAndTheWeblogFolder) {
    for (std::string version : {"2.0", "2.0b3", "2.0b4"}) {
        SCOPED_TRACE(version);
        // Each version starts from an empty data folder, so no file from the previous iteration
        // survives.
        ShutdownDatabase();
        std::filesystem::remove_all(folders_.dataDir());
        std::filesystem::create_directories(folders_.dataDir());
        BuildFile(version);

        // True means the file was changed; the stored version is then the current one.
        EXPECT_TRUE(UpgradeSchema());
        EXPECT_EQ(ReadSchemaVersion(Db()), "2.0f5");
        for (const char* table :
             {"WeblogAccountConfig", "WeblogPostConfig", "WeblogCategory", "WeblogPostCategory"})
            EXPECT_TRUE(Db().TableExists(table)) << table;
        EXPECT_EQ(CascadingKeys("FeedItem"), std::set<std::string>{"FeedId->Feed"});
        EXPECT_EQ(CascadingKeys("Enclosure"), std::set<std::string>{"FeedItemId->FeedItem"});
        EXPECT_EQ(CascadingKeys("Comment"), std::set<std::string>{"FeedItemId->FeedItem"});
        EXPECT_TRUE(Db().ColumnExists("Feed", "CommentAlwaysCheckFlagged"));

        // The Weblog Accounts folder follows Feeds; what followed moved two places right.
        EXPECT_EQ(RangeOfType(ntFeeds), std::make_pair(4, 9));
        // Before the upgrade, Items was at 12..13; inserting the two-number Weblog Accounts range
        // after Feeds shifts it to 14..15 and widens the root to 16.
        EXPECT_EQ(RangeOfType(ntWeblogAccounts), std::make_pair(10, 11));
        EXPECT_EQ(RangeOfType(ntSearchFolders), std::make_pair(12, 13));
        EXPECT_EQ(RangeOfType(ntItems), std::make_pair(14, 15));
        EXPECT_EQ(RangeOfType(ntNewsbox), std::make_pair(1, 16));
        // Reads every stored range directly, not only the special folders, so the whole tree can
        // be checked for nesting.
        std::map<int, std::pair<int, int>> ranges;
        Statement q = Db().Prepare("SELECT Id, LI, RI FROM Feed");
        while (q.Step())
            ranges[static_cast<int>(q.Int(0))] = {static_cast<int>(q.Int(1)),
                                                  static_cast<int>(q.Int(2))};
        EXPECT_EQ(NestedSetFault(ranges), "");

        // Rows whose parents were gone are dropped; the rest stays.
        EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem"), 2);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Comment"), 1);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Enclosure"), 1);
        EXPECT_EQ(Db().QueryText("SELECT Author FROM Comment"), "Mary Anning");

        // 2.0 and 2.0b3 compute the day numbers; 2.0b4 had them already.
        std::int64_t expectedDay = version == "2.0b4" ? 77 : 1;
        EXPECT_EQ(Count("SELECT PublishedDateSinceEpoch FROM FeedItem WHERE Id = 1"), expectedDay);

        // The full-text index covers what was stored before.
        EXPECT_EQ(Matches("marine"), 1);
        EXPECT_EQ(Matches("plesiosaur"), 1);
        EXPECT_EQ(Matches("b"), 0) << "markup is not indexed";

        // The new foreign keys cascade.
        Db().Execute("DELETE FROM Feed WHERE Id = 4");
        EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem"), 1);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Comment"), 0);
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Enclosure"), 0);
        EXPECT_EQ(Matches("marine"), 0);

        // Once upgraded, nothing more happens.
        EXPECT_FALSE(UpgradeSchema());
    }
}

TEST_F(UpgradeTest, LaterVersionsOnlyChangeTheVersion) {
    for (std::string version : {"2.0b6", "2.0b8", "2.0f1"}) {
        SCOPED_TRACE(version);
        ShutdownDatabase();
        std::filesystem::remove_all(folders_.dataDir());
        std::filesystem::create_directories(folders_.dataDir());
        BuildFile(version);
        EXPECT_TRUE(UpgradeSchema());
        EXPECT_EQ(ReadSchemaVersion(Db()), "2.0f5");
        EXPECT_EQ(Count("SELECT COUNT(*) FROM Feed WHERE Type = 6"), 1);
        EXPECT_EQ(RangeOfType(ntWeblogAccounts), std::make_pair(10, 11));
        // The same stored day value must hold for all three later versions.
        EXPECT_EQ(Count("SELECT PublishedDateSinceEpoch FROM FeedItem WHERE Id = 2"), 9132);
        EXPECT_EQ(Matches("ichthyosaur"), 1);
    }
}

TEST_F(UpgradeTest, CurrentAndUnknownVersionsAreLeftAlone) {
    OpenDatabase(); // a new file at the current version
    // This write happens before the snapshot, so the later comparison covers only what the upgrade
    // itself might do.
    Db().Execute("INSERT INTO Feed (Title, Type, LI, RI) VALUES ('x', 0, 100, 101)");
    auto changes = Db().QueryInt("SELECT total_changes()");
    auto schema = Db().QueryText("SELECT group_concat(sql, ';') FROM sqlite_master");
    {
        // Another writer holds the file: a current file is not even locked for writing.
        Connection other(Path(), Connection::Mode::Existing);
        Transaction writing(other);
        auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(UpgradeSchema());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    }
    // No rows and no schema text have changed.
    EXPECT_EQ(Db().QueryInt("SELECT total_changes()"), changes);
    EXPECT_EQ(Db().QueryText("SELECT group_concat(sql, ';') FROM sqlite_master"), schema);

    Db().Execute("UPDATE Control SET Version = '3.1'");
    // Dropping a table the upgrade would create shows that an unknown version is left untouched:
    // nothing is recreated.
    Db().Execute("DROP TABLE WeblogPostCategory");
    EXPECT_FALSE(UpgradeSchema());
    EXPECT_EQ(ReadSchemaVersion(Db()), "3.1");
    EXPECT_FALSE(Db().TableExists("WeblogPostCategory"));
}

TEST_F(UpgradeTest, AFailingStepLeavesTheFileAsItWasAndTheNextRunCompletes) {
    BuildFile("2.0b4");
    // A view where the upgrade wants a table makes its index statement fail half-way.
    Db().Execute("CREATE VIEW WeblogPostCategory AS SELECT 1 AS FeedItemId");
    auto columns = Db().ColumnNames("FeedItem");
    // The upgrade throws, and every check below shows the file unchanged: version, tables, tree
    // ranges, rows, keys and columns.
    EXPECT_THROW(UpgradeSchema(), EDatabaseError);
    EXPECT_EQ(ReadSchemaVersion(Db()), "2.0b4");
    EXPECT_FALSE(Db().TableExists("WeblogAccountConfig"));
    EXPECT_FALSE(Db().TableExists("FeedItemSearch"));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Feed WHERE Type = 6"), 0);
    EXPECT_EQ(RangeOfType(ntItems), std::make_pair(12, 13));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM FeedItem"), 3);
    EXPECT_TRUE(CascadingKeys("FeedItem").empty());
    EXPECT_EQ(Db().ColumnNames("FeedItem"), columns);
    EXPECT_EQ(Count("PRAGMA foreign_keys"), 1) << "enforcement is back on";

    Db().Execute("DROP VIEW WeblogPostCategory");
    // Once the view is gone, the same file upgrades fully on the next run.
    EXPECT_TRUE(UpgradeSchema());
    EXPECT_EQ(ReadSchemaVersion(Db()), "2.0f5");
    EXPECT_EQ(RangeOfType(ntWeblogAccounts), std::make_pair(10, 11));
}

} // namespace

TEST_F(UpgradeTest, ACurrentStoreLosesTheIndexesOthersNowServe) {
    OpenDatabase();
    auto hasIndex = [this](const std::string& name) {
        Statement q =
            Db().Prepare("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = :N");
        q.Bind("N", name);
        return q.Step();
    };
    Db().Execute("CREATE INDEX idxFeedItemFeedId ON FeedItem (FeedId, IsRemoved, IsArchived)");
    // At the current version, the upgrade still drops idxFeedItemFeedId and keeps
    // idxFeedItemListStatus, yet it reports false and leaves the version unchanged.
    EXPECT_FALSE(UpgradeSchema());
    EXPECT_FALSE(hasIndex("idxFeedItemFeedId"));
    EXPECT_TRUE(hasIndex("idxFeedItemListStatus"));
    EXPECT_EQ(ReadSchemaVersion(Db()), "2.0f5");
}
