#pragma once
// The database reads and writes of the feed tree pane, in one place: the tree rows, the counts,
// a node's title and expansion, and marking a feed's items. Statements are built only from
// numbers; nothing from outside is pasted into them.
#include "app/FeedTreeModel.h"

#include <optional>
#include <string>
#include <vector>

namespace brontle {

class Connection;

// Every row of table Feed in LI order, as the tree loads them.
std::vector<TFeedRow> ReadTreeRows(Connection& connection);

// Unread (status 0) counts and the feeds with unread comments (status 1) of the visible items
// (not archived, not removed), and the total counts of the nodes in `totalsFor`. One feed id
// reads that feed only; otherwise all feeds.
TFeedCounts ReadFeedCounts(Connection& connection, const std::vector<int>& feedIds,
                           const std::vector<int>& totalsFor);

// The stored title of a node, or nothing when the row is gone.
std::optional<std::string> ReadFeedTitle(Connection& connection, int id);

// Remembers whether a folder is shown expanded.
void WriteFolderExpanded(Connection& connection, int id, bool expanded);

// Marks every visible item of these feeds read (statuses 0 and 1 become 2) or unread (2 becomes
// 0); weblog post states are left alone.
void MarkFeedsItemsRead(Connection& connection, const std::vector<int>& feedIds, bool read);

// The same for these items (a search folder's matches).
void MarkListedItemsRead(Connection& connection, const std::vector<int>& itemIds, bool read);

// "1, 2, 3" for a SQL IN list.
std::string IdList(const std::vector<int>& ids);

} // namespace brontle
