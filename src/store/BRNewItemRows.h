#pragma once
// NewItemRows: new items as rows the engine can read, for one insert of any number of them.
//
//     INSERT INTO FeedItem (<kNewItemColumns>) SELECT * FROM NewItemRows(:rows)
//
// with :rows bound by BindNewItemRows. A statement with a VALUES row per item would be compiled
// again, with the table's triggers, for every batch size; this one is compiled once per
// connection, and the rows are read from the items themselves instead of copies bound to it.
// Only statements of the program reach the table: the schema (views, triggers) cannot.
#include <array>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace brontle {

class Statement;
class TBRFeedItem;

// The FeedItem columns the rows hold, in their order.
extern const std::array<std::string_view, 20> kNewItemColumns;

// The items of one insert with their hashes (one each, in the same order). Everything must stay
// alive and unchanged until the statement has run.
struct TNewItemRows {
    std::vector<const TBRFeedItem*> items;
    std::vector<std::string> permalinkTitleHashes;
    std::vector<std::string> titleDescriptionHashes;
};

// Binds the rows to the statement's parameter at `index` (1-based).
void BindNewItemRows(Statement& statement, int index, const TNewItemRows& rows);

// Makes the table known on a connection; every Connection does this.
void RegisterNewItemRows(sqlite3* db);

} // namespace brontle
