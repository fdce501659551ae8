#include "store/BRSchema.h"

#include "store/BRItemQueries.h"

#include "store/BRDatabase.h"
#include "store/BRDeletionTimes.h"
#include "store/BRFeedHealth.h"
#include "store/BRFullText.h"
#include "store/BRTree.h"

#include <algorithm>
#include <map>
#include <set>

namespace brontle {

namespace {

// Column lists use the kinds of the store: TEXT for texts, INTEGER for numbers and yes/no (0/1),
// REAL for date-times (days since 30 December 1899). The name placeholder is "%T".
const std::map<std::string_view, std::string_view>& TableTemplates() {
    static const std::map<std::string_view, std::string_view> tables = {
        {"Feed",
         "CREATE TABLE %T (Id INTEGER PRIMARY KEY AUTOINCREMENT, Title TEXT, "
         "UserEditedTitle TEXT, Description TEXT, Uri TEXT, HomePage TEXT, ETag TEXT, "
         "LastModified TEXT, LastChecked REAL, NextUpdate REAL, LastUpdateResult INTEGER DEFAULT "
         "0, "
         "ErrorMessage TEXT, ImageTitle TEXT, ImageWidth TEXT, ImageHeight TEXT, "
         "ImageDescription TEXT, ImageUrl TEXT, ImageLink TEXT, Type INTEGER NOT NULL DEFAULT 0, "
         "LI INTEGER NOT NULL, RI INTEGER NOT NULL, FolderExpand INTEGER DEFAULT 0, "
         "FolderDisplayOption INTEGER DEFAULT 0, IsDeleted INTEGER DEFAULT 0, "
         "OverrideUpdateFrequency INTEGER DEFAULT 0, FeedUsername TEXT, FeedPassword TEXT, "
         "FeedRequireAuthentication INTEGER DEFAULT 0, CheckCommentOptions INTEGER DEFAULT 0, "
         "CheckCommentLimit INTEGER DEFAULT 0, CheckCommentThreshold INTEGER DEFAULT 7, "
         "CommentAlwaysCheckFlagged INTEGER DEFAULT 0, CommentRememberMe INTEGER DEFAULT 0, "
         "UseHtmlComment INTEGER DEFAULT 0, CommentAuthor TEXT, CommentEmail TEXT, "
         "CommentAuthorUrl TEXT)"},
        {"FeedItem",
         "CREATE TABLE %T (Id INTEGER PRIMARY KEY AUTOINCREMENT, FeedId INTEGER, "
         "OriginalFeedId INTEGER DEFAULT 0, Title TEXT, Description TEXT, Permalink TEXT, "
         "ItemGuid TEXT, Author TEXT, Subject TEXT, RawPublishedDate TEXT, PublishedDate REAL, "
         "PublishedDateSinceEpoch INTEGER, FirstSeen REAL, FeedItemStatus INTEGER DEFAULT 0, "
         "FlagStatus INTEGER DEFAULT 0, IsArchived INTEGER DEFAULT 0, IsRemoved INTEGER DEFAULT 0, "
         "IsConflict INTEGER DEFAULT 0, ContainsEnclosures INTEGER DEFAULT 0, "
         "PermalinkTitleHash TEXT, TitleDescriptionHash TEXT, CommentsUrl TEXT, "
         "CommentsRssUrl TEXT, CommentsPostUrl TEXT, CommentsRssETag TEXT, "
         "CommentsRssLastModified TEXT, CommentsRssLastChecked REAL, "
         "CONSTRAINT FFeedItem FOREIGN KEY (FeedId) REFERENCES Feed (Id) ON DELETE CASCADE)"},
        {"Comment",
         "CREATE TABLE %T (Id INTEGER PRIMARY KEY AUTOINCREMENT, FeedItemId INTEGER, "
         "FeedId INTEGER, Title TEXT, Description TEXT, Permalink TEXT, ItemGuid TEXT, "
         "Author TEXT, Subject TEXT, RawPublishedDate TEXT, PublishedDate REAL, FirstSeen REAL, "
         "IsArchived INTEGER DEFAULT 0, PermalinkTitleHash TEXT, TitleDescriptionHash TEXT, "
         "CONSTRAINT FComment FOREIGN KEY (FeedItemId) REFERENCES FeedItem (Id) "
         "ON DELETE CASCADE)"},
        {"Enclosure",
         "CREATE TABLE %T (Id INTEGER PRIMARY KEY AUTOINCREMENT, FeedItemId INTEGER, "
         "FeedId INTEGER, Type TEXT, Url TEXT, Length INTEGER DEFAULT 0, ReceivedDate REAL, "
         "CONSTRAINT FEnclosure FOREIGN KEY (FeedItemId) REFERENCES FeedItem (Id) "
         "ON DELETE CASCADE)"},
        {"Control", "CREATE TABLE %T (Version TEXT)"},
        {"WeblogAccountConfig",
         "CREATE TABLE %T (FeedId INTEGER NOT NULL, WeblogHost TEXT, WeblogRpcPath TEXT, "
         "WeblogPort INTEGER, CurrentlyListeningTemplate TEXT, "
         "AppendCurrentlyListeningTemplate INTEGER DEFAULT 0, ImageUploadType INTEGER, "
         "IgnoreSynchronisation INTEGER DEFAULT 0, WeblogTypeId TEXT, ServerWeblogId TEXT, "
         "FtpUser TEXT, FtpPassword TEXT, FtpHost TEXT, FtpPort INTEGER, FtpRemoteDirectory TEXT, "
         "FtpBaseUrl TEXT, DefaultAccount INTEGER DEFAULT 0, CustomPostApi TEXT, "
         "CustomGetPostsApi TEXT, CustomGetCategoriesApi TEXT, "
         "CONSTRAINT FWeblogAccountConfig FOREIGN KEY (FeedId) REFERENCES Feed (Id) "
         "ON DELETE CASCADE)"},
        {"WeblogPostConfig",
         "CREATE TABLE %T (FeedItemId INTEGER NOT NULL, OriginalDescription TEXT, "
         "OriginalTitle TEXT, ServerPostId TEXT, mt_excerpt TEXT, mt_text_more TEXT, "
         "mt_allow_comments INTEGER, mt_allow_pings INTEGER, mt_convert_breaks TEXT, "
         "mt_keywords TEXT, CONSTRAINT FWeblogPostConfig FOREIGN KEY (FeedItemId) "
         "REFERENCES FeedItem (Id) ON DELETE CASCADE)"},
        {"WeblogCategory",
         "CREATE TABLE %T (Id INTEGER PRIMARY KEY AUTOINCREMENT, WeblogId INTEGER, "
         "CategoryName TEXT, CategoryServerId TEXT, CONSTRAINT FWeblogCategory FOREIGN KEY "
         "(WeblogId) REFERENCES WeblogAccountConfig (FeedId) ON DELETE CASCADE)"},
        {"WeblogPostCategory",
         "CREATE TABLE %T (FeedItemId INTEGER, CategoryName TEXT, CategoryServerId TEXT, "
         "OriginalValue INTEGER DEFAULT 0, CONSTRAINT FWeblogPostCategory FOREIGN KEY "
         "(FeedItemId) REFERENCES FeedItem (Id) ON DELETE CASCADE)"},
    };
    return tables;
}

// The indexes that come with the weblog tables (their keys: one config row per account or post).
const std::map<std::string_view, std::vector<std::string_view>>& WeblogIndexes() {
    static const std::map<std::string_view, std::vector<std::string_view>> indexes = {
        {"WeblogAccountConfig",
         {"CREATE UNIQUE INDEX IF NOT EXISTS idxWeblogAccountConfig ON WeblogAccountConfig "
          "(FeedId)"}},
        {"WeblogPostConfig",
         {"CREATE UNIQUE INDEX IF NOT EXISTS idxWeblogPostConfig ON WeblogPostConfig "
          "(FeedItemId)"}},
        // Id is the table's primary key already; the account's categories are read by WeblogId.
        {"WeblogCategory",
         {"CREATE INDEX IF NOT EXISTS idxWeblogCategory ON WeblogCategory (WeblogId)"}},
        {"WeblogPostCategory",
         {"CREATE INDEX IF NOT EXISTS idxWeblogPostCategory ON WeblogPostCategory (FeedItemId)"}},
    };
    return indexes;
}

// Indexes for the tree (ranges and order by LI, lookups by type; none on RI, which every move
// rewrites for a third of the tree on average, and which no query needs on its own), the per-feed
// counts and lists (feed and status first, the listed-item flags included so the counts never read
// the rows), the merge's hash lookups, tombstones by original feed, and the cascades.
constexpr std::string_view kIndexes[] = {
    "CREATE INDEX IF NOT EXISTS idxFeedLI ON Feed (LI)",
    "CREATE INDEX IF NOT EXISTS idxFeedType ON Feed (Type)",
    "CREATE INDEX IF NOT EXISTS idxFeedItemStatus ON FeedItem (FeedItemStatus, FeedId, "
    "IsRemoved, IsArchived)",
    "CREATE INDEX IF NOT EXISTS idxFeedItemHash ON FeedItem (PermalinkTitleHash)",
    "CREATE INDEX IF NOT EXISTS idxFeedItemOriginalFeedId ON FeedItem (OriginalFeedId)",
    "CREATE INDEX IF NOT EXISTS idxCommentFeedItemId ON Comment (FeedItemId)",
    "CREATE INDEX IF NOT EXISTS idxEnclosureFeedItemId ON Enclosure (FeedItemId)",
};

// Indexes earlier versions made that others now serve, dropped when a store is opened: every
// index is one more write per new item. idxFeedItemFeedId (FeedId, IsRemoved, IsArchived) is the
// start of idxFeedItemListStatus.
constexpr std::string_view kRetiredIndexes[] = {"idxFeedItemFeedId"};

// The tables of synchronisation with an online reader: the accounts (a folder under "Feeds"
// each), which local folder or feed stands for which server category or feed, which item for
// which server article with the states the server last reported, and the state changes still to
// be sent. The triggers queue a change whenever a synced item's read or flag state moves away
// from what the server last reported, whatever changed it (item list, tree, command line), and
// drop a queued change that was undone before it was sent. A newer change to the same article and
// field replaces the queued one under a new id, so an answer to the older one never removes it.
constexpr std::string_view kSyncStatements[] = {
    "CREATE TABLE IF NOT EXISTS SyncAccount (Id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "FolderId INTEGER NOT NULL UNIQUE, ServerUrl TEXT NOT NULL, UserName TEXT NOT NULL, "
    "Password TEXT, LastArticleId INTEGER NOT NULL DEFAULT 0, LastSync REAL, LastError TEXT, "
    "CONSTRAINT FSyncAccount FOREIGN KEY (FolderId) REFERENCES Feed (Id) ON DELETE CASCADE)",
    "CREATE TABLE IF NOT EXISTS SyncNode (AccountId INTEGER NOT NULL, Kind INTEGER NOT NULL, "
    "ServerId INTEGER NOT NULL, NodeId INTEGER NOT NULL, PRIMARY KEY (AccountId, Kind, ServerId), "
    "CONSTRAINT FSyncNodeAccount FOREIGN KEY (AccountId) REFERENCES SyncAccount (Id) ON DELETE "
    "CASCADE, CONSTRAINT FSyncNodeFeed FOREIGN KEY (NodeId) REFERENCES Feed (Id) ON DELETE "
    "CASCADE)",
    "CREATE INDEX IF NOT EXISTS idxSyncNodeNodeId ON SyncNode (NodeId)",
    "CREATE TABLE IF NOT EXISTS SyncItem (ItemId INTEGER PRIMARY KEY, AccountId INTEGER NOT NULL, "
    "ArticleId INTEGER NOT NULL, ServerUnread INTEGER NOT NULL DEFAULT 1, ServerMarked INTEGER "
    "NOT NULL DEFAULT 0, ServerPublished INTEGER NOT NULL DEFAULT 0, UNIQUE (AccountId, "
    "ArticleId), CONSTRAINT FSyncItemItem FOREIGN KEY (ItemId) REFERENCES FeedItem (Id) ON "
    "DELETE CASCADE, CONSTRAINT FSyncItemAccount FOREIGN KEY (AccountId) REFERENCES SyncAccount "
    "(Id) ON DELETE CASCADE)",
    "CREATE TABLE IF NOT EXISTS SyncQueue (Id INTEGER PRIMARY KEY AUTOINCREMENT, AccountId "
    "INTEGER NOT NULL, ArticleId INTEGER NOT NULL, Field INTEGER NOT NULL, Mode INTEGER NOT NULL, "
    "Queued REAL, CONSTRAINT FSyncQueueAccount FOREIGN KEY (AccountId) REFERENCES SyncAccount "
    "(Id) ON DELETE CASCADE)",
    "CREATE INDEX IF NOT EXISTS idxSyncQueueArticle ON SyncQueue (AccountId, ArticleId, Field)",
    // Field 2 is the server's "unread", field 0 its "starred".
    "CREATE TRIGGER IF NOT EXISTS trgSyncQueueRead AFTER UPDATE OF FeedItemStatus ON FeedItem "
    "WHEN (OLD.FeedItemStatus IN (0, 1)) <> (NEW.FeedItemStatus IN (0, 1)) AND EXISTS (SELECT 1 "
    "FROM SyncItem WHERE ItemId = NEW.Id) BEGIN "
    "DELETE FROM SyncQueue WHERE Field = 2 AND (AccountId, ArticleId) = (SELECT AccountId, "
    "ArticleId FROM SyncItem WHERE ItemId = NEW.Id); "
    "INSERT INTO SyncQueue (AccountId, ArticleId, Field, Mode, Queued) SELECT AccountId, "
    "ArticleId, 2, NEW.FeedItemStatus IN (0, 1), julianday('now', 'localtime') - 2415018.5 FROM "
    "SyncItem WHERE ItemId = NEW.Id AND ServerUnread <> (NEW.FeedItemStatus IN (0, 1)); END",
    "CREATE TRIGGER IF NOT EXISTS trgSyncQueueFlag AFTER UPDATE OF FlagStatus ON FeedItem "
    "WHEN (OLD.FlagStatus > 0) <> (NEW.FlagStatus > 0) AND EXISTS (SELECT 1 FROM SyncItem WHERE "
    "ItemId = NEW.Id) BEGIN "
    "DELETE FROM SyncQueue WHERE Field = 0 AND (AccountId, ArticleId) = (SELECT AccountId, "
    "ArticleId FROM SyncItem WHERE ItemId = NEW.Id); "
    "INSERT INTO SyncQueue (AccountId, ArticleId, Field, Mode, Queued) SELECT AccountId, "
    "ArticleId, 0, NEW.FlagStatus > 0, julianday('now', 'localtime') - 2415018.5 FROM SyncItem "
    "WHERE ItemId = NEW.Id AND ServerMarked <> (NEW.FlagStatus > 0); END",
};

// The objects kSyncStatements make, to tell whether a file has them all.
constexpr std::string_view kSyncObjects[] = {
    "SyncAccount",         "SyncNode",         "idxSyncNodeNodeId", "SyncItem", "SyncQueue",
    "idxSyncQueueArticle", "trgSyncQueueRead", "trgSyncQueueFlag"};

void EnsureSyncTables(Connection& c) {
    for (auto statement : kSyncStatements)
        c.Execute(statement);
}

// The user's rules, in their order (Position). Revision is raised on every change, so that a
// refresh notices a changed rule set with one small query instead of reading every rule again.
// Definition holds the rule's scope, match mode, conditions and actions as a JSON object, which
// the rules library reads and writes.
constexpr std::string_view kRuleStatements[] = {
    "CREATE TABLE IF NOT EXISTS Rule (Id INTEGER PRIMARY KEY AUTOINCREMENT, Position INTEGER NOT "
    "NULL DEFAULT 0, Revision INTEGER NOT NULL DEFAULT 0, Name TEXT NOT NULL DEFAULT '', Enabled "
    "INTEGER NOT NULL DEFAULT 1, Definition TEXT NOT NULL DEFAULT '{}')",
};
constexpr std::string_view kRuleObjects[] = {"Rule"};

void EnsureRuleTables(Connection& c) {
    for (auto statement : kRuleStatements)
        c.Execute(statement);
}

void CreateWeblogTable(Connection& c, std::string_view table) {
    if (!c.TableExists(table))
        c.Execute(CreateTableSql(table));
    for (auto index : WeblogIndexes().at(table))
        c.Execute(index);
}

// SQLite cannot add a constraint to a table: the table is made again under its definition and
// the rows copied over (the columns both have, so columns a file lacks take their defaults).
void RebuildTable(Connection& c, std::string_view table) {
    std::string rebuilt = std::string(table) + "_rebuild";
    c.Execute("DROP TABLE IF EXISTS \"" + rebuilt + "\"");
    c.Execute(CreateTableSql(table, rebuilt));
    std::vector<std::string> wanted = c.ColumnNames(rebuilt);
    std::string columns;
    for (const auto& column : wanted) {
        if (!c.ColumnExists(table, column))
            continue;
        columns += (columns.empty() ? "\"" : ", \"") + column + "\"";
    }
    c.Execute("INSERT INTO \"" + rebuilt + "\" (" + columns + ") SELECT " + columns + " FROM \"" +
              std::string(table) + "\"");
    c.Execute("DROP TABLE \"" + std::string(table) + "\"");
    c.Execute("ALTER TABLE \"" + rebuilt + "\" RENAME TO \"" + std::string(table) + "\"");
}

// --- Steps of the upgrade -----------------------------------------------------------------------

void StepColumns(Connection& c) {
    if (!c.ColumnExists("Feed", "CommentAlwaysCheckFlagged"))
        c.Execute("ALTER TABLE Feed ADD COLUMN CommentAlwaysCheckFlagged INTEGER DEFAULT 0");
    if (!c.ColumnExists("FeedItem", "PublishedDateSinceEpoch"))
        c.Execute("ALTER TABLE FeedItem ADD COLUMN PublishedDateSinceEpoch INTEGER");
}

void StepEpochFill(Connection& c) {
    c.Execute("UPDATE FeedItem SET PublishedDateSinceEpoch = DateDiff('d', '01-01-1980', "
              "FeedItem.PublishedDate)");
}

void StepForeignKeys(Connection& c) {
    c.Execute("DELETE FROM FeedItem WHERE FeedId NOT IN (SELECT Id FROM Feed)");
    RebuildTable(c, "FeedItem");
    c.Execute("DELETE FROM Enclosure WHERE FeedItemId NOT IN (SELECT Id FROM FeedItem)");
    RebuildTable(c, "Enclosure");
    c.Execute("DELETE FROM Comment WHERE Id NOT IN (SELECT Comment.Id FROM Comment, FeedItem "
              "WHERE Comment.FeedItemId = FeedItem.Id)");
    RebuildTable(c, "Comment");
}

void StepWeblog(Connection& c) {
    AddWeblogAccountsFolder(c);
    CreateWeblogTable(c, "WeblogAccountConfig");
    CreateWeblogTable(c, "WeblogPostConfig");
    StepForeignKeys(c);
    CreateWeblogTable(c, "WeblogCategory");
    CreateWeblogTable(c, "WeblogPostCategory");
    // The old format's database password has no counterpart in this store.
}

void StepVersion(Connection& c) {
    c.Execute("UPDATE Control SET Version = '" + std::string(kSchemaVersion) + "'");
}

// Turns foreign-key enforcement off for the life of the object: tables are rebuilt during the
// upgrade, and dropping a parent table must not cascade into its children.
class ForeignKeysOff {
public:
    explicit ForeignKeysOff(Connection& c) : c_(c) { c_.Execute("PRAGMA foreign_keys=OFF"); }
    ~ForeignKeysOff() {
        try {
            c_.Execute("PRAGMA foreign_keys=ON");
        } catch (...) {
        }
    }

private:
    Connection& c_;
};

// True when every index and the full-text table with its triggers exist.
bool HasStoreExtras(Connection& c) {
    std::set<std::string> names;
    Statement q =
        c.Prepare("SELECT name FROM sqlite_master WHERE type IN ('index', 'table', 'view', "
                  "'trigger')");
    while (q.Step())
        names.insert(q.Text(0));
    auto nameIn = [](std::string_view statement, std::string_view marker) {
        // The object's name follows the marker ("... IF NOT EXISTS <name> ...").
        auto at = statement.find(marker);
        if (at == std::string_view::npos)
            return std::string();
        auto start = at + marker.size();
        return std::string(statement.substr(start, statement.find(' ', start) - start));
    };
    for (auto index : kIndexes)
        if (!names.count(nameIn(index, "IF NOT EXISTS ")))
            return false;
    for (auto retired : kRetiredIndexes)
        if (names.count(std::string(retired)))
            return false;
    for (const auto& statement : FullTextSchemaStatements())
        if (!names.count(nameIn(statement, "IF NOT EXISTS ")))
            return false;
    for (auto index : ItemQueryIndexNames())
        if (!names.count(std::string(index)))
            return false;
    for (auto object : kSyncObjects)
        if (!names.count(std::string(object)))
            return false;
    for (auto object : kRuleObjects)
        if (!names.count(std::string(object)))
            return false;
    if (!names.count("FeedHealth"))
        return false;
    for (auto object : DeletionTimeObjects())
        if (!names.count(std::string(object)))
            return false;
    return true;
}

} // namespace

const std::vector<std::string_view>& SchemaTables() {
    static const std::vector<std::string_view> tables = {"Feed",
                                                         "FeedItem",
                                                         "Comment",
                                                         "Enclosure",
                                                         "Control",
                                                         "WeblogAccountConfig",
                                                         "WeblogPostConfig",
                                                         "WeblogCategory",
                                                         "WeblogPostCategory"};
    return tables;
}

std::string CreateTableSql(std::string_view table, std::string_view asName) {
    auto it = TableTemplates().find(table);
    if (it == TableTemplates().end())
        throw EDatabaseError("no table " + std::string(table) + " in the schema");
    std::string sql(it->second);
    std::string name = "\"" + std::string(asName.empty() ? table : asName) + "\"";
    sql.replace(sql.find("%T"), 2, name);
    return sql;
}

void EnsureIndexes(Connection& connection) {
    for (auto retired : kRetiredIndexes)
        connection.Execute("DROP INDEX IF EXISTS " + std::string(retired));
    for (auto index : kIndexes)
        connection.Execute(index);
    EnsureItemQueryIndexes(connection);
}

void CreateSchema(Connection& connection) {
    Transaction transaction(connection);
    for (auto table : SchemaTables()) {
        connection.Execute(CreateTableSql(table));
        auto weblog = WeblogIndexes().find(table);
        if (weblog != WeblogIndexes().end())
            for (auto index : weblog->second)
                connection.Execute(index);
    }
    EnsureIndexes(connection);
    for (const auto& statement : FullTextSchemaStatements())
        connection.Execute(statement);
    TuneFullTextIndex(connection);
    EnsureSyncTables(connection);
    EnsureRuleTables(connection);
    EnsureFeedHealthTable(connection);
    EnsureDeletionTimes(connection);
    Statement version = connection.Prepare("INSERT INTO Control (Version) VALUES (:Version)");
    version.Bind("Version", kSchemaVersion).Execute();
    transaction.Commit();
}

void CreateNewDatabase(Connection& connection) {
    Transaction transaction(connection);
    CreateSchema(connection);
    CreateDefaultTree(connection);
    AddWeblogAccountsFolder(connection);
    transaction.Commit();
}

std::optional<std::string> ReadSchemaVersion(Connection& connection) {
    if (!connection.TableExists("Control"))
        return std::nullopt;
    return connection.QueryText("SELECT Version FROM Control");
}

bool AddWeblogAccountsFolder(Connection& c) {
    if (c.QueryInt("SELECT Id FROM Feed WHERE Type = 6"))
        return false;
    Statement feeds = c.Prepare("SELECT LI, RI FROM Feed WHERE Type = 4");
    if (!feeds.Step())
        return false;
    std::int64_t r = feeds.Int(1);
    Transaction transaction(c);
    c.Prepare("UPDATE Feed SET LI = LI + 2 WHERE LI > :R").Bind("R", r).Execute();
    c.Prepare("UPDATE Feed SET RI = RI + 2 WHERE RI > :R").Bind("R", r).Execute();
    c.Prepare("INSERT INTO Feed (Title, LI, RI, Type) VALUES ('Weblog Accounts', :L, :R, 6)")
        .Bind("L", r + 1)
        .Bind("R", r + 2)
        .Execute();
    transaction.Commit();
    return true;
}

bool UpgradeSchema() {
    return UpgradeSchema(SharedConnection());
}

bool UpgradeSchema(Connection& c) {
    std::optional<std::string> version = ReadSchemaVersion(c);
    if (!version)
        return false;
    const std::string& v = *version;
    if (v == kSchemaVersion) {
        // Only what a file of this version may lack: indexes and the full-text index. Looked for
        // first, so that a file that has them is not even locked for writing.
        if (HasStoreExtras(c))
            return false;
        Transaction transaction(c);
        EnsureIndexes(c);
        EnsureFullTextIndex(c);
        EnsureSyncTables(c);
        EnsureRuleTables(c);
        EnsureFeedHealthTable(c);
        EnsureDeletionTimes(c);
        transaction.Commit();
        return false;
    }
    if (std::find(std::begin(kUpgradableVersions), std::end(kUpgradableVersions), v) ==
        std::end(kUpgradableVersions))
        return false;
    if (c.InTransaction())
        throw EDatabaseError("the schema upgrade needs a connection outside any transaction");

    ForeignKeysOff foreignKeysOff(c);
    Transaction transaction(c);
    // The stored queries live in the program, so the steps that made or replaced them in the
    // older files have nothing left to do here.
    if (v == "2.0") {
        StepColumns(c);
        StepEpochFill(c);
        StepWeblog(c);
    } else if (v == "2.0b3") {
        StepColumns(c);
        StepEpochFill(c);
        StepWeblog(c);
    } else if (v == "2.0b4") {
        StepWeblog(c);
    }
    // "2.0b6", "2.0b8", "2.0f1": their remaining steps concern stored queries and the old
    // database password only.
    StepVersion(c);
    EnsureIndexes(c);
    EnsureFullTextIndex(c);
    EnsureSyncTables(c);
    EnsureRuleTables(c);
    EnsureFeedHealthTable(c);
    EnsureDeletionTimes(c);
    transaction.Commit();
    return true;
}

} // namespace brontle
