#include "store/BRDeletionTimes.h"

namespace brontle {

// The store's date-times are local day counts since 30 December 1899, which is Julian day
// 2415018.5.
const std::vector<std::string_view>& DeletionTimeStatements() {
    static const std::vector<std::string_view> statements = {
        "CREATE TABLE IF NOT EXISTS ItemDeletion (FeedItemId INTEGER PRIMARY KEY, "
        "DeletedAt REAL NOT NULL, CONSTRAINT FItemDeletion FOREIGN KEY (FeedItemId) "
        "REFERENCES FeedItem (Id) ON DELETE CASCADE)",
        "CREATE TRIGGER IF NOT EXISTS trgItemDeleted AFTER UPDATE OF FeedId ON FeedItem "
        "WHEN NEW.FeedId IS NOT OLD.FeedId AND NEW.FeedId IN (SELECT Id FROM Feed WHERE Type = 3) "
        "BEGIN INSERT OR REPLACE INTO ItemDeletion (FeedItemId, DeletedAt) VALUES (NEW.Id, "
        "julianday('now', 'localtime') - 2415018.5); END",
        "CREATE TRIGGER IF NOT EXISTS trgItemRestored AFTER UPDATE OF FeedId ON FeedItem "
        "WHEN NEW.FeedId IS NOT OLD.FeedId AND NEW.FeedId NOT IN (SELECT Id FROM Feed WHERE "
        "Type = 3) BEGIN DELETE FROM ItemDeletion WHERE FeedItemId = NEW.Id; END",
    };
    return statements;
}

const std::vector<std::string_view>& DeletionTimeObjects() {
    static const std::vector<std::string_view> objects = {"ItemDeletion", "trgItemDeleted",
                                                          "trgItemRestored"};
    return objects;
}

void EnsureDeletionTimes(Connection& connection) {
    const bool existed = connection.TableExists("ItemDeletion");
    for (auto statement : DeletionTimeStatements())
        connection.Execute(statement);
    // What a store already holds in "Deleted Items" counts as deleted now: nothing the user put
    // there before the record existed is taken sooner than anything put there later.
    if (!existed)
        connection.Execute("INSERT OR IGNORE INTO ItemDeletion (FeedItemId, DeletedAt) SELECT Id, "
                           "julianday('now', 'localtime') - 2415018.5 FROM FeedItem WHERE FeedId "
                           "IN (SELECT Id FROM Feed WHERE Type = 3)");
}

} // namespace brontle
