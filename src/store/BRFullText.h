#pragma once
// The full-text index of items: the FTS5 table FeedItemSearch, one row per FeedItem with
// rowid = FeedItem.Id and the columns Title, Description, Author, Subject and Comments (the
// authors, titles, subjects and texts of the item's comments, oldest first). Triggers on FeedItem
// and Comment keep it in step inside the same transaction as the change itself; HTML is reduced
// to its text before it is indexed, so markup never matches a search.
//
//     SELECT rowid FROM FeedItemSearch WHERE FeedItemSearch MATCH :query ORDER BY rank
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace brontle {

class Connection;

inline constexpr std::string_view kFullTextTable = "FeedItemSearch";

// The text of HTML as the index keeps it: tags, scripts and style sheets removed, character
// references decoded. Plain text passes through unchanged.
std::string SearchText(std::string_view html);

// Registers the store's SQL functions (SearchText) on a connection; every Connection does this.
void RegisterStoreFunctions(sqlite3* db);

// The statements that create the table and its triggers.
const std::vector<std::string>& FullTextSchemaStatements();

// Creates the table and triggers when missing and fills a new table from the stored items and
// comments. Returns true when the table was created now.
bool EnsureFullTextIndex(Connection& connection);

// Empties the table and fills it again from the stored items and comments.
void RebuildFullTextIndex(Connection& connection);

// Drops the table, whatever state it is in, and makes and fills it again with its triggers, in
// one transaction. Emptying a damaged index row by row can fail on the damage itself; dropping
// it cannot.
void RecreateFullTextIndex(Connection& connection);

// The names of the triggers that keep the table in step.
const std::vector<std::string>& FullTextTriggerNames();

} // namespace brontle
