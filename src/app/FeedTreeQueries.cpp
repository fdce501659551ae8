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
        row.type = int(s.Int(6));
        row.displayOption = int(s.Int(7));
        row.address = s.Text(8);
        row.description = s.Text(9);
        rows.push_back(std::move(row));
    }
    return rows;
}

TFeedCounts ReadFeedCounts(Connection& connection, const std::vector<int>& feedIds) {
    // The three counts of a node in one pass over the items (the per-status stored queries would
    // read the table three times). Replaced by the item query layer's counts once it exists.
    static constexpr const char* kAll =
        "SELECT FeedId, SUM(FeedItemStatus = 0), SUM(FeedItemStatus = 1), COUNT(*) FROM FeedItem "
        "WHERE IsArchived = 0 AND IsRemoved = 0 GROUP BY FeedId";
    static constexpr const char* kOne =
        "SELECT FeedId, SUM(FeedItemStatus = 0), SUM(FeedItemStatus = 1), COUNT(*) FROM FeedItem "
        "WHERE FeedId = :FeedId AND IsArchived = 0 AND IsRemoved = 0 GROUP BY FeedId";
    TFeedCounts counts;
    Statement s = connection.Cached(feedIds.size() == 1 ? kOne : kAll);
    if (feedIds.size() == 1)
        s.Bind("FeedId", feedIds.front());
    while (s.Step()) {
        const int id = int(s.Int(0));
        const int unread = int(s.Int(1));
        if (unread > 0)
            counts.unread[id] = unread;
        if (s.Int(2) > 0)
            counts.unreadComments.insert(id);
        counts.total[id] = int(s.Int(3));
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

} // namespace brontle
