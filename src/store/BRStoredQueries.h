#pragma once
// The stored queries of the store: named statements, prepared once per connection and called
// by name with parameters named "prm" + column name:
//
//     Statement q = SharedConnection().StoredQuery("procSelectFeed");
//     q.Bind("prmFeedId", id);
//     if (q.Step()) ...
#include <string_view>
#include <vector>

namespace brontle {

struct StoredQueryDef {
    std::string_view name;
    std::string_view sql;
    std::vector<std::string_view> parameters; // in the order they appear in the statement
};

// Every stored query, in a fixed order.
const std::vector<StoredQueryDef>& StoredQueries();
// The stored query of that name (exact spelling), or nullptr.
const StoredQueryDef* FindStoredQuery(std::string_view name);

} // namespace brontle
