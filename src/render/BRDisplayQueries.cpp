/*
 * Reads what one reading-pane display shows: the item rows joined with their feeds, the items'
 * comments and their enclosures. Each read builds a fixed SQL text, takes the connection's cached
 * statement for it, binds the ids as one JSON array to :ids and copies each row into a result
 * struct by column position. LoadDisplayData runs the three reads under one ReadSnapshot, in the
 * order comments, enclosures, items, and checks the stop token between them. An empty id list
 * returns empty results without preparing any statement.
 */
#include "render/BRDisplayQueries.h"

#include "store/BRItemQueries.h"

#include <sqlite3.h>

#include <exception>

namespace brontle {

namespace {

// The ids travel as one bound JSON array, so each statement's text stays the same from one
// display to the next and is prepared once per connection rather than for every display.
constexpr std::string_view kInIdList = " IN (SELECT value FROM json_each(:ids))";

// Wraps FormatIdList's text in brackets so that json_each reads it as a JSON array.
std::string IdListJson(const std::vector<int>& ids) {
    return "[" + FormatIdList(ids) + "]";
}

Statement DisplayStatement(Connection& connection, const std::string& sql,
                           const std::vector<int>& itemIds) {
    // The text decides which cached statement is returned, so the ids must be bound on every call.
    Statement q = connection.Cached(sql);
    q.Bind("ids", IdListJson(itemIds));
    return q;
}

// A NULL column becomes nullopt rather than an empty text or zero, so a missing value stays
// distinguishable from an empty one; the Real and Int helpers below do the same.
std::optional<std::string> OptionalText(const Statement& row, int column) {
    if (row.IsNull(column))
        return std::nullopt;
    return row.Text(column);
}

std::optional<double> OptionalReal(const Statement& row, int column) {
    if (row.IsNull(column))
        return std::nullopt;
    return row.Real(column);
}

std::optional<int> OptionalInt(const Statement& row, int column) {
    if (row.IsNull(column))
        return std::nullopt;
    return static_cast<int>(row.Int(column));
}

// Feed.LastModified holds the server's validator text; only a stored number is a date-time.
std::optional<double> OptionalStoredDate(const Statement& row, int column) {
    // The stored type is checked before Real is called, since reading a value as another type can
    // convert it; a text validator or a NULL gives nullopt.
    const int type = sqlite3_column_type(row.Handle(), column);
    if (type != SQLITE_FLOAT && type != SQLITE_INTEGER)
        return std::nullopt;
    return row.Real(column);
}

} // namespace

namespace detail {

// A column added or moved here means renumbering every later index in ReadItemRow; the join drops
// any item whose feed row is missing.
std::string DisplayItemSql(const TItemSort& sort) {
    // Columns numbered from 0 in this order; ReadItemRow below reads them by position.
    return "SELECT FeedItem.Id, FeedItem.Title, FeedItem.Description, FeedItem.ItemGuid, "
           "FeedItem.Permalink, FeedItem.PublishedDate, FeedItem.RawPublishedDate, "
           "FeedItem.FirstSeen, FeedItem.FeedItemStatus, FeedItem.IsArchived, "
           "FeedItem.IsConflict, FeedItem.Author, FeedItem.Subject, FeedItem.FeedId, Feed.Id, "
           "Feed.Title, Feed.UserEditedTitle, Feed.Uri, Feed.ImageTitle, Feed.ImageURL, "
           "Feed.ImageLink, Feed.ImageWidth, Feed.ImageHeight, Feed.ImageDescription, "
           "Feed.LastModified, Feed.ErrorMessage, Feed.HomePage, FeedItem.ContainsEnclosures, "
           "FeedItem.FlagStatus FROM FeedItem, Feed WHERE FeedItem.Id" +
           std::string(kInIdList) + " AND FeedItem.FeedId = Feed.Id ORDER BY " +
           BuildItemOrderBy(sort);
}

std::string DisplayCommentSql() {
    // In SQLite a NULL sorts before every date under ASC, so undated comments come first within
    // their item.
    return "SELECT FeedItemId, Title, Description, Author, PublishedDate, Id FROM Comment WHERE "
           "FeedItemId" +
           std::string(kInIdList) + " ORDER BY FeedItemId, PublishedDate ASC, Id ASC";
}

std::string DisplayEnclosureSql() {
    // LoadDisplayEnclosures reads these six columns by this position.
    return "SELECT Id, Type, Url, Length, ReceivedDate, FeedItemId FROM Enclosure WHERE "
           "FeedItemId" +
           std::string(kInIdList) + " ORDER BY FeedItemId, Id";
}

} // namespace detail

namespace {

// FeedItem.FeedId (13) is read as a plain int, while the joined Feed.Id (14) goes through
// OptionalInt; the join makes the two equal.
TBRDisplayItemRow ReadItemRow(const Statement& q) {
    TBRDisplayItemRow row;
    row.Id = static_cast<int>(q.Int(0));
    row.Title = OptionalText(q, 1);
    row.Description = OptionalText(q, 2);
    row.ItemGuid = OptionalText(q, 3);
    row.Permalink = OptionalText(q, 4);
    row.PublishedDate = OptionalReal(q, 5);
    row.RawPublishedDate = OptionalText(q, 6);
    row.FirstSeen = OptionalReal(q, 7);
    row.FeedItemStatus = static_cast<int>(q.Int(8));
    row.IsArchived = q.Bool(9);
    row.IsConflict = q.Bool(10);
    row.Author = OptionalText(q, 11);
    row.Subject = OptionalText(q, 12);
    row.ItemFeedId = static_cast<int>(q.Int(13));
    row.FeedId = OptionalInt(q, 14);
    row.FeedTitle = OptionalText(q, 15);
    row.FeedUserEditedTitle = OptionalText(q, 16);
    row.FeedUri = OptionalText(q, 17);
    row.FeedImageTitle = OptionalText(q, 18);
    row.FeedImageURL = OptionalText(q, 19);
    row.FeedImageLink = OptionalText(q, 20);
    row.FeedImageWidth = OptionalInt(q, 21);
    row.FeedImageHeight = OptionalInt(q, 22);
    row.FeedImageDescription = OptionalText(q, 23);
    // Goes through OptionalStoredDate because this column may hold the server's validator text
    // instead of a number.
    row.FeedLastModified = OptionalStoredDate(q, 24);
    row.FeedErrorMessage = OptionalText(q, 25);
    row.FeedHomePage = OptionalText(q, 26);
    row.ContainsEnclosures = q.Bool(27);
    row.FlagStatus = static_cast<int>(q.Int(28));
    return row;
}

} // namespace

// IN tests membership, so an id given twice still yields its item once, and ids without a row
// yield nothing.
std::vector<TBRDisplayItemRow> LoadDisplayItemRows(const std::vector<int>& itemIds,
                                                   const TItemSort& sort, Connection& connection) {
    std::vector<TBRDisplayItemRow> rows;
    if (itemIds.empty())
        return rows;
    Statement q = DisplayStatement(connection, detail::DisplayItemSql(sort), itemIds);
    while (q.Step())
        rows.push_back(ReadItemRow(q));
    return rows;
}

TCommentItems LoadDisplayComments(const std::vector<int>& itemIds, Connection& connection) {
    TCommentItems comments;
    if (itemIds.empty())
        return comments;
    Statement q = DisplayStatement(connection, detail::DisplayCommentSql(), itemIds);
    while (q.Step()) {
        // Title, Description and Author are read as plain text, PublishedDate as optional.
        TCommentItem comment;
        comment.ItemId = static_cast<int>(q.Int(0));
        comment.Title = q.Text(1);
        comment.Description = q.Text(2);
        comment.Author = q.Text(3);
        comment.PublishedDate = OptionalReal(q, 4);
        comment.Id = static_cast<int>(q.Int(5));
        comments.push_back(std::move(comment));
    }
    return comments;
}

TBRDisplayEnclosures LoadDisplayEnclosures(const std::vector<int>& itemIds,
                                           Connection& connection) {
    TBRDisplayEnclosures enclosures;
    if (itemIds.empty())
        return enclosures;
    Statement q = DisplayStatement(connection, detail::DisplayEnclosureSql(), itemIds);
    while (q.Step()) {
        // Length is kept at the width Int returns, without narrowing to int like the ids.
        TBRDisplayEnclosure enclosure;
        enclosure.Id = static_cast<int>(q.Int(0));
        enclosure.Type = q.Text(1);
        enclosure.Url = q.Text(2);
        enclosure.Length = q.Int(3);
        enclosure.ReceivedDate = OptionalReal(q, 4);
        enclosure.ItemId = static_cast<int>(q.Int(5));
        enclosures.push_back(std::move(enclosure));
    }
    return enclosures;
}

std::optional<TBRDisplayData> LoadDisplayData(const std::vector<int>& itemIds,
                                              const TItemSort& sort, Connection& connection,
                                              std::stop_token stop) {
    TBRDisplayData data;
    // An empty id list gives an engaged, empty result; only a stop request gives nullopt.
    if (itemIds.empty())
        return data;
    // Held until return, so all three reads see the same database state.
    ReadSnapshot snapshot(connection);
    // Only EDatabaseError is caught here; any other exception, and any failure of the two later
    // reads, still propagates.
    try {
        data.comments = LoadDisplayComments(itemIds, connection);
    } catch (const EDatabaseError&) {
        // Comments are an extra: the items are still worth showing without them.
        data.comments.clear();
    }
    if (stop.stop_requested())
        return std::nullopt;
    data.enclosures = LoadDisplayEnclosures(itemIds, connection);
    if (stop.stop_requested())
        return std::nullopt;
    // No stop check follows this read: once it finishes, the data is returned even if a stop
    // arrived meanwhile.
    data.rows = LoadDisplayItemRows(itemIds, sort, connection);
    return data;
}

} // namespace brontle
