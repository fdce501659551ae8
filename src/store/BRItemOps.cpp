/*
 * Applies the item views' bulk edits to FeedItem rows and reads the plain item list. Each edit
 * returns at once on an empty id list; otherwise it writes the ids into the statement through
 * IdList and runs its UPDATEs inside one Transaction, committed after its last statement.
 * DeleteItems calls MoveItemsToFeed inside its own transaction. SelectListedItems builds its ORDER
 * BY from the SortBy options.
 */
#include "store/BRItemOps.h"

#include "common/BRStringUtils.h"
#include "settings/BROptions.h"
#include "store/BRFeedItems.h"
#include "store/BRFeeds.h"
#include "store/BRTree.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

namespace brontle {

namespace {

// Lists of ids go into the statements as " IN (" numbers joined by ", " ")".
std::string IdList(const std::vector<int>& ids) {
    // For {3, 7} this gives "(3, 7)". Every caller skips an empty vector before calling.
    return "(" + JoinIntegers(ids) + ")";
}

// The columns the list sorts by; SortBy is used only when it names one of them.
constexpr std::array<std::string_view, 8> kSortableColumns = {
    "FeedItemStatus", "ContainsEnclosures", "Title", "PublishedDate", "FirstSeen", "Author",
    "Subject",        "FlagStatus"};

} // namespace

void MarkItemsRead(const std::vector<int>& ids, bool read, Connection& connection) {
    if (ids.empty())
        return;
    Transaction transaction(connection);
    // No condition on the current status, so an "Unread Comments" item becomes plain Read too.
    connection.Execute("UPDATE FeedItem SET FeedItemStatus = " +
                       std::to_string(FeedItemStatusCode(read ? fisRead : fisUnread)) +
                       " WHERE Id IN " + IdList(ids));
    transaction.Commit();
}

void MarkFeedsRead(const std::vector<int>& feedIds, bool read, Connection& connection) {
    if (feedIds.empty())
        return;
    Transaction transaction(connection);
    // Only listed rows change. Read turns codes 0 and 1 into 2; unread turns 2 back into 0. Every
    // other status stays as it is.
    if (read)
        connection.Execute("UPDATE FeedItem SET FeedItemStatus = 2 WHERE IsArchived = 0 AND "
                           "IsRemoved = 0 AND (FeedItemStatus = 0 OR FeedItemStatus = 1) AND "
                           "FeedId IN " +
                           IdList(feedIds));
    else
        connection.Execute("UPDATE FeedItem SET FeedItemStatus = 0 WHERE IsArchived = 0 AND "
                           "IsRemoved = 0 AND FeedItemStatus = 2 AND FeedId IN " +
                           IdList(feedIds));
    transaction.Commit();
}

void SetItemsFlag(const std::vector<int>& ids, int flag, Connection& connection) {
    if (ids.empty())
        return;
    Transaction transaction(connection);
    // The flag is bound as a parameter, while the ids are written into the statement text.
    connection.Prepare("UPDATE FeedItem SET FlagStatus = :FlagStatus WHERE Id IN " + IdList(ids))
        .Bind("FlagStatus", flag)
        .Execute();
    transaction.Commit();
}

void MoveItemsToFeed(const std::vector<int>& ids, int feedId, Connection& connection) {
    if (ids.empty())
        return;
    Transaction transaction(connection);
    // This must run before FeedId is overwritten below. The OriginalFeedId = 0 condition keeps the
    // first origin: an item in feed 5 moved to 9 and then to 12 keeps OriginalFeedId 5.
    connection.Execute("UPDATE FeedItem SET OriginalFeedId = FeedItem.FeedId WHERE Id IN " +
                       IdList(ids) + " AND OriginalFeedId = 0");
    connection.Execute("UPDATE FeedItem SET FeedId = " + std::to_string(feedId) + " WHERE Id IN " +
                       IdList(ids));
    transaction.Commit();
}

void DeleteItems(const std::vector<int>& ids, bool permanently, Connection& connection) {
    if (ids.empty())
        return;
    // The folder is looked up before the transaction starts; without it, no row changes.
    auto deleted = FindNodeOfType(ntDeletedItems, connection);
    if (!deleted)
        return;
    Transaction transaction(connection);
    MoveItemsToFeed(ids, deleted->id, connection);
    if (permanently)
        connection.Execute("UPDATE FeedItem SET IsRemoved = 1 WHERE Id IN " + IdList(ids));
    transaction.Commit();
}

std::vector<int> MissingItemIds(const std::vector<int>& ids, Connection& connection) {
    // The result keeps the input order and its duplicates: for ids {4, 9, 4} with only 9 stored,
    // it returns {4, 4}.
    std::set<int> found;
    if (!ids.empty()) {
        Statement q = connection.Prepare("SELECT Id FROM FeedItem WHERE Id IN " + IdList(ids));
        while (q.Step())
            found.insert(static_cast<int>(q.Int(0)));
    }
    std::vector<int> missing;
    for (int id : ids)
        if (!found.count(id))
            missing.push_back(id);
    return missing;
}

std::vector<TBRListedItem> SelectListedItems(const TBRItemListFilter& filter,
                                             Connection& connection) {
    std::string column = "PublishedDate";
    bool ascending = false;
    const std::string wanted = Options().GetSortBy();
    // A case-insensitive match replaces SortBy with the column's own spelling, so only names from
    // kSortableColumns reach the SQL. The direction is read only on a match; otherwise the list
    // falls back to PublishedDate descending.
    for (auto sortable : kSortableColumns)
        if (SameTextIgnoreCase(sortable, wanted)) {
            column = std::string(sortable);
            ascending = Options().GetSortByDir();
        }
    const std::string direction = ascending ? " ASC" : " DESC";

    std::string sql = "SELECT Id, FeedId, FeedItemStatus, FlagStatus, PublishedDate, FirstSeen, "
                      "Title, Author, Subject, Permalink, ContainsEnclosures FROM FeedItem "
                      "WHERE IsArchived = 0 AND IsRemoved = 0";
    if (!filter.feedIds.empty())
        sql += " AND FeedId IN " + IdList(filter.feedIds);
    if (filter.unreadOnly)
        sql += " AND FeedItemStatus IN (0, 1)";
    // Ties are broken by Id in the same direction, so rows with equal sort values keep a fixed
    // order.
    sql += " ORDER BY FeedItem." + column + direction + ", FeedItem.Id" + direction;

    std::vector<TBRListedItem> items;
    Statement q = connection.Prepare(sql);
    while (q.Step()) {
        TBRListedItem item;
        item.id = static_cast<int>(q.Int(0));
        item.feedId = static_cast<int>(q.Int(1));
        item.status = FeedItemStatusOfCode(q.Int(2));
        item.flag = static_cast<int>(q.Int(3));
        item.publishedDate = q.Real(4);
        item.firstSeen = q.Real(5);
        item.title = q.Text(6);
        item.author = q.Text(7);
        item.subject = q.Text(8);
        item.permalink = q.Text(9);
        item.containsEnclosures = q.Int(10) != 0;
        items.push_back(std::move(item));
    }
    return items;
}

} // namespace brontle
