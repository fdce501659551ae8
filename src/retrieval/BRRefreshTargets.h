#pragma once
// Which feeds the Refresh and Refresh All commands put on the refresh queue. Feeds synchronised
// with an online reader's server are never among them: that server fetches them.
#include "store/BRDatabase.h"

#include <functional>
#include <vector>

namespace brontle {

// Refresh on a node: the feed itself; for a folder, "Feeds" or the root, every feed below it in
// tree order, the subtrees of the special folders that hold no subscriptions ("Deleted Items",
// "Search Folders", "Weblog Accounts", "Items" and the reserved node) left out. Nothing for any
// other node or an unknown id.
std::vector<int> FeedsToRefresh(int nodeId, Connection& connection = SharedConnection());

// Feeds whose refresh the user switched off (BRFeedHealth.h) are left out of a folder's list and
// of Refresh All's; the feed itself can still be refreshed.
// Refresh All: every feed of the tree in tree order, outside those special folders. Stops early,
// with what it has, when `cancelled` says so.
std::vector<int> FeedsForRefreshAll(Connection& connection = SharedConnection(),
                                    const std::function<bool()>& cancelled = {});

} // namespace brontle
