#pragma once
// The item operations the views call: mark read or unread, flag, move to a folder, delete. Each
// takes a list of ids and is one transaction; an empty list changes nothing.
#include "store/BRDatabase.h"
#include "store/BRFeedItems.h"

#include <optional>
#include <string>
#include <vector>

namespace brontle {

// Status 2 ("Read") when read, else 0 ("Unread"), whatever the status was.
void MarkItemsRead(const std::vector<int>& ids, bool read,
                   Connection& connection = SharedConnection());
// Every listed item of these feeds: read turns "Unread" and "Unread Comments" into "Read";
// unread turns "Read" into "Unread". Weblog post states stay as they are.
void MarkFeedsRead(const std::vector<int>& feedIds, bool read,
                   Connection& connection = SharedConnection());
// FlagStatus = flag (0 not flagged, 1 flagged).
void SetItemsFlag(const std::vector<int>& ids, int flag,
                  Connection& connection = SharedConnection());
// Stores the items under another node. The first move records where an item came from, so its
// feed never fetches it again; later moves keep that origin.
void MoveItemsToFeed(const std::vector<int>& ids, int feedId,
                     Connection& connection = SharedConnection());
// Moves the items to "Deleted Items"; permanently also leaves them as removed rows, invisible
// everywhere, that keep blocking the fetch until their feed stops listing them. Nothing happens
// without a "Deleted Items" folder.
void DeleteItems(const std::vector<int>& ids, bool permanently,
                 Connection& connection = SharedConnection());

// The ids among `ids` that have no FeedItem row, in the order given.
std::vector<int> MissingItemIds(const std::vector<int>& ids,
                                Connection& connection = SharedConnection());

// One row of the item list.
struct TBRListedItem {
    int id = -1;
    int feedId = -1;
    TBRFeedItemStatus status = fisUnread;
    int flag = 0;
    double publishedDate = 0;
    double firstSeen = 0;
    std::string title;
    std::string author;
    std::string subject;
    std::string permalink;
    bool containsEnclosures = false;
};

struct TBRItemListFilter {
    std::vector<int> feedIds; // empty: every feed
    bool unreadOnly = false;  // statuses "Unread" and "Unread Comments"
};

// The listed items (neither archived nor removed) in the list's order: the column of the
// SortBy setting when it is one the list sorts by, in the SortByDir direction, else the
// published date, newest first; ties by id.
// This stands in for the item-list queries until they exist, which will then answer here.
std::vector<TBRListedItem> SelectListedItems(const TBRItemListFilter& filter,
                                             Connection& connection = SharedConnection());

} // namespace brontle
