// A new database: its tables, keys, stored queries and the plans of the hot queries.
#include "StoreFixture.h"
#include "store/BRSchema.h"
#include "store/BRStoredQueries.h"

#include <cmath>

using namespace brontle;
using namespace brontle::test;

namespace {

// Adds two helpers to the store fixture: the column set of a table and the query plan of a
// statement.
class SchemaTest : public StoreTest {
protected:
    // The names go into a set, so the comparison with the expected columns ignores column order.
    std::set<std::string> Columns(const std::string& table) {
        auto names = Db().ColumnNames(table);
        return {names.begin(), names.end()};
    }
    // Each plan row's detail text, column 3 of EXPLAIN QUERY PLAN, is followed by a newline.
    // Callers can then search for a whole line such as "SCAN FeedItem\n".
    std::string Plan(const std::string& sql, const std::function<void(Statement&)>& bind) {
        Statement q = Db().Prepare("EXPLAIN QUERY PLAN " + sql);
        // The caller binds the parameters before the first Step, with whatever values it chooses.
        bind(q);
        std::string plan;
        while (q.Step())
            plan += q.Text(3) + "\n";
        return plan;
    }
};

TEST_F(SchemaTest, NewDatabaseHasEveryTableAndColumn) {
    // Each table maps to its exact column set, so a column added to or dropped from the schema
    // fails the comparison for that table.
    const std::map<std::string, std::set<std::string>> expected = {
        {"Feed",
         {"Id",
          "Title",
          "UserEditedTitle",
          "Description",
          "Uri",
          "HomePage",
          "ETag",
          "LastModified",
          "LastChecked",
          "NextUpdate",
          "LastUpdateResult",
          "ErrorMessage",
          "ImageTitle",
          "ImageWidth",
          "ImageHeight",
          "ImageDescription",
          "ImageUrl",
          "ImageLink",
          "Type",
          "LI",
          "RI",
          "FolderExpand",
          "FolderDisplayOption",
          "IsDeleted",
          "OverrideUpdateFrequency",
          "FeedUsername",
          "FeedPassword",
          "FeedRequireAuthentication",
          "CheckCommentOptions",
          "CheckCommentLimit",
          "CheckCommentThreshold",
          "CommentAlwaysCheckFlagged",
          "CommentRememberMe",
          "UseHtmlComment",
          "CommentAuthor",
          "CommentEmail",
          "CommentAuthorUrl"}},
        {"FeedItem",
         {"Id",
          "FeedId",
          "OriginalFeedId",
          "Title",
          "Description",
          "Permalink",
          "ItemGuid",
          "Author",
          "Subject",
          "RawPublishedDate",
          "PublishedDate",
          "PublishedDateSinceEpoch",
          "FirstSeen",
          "FeedItemStatus",
          "FlagStatus",
          "IsArchived",
          "IsRemoved",
          "IsConflict",
          "ContainsEnclosures",
          "PermalinkTitleHash",
          "TitleDescriptionHash",
          "CommentsUrl",
          "CommentsRssUrl",
          "CommentsPostUrl",
          "CommentsRssETag",
          "CommentsRssLastModified",
          "CommentsRssLastChecked"}},
        {"Comment",
         {"Id", "FeedItemId", "FeedId", "Title", "Description", "Permalink", "ItemGuid", "Author",
          "Subject", "RawPublishedDate", "PublishedDate", "FirstSeen", "IsArchived",
          "PermalinkTitleHash", "TitleDescriptionHash"}},
        {"Enclosure", {"Id", "FeedItemId", "FeedId", "Type", "Url", "Length", "ReceivedDate"}},
        {"Control", {"Version"}},
        {"WeblogAccountConfig",
         {"FeedId",
          "WeblogHost",
          "WeblogRpcPath",
          "WeblogPort",
          "CurrentlyListeningTemplate",
          "AppendCurrentlyListeningTemplate",
          "ImageUploadType",
          "IgnoreSynchronisation",
          "WeblogTypeId",
          "ServerWeblogId",
          "FtpUser",
          "FtpPassword",
          "FtpHost",
          "FtpPort",
          "FtpRemoteDirectory",
          "FtpBaseUrl",
          "DefaultAccount",
          "CustomPostApi",
          "CustomGetPostsApi",
          "CustomGetCategoriesApi"}},
        {"WeblogPostConfig",
         {"FeedItemId", "OriginalDescription", "OriginalTitle", "ServerPostId", "mt_excerpt",
          "mt_text_more", "mt_allow_comments", "mt_allow_pings", "mt_convert_breaks",
          "mt_keywords"}},
        {"WeblogCategory", {"Id", "WeblogId", "CategoryName", "CategoryServerId"}},
        {"WeblogPostCategory", {"FeedItemId", "CategoryName", "CategoryServerId", "OriginalValue"}},
    };
    // The table name goes into the failure message, so a mismatch names the table.
    for (const auto& [table, columns] : expected)
        EXPECT_EQ(Columns(table), columns) << table;

    // Foreign keys, all cascading.
    const std::map<std::string, std::string> keys = {
        {"FeedItem", "FeedId->Feed.Id"},
        {"Comment", "FeedItemId->FeedItem.Id"},
        {"Enclosure", "FeedItemId->FeedItem.Id"},
        {"WeblogAccountConfig", "FeedId->Feed.Id"},
        {"WeblogPostConfig", "FeedItemId->FeedItem.Id"},
        {"WeblogCategory", "WeblogId->WeblogAccountConfig.FeedId"},
        {"WeblogPostCategory", "FeedItemId->FeedItem.Id"},
    };
    // Each table must have exactly one foreign key. The first Step must give a row, and the second
    // must give none, so a table with a second key fails.
    for (const auto& [table, key] : keys) {
        Statement q = Db().Prepare("SELECT \"from\", \"table\", \"to\", on_delete FROM "
                                   "pragma_foreign_key_list(:T)");
        q.Bind("T", table);
        ASSERT_TRUE(q.Step()) << table;
        // A row is written as "from->table.to", for FeedItem "FeedId->Feed.Id", to match the map
        // above.
        EXPECT_EQ(q.Text(0) + "->" + q.Text(1) + "." + q.Text(2), key);
        // Only on_delete is checked, so the rule for updates may differ.
        EXPECT_EQ(q.Text(3), "CASCADE") << table;
        EXPECT_FALSE(q.Step()) << table;
    }

    // Control must hold a single row, the one the version is read from.
    EXPECT_EQ(Count("SELECT COUNT(*) FROM Control"), 1);
    EXPECT_EQ(ReadSchemaVersion(Db()), "2.0f5");
    // SQLite reports the journal mode in lower case, hence "wal".
    EXPECT_EQ(Db().QueryText("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(Count("PRAGMA foreign_keys"), 1);
    // A new database counts as freshly optimised.
    EXPECT_LT(std::fabs(Options().GetTimeSinceLastDatabaseOptimisation() - DatabaseNow()),
              1.0 / 1440);
}

// Checks every stored query: the parameters it declares match its prepared statement, and it runs.
TEST_F(SchemaTest, StoredQueriesPrepareWithTheirParameterNamesAndRun) {
    // The feed gets two items with status 0 and one with status 2, which gives the counts checked
    // below.
    int feed = Add("Counted", IdOfType(ntFeeds));
    AddItem(feed, "one", 0);
    AddItem(feed, "two", 0);
    AddItem(feed, "three", 2);
    for (const auto& query : StoredQueries()) {
        SCOPED_TRACE(std::string(query.name));
        Statement s = Db().StoredQuery(query.name);
        std::vector<std::string> declared(query.parameters.begin(), query.parameters.end());
        std::vector<std::string> actual = s.ParameterNames();
        EXPECT_EQ(actual, declared);
        for (const auto& name : actual)
            s.Bind(name, name == "prmFeedItemStatus" ? 0 : feed);
        // rfind with position 0 tests for the prefix "procUpdate". Such queries then get a title
        // and the feed id, overriding the values from the loop, and must change exactly one row.
        if (query.name.rfind("procUpdate", 0) == 0) {
            s.Bind("prmTitle", "renamed").Bind("prmId", feed);
            EXPECT_EQ(s.Execute(), 1);
        } else {
            // Other queries are stepped to the end only to show that they run.
            while (s.Step()) {
            }
        }
    }
    // Binds only the parameters the query has, and reads the count from column 1 of the first row.
    // A query that returns no row counts as 0.
    auto count = [&](const char* name, int status) {
        Statement s = Db().StoredQuery(name);
        if (s.HasParameter("prmFeedItemStatus"))
            s.Bind("prmFeedItemStatus", status);
        if (s.HasParameter("prmFeedId"))
            s.Bind("prmFeedId", feed);
        return s.Step() ? s.Int(1) : 0;
    };
    // Two items have status 0. The next line counts the single item with status 2.
    EXPECT_EQ(count("procSelectFeedItemCount", 0), 2);
    EXPECT_EQ(count("procSelectFeedItemCountAll", 2), 1);
    // Both "All" variants count all three items of the feed, whatever status is bound.
    EXPECT_EQ(count("procSelectAllFeedItemCount", 0), 3);
    EXPECT_EQ(count("procSelectAllFeedItemCountAll", 0), 3);
    EXPECT_EQ(count("procSelectFeedItemCount", 1), 0) << "no row when nothing matches";
    // The title was set by the procUpdate query in the loop above.
    EXPECT_EQ(Db().QueryText("SELECT Title FROM Feed WHERE Id = " + std::to_string(feed)),
              "renamed");
    EXPECT_THROW(Db().StoredQuery("procNoSuchQuery"), EDatabaseError);
}

// A plan line that names a table right after "SCAN" reads that whole table. None of these hot
// queries may do that.
TEST_F(SchemaTest, HotQueriesUseIndexes) {
    // Every parameter gets 1. The values only have to let the statement prepare, since the plan is
    // checked and not the rows.
    auto feedAndHash = [](Statement& q) {
        for (const auto& name : q.ParameterNames())
            q.Bind(name, 1);
    };
    // The stored queries are taken from their own SQL, and the rest are list and tree queries
    // spelled out with literal values.
    const std::vector<std::string> queries = {
        std::string(FindStoredQuery("procFeedItemTitlePermalinkExistHash")->sql),
        std::string(FindStoredQuery("procFeedItemExistGuid")->sql),
        std::string(FindStoredQuery("procCommentTitlePermalinkExistHash")->sql),
        std::string(FindStoredQuery("procSelectFeedItemCount")->sql),
        std::string(FindStoredQuery("procSelectFeedItemCountAll")->sql),
        std::string(FindStoredQuery("procSelectAllFeedItemCount")->sql),
        "SELECT Id, FeedItemStatus FROM FeedItem WHERE FeedId IN (1, 2, 3) AND IsArchived = "
        "False AND IsRemoved = False ORDER BY FeedItem.PublishedDate DESC, FeedItem.ID DESC",
        "SELECT Id, ItemGuid, PermalinkTitleHash, TitleDescriptionHash FROM FeedItem WHERE "
        "IsRemoved = True AND (OriginalFeedId = 5 OR FeedId = 5)",
        "SELECT Title, UserEditedTitle, LI, RI, Id FROM Feed ORDER BY LI",
        "SELECT Id, LI, RI FROM Feed WHERE Type = 3",
        "SELECT Id FROM Feed WHERE LI >= 10 AND RI <= 20",
        "SELECT FeedItemId, Title FROM Comment WHERE FeedItemId IN (1, 2)",
        "SELECT Id FROM Enclosure WHERE FeedItemId IN (1, 2)",
    };
    // The newline after each table name keeps "SCAN Feed\n" from matching a FeedItem line. It also
    // lets "SCAN x USING ... INDEX" lines pass, since those do not end at the table name.
    for (const auto& sql : queries) {
        std::string plan = Plan(sql, feedAndHash);
        EXPECT_EQ(plan.find("SCAN FeedItem\n"), std::string::npos) << sql << "\n" << plan;
        EXPECT_EQ(plan.find("SCAN Feed\n"), std::string::npos) << sql << "\n" << plan;
        EXPECT_EQ(plan.find("SCAN Comment\n"), std::string::npos) << sql << "\n" << plan;
        EXPECT_EQ(plan.find("SCAN Enclosure\n"), std::string::npos) << sql << "\n" << plan;
    }
}

} // namespace
