#include "app/FeedTreeQueries.h"

#include "store/BRDatabase.h"

namespace brontle {

std::string IdList(const std::vector<int>& ids) {
    std::string out;
    for (int id : ids) {
        if (!out.empty())
            out += ", ";
        out += std::to_string(id);
    }
    return out;
}

std::vector<TFeedRow> ReadTreeRows(Connection& connection) {
    Statement s = connection.Cached(
        "SELECT Title, UserEditedTitle, LI, RI, Id, FolderExpand, Type, FolderDisplayOption, Uri, "
        "Description FROM Feed ORDER BY LI");
    std::vector<TFeedRow> rows;
    while (s.Step()) {
        TFeedRow row;
        row.title = s.Text(0);
        row.userTitle = s.Text(1);
        row.left = int(s.Int(2));
        row.right = int(s.Int(3));
        row.id = int(s.Int(4));
        row.expanded = s.Bool(5);
        row.type = NodeTypeOfCode(s.Int(6));
        row.displayOption = int(s.Int(7));
        row.address = s.Text(8);
        row.description = s.Text(9);
        rows.push_back(std::move(row));
    }
    return rows;
}

TFeedCounts ReadFeedCounts(Connection& connection, const std::vector<int>& feedIds,
                           const std::vector<int>& totalsFor) {
    // Each count reads one covering index: the status counts a range of (FeedItemStatus, FeedId),
    // the totals only the nodes that need them (by FeedId). Reading every count of every feed in
    // one pass would visit each item row. Replaced by the item query layer's counts once it exists.
    TFeedCounts counts;
    const bool one = feedIds.size() == 1;
    for (int status : {0, 1}) {
        Statement s = connection.Cached(
            one ? "SELECT FeedId, COUNT(*) FROM FeedItem WHERE FeedItemStatus = :Status AND "
                  "FeedId = :FeedId AND IsRemoved = 0 AND IsArchived = 0 GROUP BY FeedId"
                : "SELECT FeedId, COUNT(*) FROM FeedItem WHERE FeedItemStatus = :Status AND "
                  "IsRemoved = 0 AND IsArchived = 0 GROUP BY FeedId");
        s.Bind("Status", status);
        if (one)
            s.Bind("FeedId", feedIds.front());
        while (s.Step()) {
            if (status == 0)
                counts.unread[int(s.Int(0))] = int(s.Int(1));
            else
                counts.unreadComments.insert(int(s.Int(0)));
        }
    }
    if (!totalsFor.empty()) {
        Statement s = connection.Prepare("SELECT FeedId, COUNT(*) FROM FeedItem WHERE FeedId IN (" +
                                         IdList(totalsFor) +
                                         ") AND IsRemoved = 0 AND IsArchived = 0 GROUP BY FeedId");
        while (s.Step())
            counts.total[int(s.Int(0))] = int(s.Int(1));
        // A node without items is listed with 0, so that a count read earlier does not stay.
        for (int id : totalsFor)
            counts.total.emplace(id, 0);
    }
    return counts;
}

std::optional<std::string> ReadFeedTitle(Connection& connection, int id) {
    Statement s = connection.Cached("SELECT Title FROM Feed WHERE Id = :Id");
    s.Bind("Id", id);
    if (!s.Step())
        return std::nullopt;
    return s.Text(0);
}

void WriteFolderExpanded(Connection& connection, int id, bool expanded) {
    Statement s = connection.Cached("UPDATE Feed SET FolderExpand = :Expand WHERE Id = :Id");
    s.Bind("Expand", expanded).Bind("Id", id);
    s.Execute();
}

void MarkFeedsItemsRead(Connection& connection, const std::vector<int>& feedIds, bool read) {
    if (feedIds.empty())
        return;
    const std::string ids = IdList(feedIds);
    if (read)
        connection.Execute("UPDATE FeedItem SET FeedItemStatus = 2 WHERE IsArchived = 0 AND "
                           "IsRemoved = 0 AND (FeedItemStatus = 0 OR FeedItemStatus = 1) AND "
                           "FeedId IN (" +
                           ids + ")");
    else
        connection.Execute("UPDATE FeedItem SET FeedItemStatus = 0 WHERE IsArchived = 0 AND "
                           "IsRemoved = 0 AND FeedItemStatus = 2 AND FeedId IN (" +
                           ids + ")");
}

void MarkListedItemsRead(Connection& connection, const std::vector<int>& itemIds, bool read) {
    if (itemIds.empty())
        return;
    const std::string ids = IdList(itemIds);
    if (read)
        connection.Execute("UPDATE FeedItem SET FeedItemStatus = 2 WHERE "
                           "(FeedItemStatus = 0 OR FeedItemStatus = 1) AND Id IN (" +
                           ids + ")");
    else
        connection.Execute(
            "UPDATE FeedItem SET FeedItemStatus = 0 WHERE FeedItemStatus = 2 AND Id IN (" + ids +
            ")");
}

} // namespace brontle
