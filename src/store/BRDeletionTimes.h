#pragma once
// When each item in "Deleted Items" was put there. The automatic deletion of old items deletes
// items for good only after they have waited there a while, which needs the time of the move, not
// the time the item arrived. Triggers keep the record whatever moves the item (the item list, a
// rule, the command line, the automatic deletion): moving into "Deleted Items" records the time,
// moving out again forgets it, and the record goes with its item.
#include "store/BRDatabase.h"

#include <string_view>
#include <vector>

namespace brontle {

// The table and its triggers, as "IF NOT EXISTS" statements.
const std::vector<std::string_view>& DeletionTimeStatements();
// The names of the table and its triggers (a store without one of them lacks the record).
const std::vector<std::string_view>& DeletionTimeObjects();
// Creates what is missing.
void EnsureDeletionTimes(Connection& connection);

} // namespace brontle
