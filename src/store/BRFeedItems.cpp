/*
 * Reads and writes feed items, their comments and their enclosures in the store. Save inserts a
 * single item under ItemInsertLock inside a transaction, or updates it by id. InsertFeedItems
 * stores a batch with one statement fed by the NewItemRows table function, then matches the new
 * ids back by hash. Either way, an item's comments and enclosures are inserted after it, carrying
 * its new id. RefreshComments fetches an item's comment feed, stores the comments not yet known
 * and moves the parent's status on from read.
 */
#include "store/BRFeedItems.h"

#include "common/BRStringUtils.h"
#include "store/BRDatabase.h"
#include "store/BRFeedRefresh.h"
#include "store/BRNewItemRows.h"

#include <array>
#include <mutex>

namespace brontle {

namespace {

// Counted in characters, not bytes, when the summary is cut from a loaded description.
constexpr std::size_t kSummaryCharacters = 300;
// Dates at or below this (10 April 1900) are not real published dates and are never written
// over a stored one.
constexpr double kEarliestPublishedDate = 100;
// An insert that changes no row is tried again, up to this many executions in all.
constexpr int kInsertAttempts = 10;

constexpr const char* kInsertItem =
    "INSERT INTO FeedItem (Title, Description, FeedId, Permalink, FirstSeen, Author, Subject, "
    "RawPublishedDate, PublishedDate, FeedItemStatus, IsArchived, PermalinkTitleHash, "
    "TitleDescriptionHash, CommentsUrl, CommentsRssUrl, ContainsEnclosures, FlagStatus, "
    "CommentsPostUrl, ItemGuid, PublishedDateSinceEpoch) "
    "VALUES (:Title, :Description, :FeedId, :Permalink, :FirstSeen, :Author, :Subject, "
    ":RawPublishedDate, :PublishedDate, :FeedItemStatus, :IsArchived, :PermalinkTitleHash, "
    ":TitleDescriptionHash, :CommentsUrl, :CommentsRssUrl, :ContainsEnclosures, :FlagStatus, "
    ":CommentsPostUrl, :ItemGuid, :PublishedDateSinceEpoch)";

constexpr const char* kInsertComment =
    "INSERT INTO Comment (Title, Description, FeedId, Permalink, FirstSeen, Author, Subject, "
    "RawPublishedDate, PublishedDate, IsArchived, PermalinkTitleHash, TitleDescriptionHash, "
    "FeedItemId, ItemGuid) "
    "VALUES (:Title, :Description, :FeedId, :Permalink, :FirstSeen, :Author, :Subject, "
    ":RawPublishedDate, :PublishedDate, :IsArchived, :PermalinkTitleHash, :TitleDescriptionHash, "
    ":FeedItemId, :ItemGuid)";

constexpr const char* kInsertEnclosure =
    "INSERT INTO Enclosure (Type, Url, Length, FeedItemId, FeedId, ReceivedDate) "
    "VALUES (:Type, :Url, :Length, :FeedItemId, :FeedId, :ReceivedDate)";

// One insert for any number of new items: compiled once per connection (BRNewItemRows.h).
std::string NewItemsInsert() {
    std::string sql = "INSERT INTO FeedItem (";
    for (std::size_t c = 0; c < kNewItemColumns.size(); ++c)
        sql += (c ? ", " : "") + std::string(kNewItemColumns[c]);
    // SELECT * maps by position, so the table function's rows must come in the order of
    // kNewItemColumns.
    return sql + ") SELECT * FROM NewItemRows(?1)";
}

// All enclosures of one item share one received time, read before the loop. item.id must already
// be set, as both insert paths ensure before calling this.
void InsertEnclosures(const TBRFeedItem& item, int owningFeedId, Connection& connection) {
    if (item.enclosures.empty())
        return;
    const double received = DatabaseNow();
    for (const auto& enclosure : item.enclosures) {
        Statement add = connection.Cached(kInsertEnclosure);
        add.Bind("Type", enclosure.type)
            .Bind("Url", enclosure.url)
            .Bind("Length", enclosure.length)
            .Bind("FeedItemId", item.id)
            .Bind("FeedId", owningFeedId)
            .Bind("ReceivedDate", received)
            .Execute();
    }
}

// The first `count` characters of UTF-8 text (a character is a lead byte with its continuation
// bytes, so a cut never splits one).
std::string FirstCharacters(const std::string& text, std::size_t count) {
    // Counts only bytes that are not continuation bytes (10xxxxxx) and cuts just before the start
    // of character count+1. Example: "héllo" with count 2 is h, C3, A9, l, l, o; the "l" at index
    // 3 is the third start, so the result is "hé" (three bytes). Text of count characters or fewer
    // comes back whole.
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (characters == count)
                return text.substr(0, i);
            ++characters;
        }
    }
    return text;
}

} // namespace

// A comment's hash combines its raw date, title and description. An item's combines identityLink,
// or permalink when that is empty, with the title. Either goes into PermalinkTitleHash, which
// InsertFeedItems uses to match new rows.
std::string TBRFeedItem::GetPermalinkTitleHash() const {
    if (isComment)
        return Md5Hex(rawPublishedDate + title + description);
    return Md5Hex((identityLink.empty() ? permalink : identityLink) + title);
}

std::string TBRFeedItem::GetTitleDescriptionHash() const {
    return Md5Hex(title + description);
}

// Columns are read by position in the order of kFeedItemColumns. A NULL column leaves the field as
// it was, so defaults survive, and the summary is recomputed whenever a description is read.
void TBRFeedItem::LoadFromFields(const Statement& row) {
    auto text = [&](int column, std::string& field) {
        if (!row.IsNull(column))
            field = row.Text(column);
    };
    auto number = [&](int column, int& field) {
        if (!row.IsNull(column))
            field = static_cast<int>(row.Int(column));
    };
    auto flag = [&](int column, bool& field) {
        if (!row.IsNull(column))
            field = row.Int(column) != 0;
    };
    auto date = [&](int column, double& field) {
        if (!row.IsNull(column))
            field = row.Real(column);
    };
    number(0, id);
    text(1, title);
    if (!row.IsNull(2)) {
        description = row.Text(2);
        summary = FirstCharacters(description, kSummaryCharacters);
    }
    text(3, itemGuid);
    text(4, permalink);
    date(5, publishedDate);
    text(6, rawPublishedDate);
    date(7, firstSeen);
    if (!row.IsNull(8))
        status = FeedItemStatusOfCode(row.Int(8));
    flag(9, isArchived);
    flag(10, isConflict);
    text(11, author);
    text(12, subject);
    number(13, feedId);
    text(14, commentsRssUrl);
    text(15, commentsUrl);
    text(16, commentsRssETag);
    text(17, commentsRssLastModified);
    flag(18, containsEnclosures);
    number(19, flagStatus);
    text(20, commentsPostUrl);
}

// Only FeedItem rows are looked up, so a comment or an unsaved item (negative id) returns false.
// Column 21 follows the shared list and is read only here.
bool TBRFeedItem::LoadById() {
    if (id < 0 || isComment)
        return false;
    Connection& c = SharedConnection();
    Statement q = c.Cached("SELECT " + std::string(kFeedItemColumns) +
                           ", CommentsRssLastChecked FROM FeedItem WHERE Id = :Id");
    q.Bind("Id", id);
    if (!q.Step())
        return false;
    LoadFromFields(q);
    if (!q.IsNull(21))
        commentsRssLastChecked = q.Real(21);
    return true;
}

// A negative id means not yet stored. The insert path runs under ItemInsertLock, which serializes
// inserts, and in one transaction covering the item, its comments and its enclosures.
bool TBRFeedItem::Save(Connection& connection) {
    bool result = false;
    if (id < 0) {
        std::lock_guard lock(ItemInsertLock());
        RefreshCache(connection);
        Transaction transaction(connection);
        result = InsertRow(connection);
        transaction.Commit();
    } else {
        result = UpdateRow(connection);
    }
    // feedId follows the attached feed after either path.
    if (feed != nullptr)
        feedId = feed->id;
    return result;
}

// Serves top-level items and, through the loop below, their comments, which it marks as comments
// so they take the Comment insert.
bool TBRFeedItem::InsertRow(Connection& connection) {
    const int owningFeedId = feed != nullptr ? feed->id : feedId;
    Statement insert = connection.Cached(isComment ? kInsertComment : kInsertItem);
    auto bind = [&] {
        insert.Bind("Title", title)
            .Bind("Description", description)
            .Bind("FeedId", owningFeedId)
            .Bind("Permalink", permalink)
            .Bind("FirstSeen", firstSeen)
            .Bind("Author", author)
            .Bind("Subject", subject)
            .Bind("RawPublishedDate", rawPublishedDate)
            .Bind("PublishedDate", publishedDate)
            .Bind("IsArchived", isArchived)
            .Bind("PermalinkTitleHash", GetPermalinkTitleHash())
            .Bind("TitleDescriptionHash", GetTitleDescriptionHash())
            .Bind("ItemGuid", itemGuid);
        if (isComment) {
            insert.Bind("FeedItemId", parentItemId);
        } else {
            insert.Bind("FeedItemStatus", status)
                .Bind("CommentsUrl", commentsUrl)
                .Bind("CommentsRssUrl", commentsRssUrl)
                .Bind("ContainsEnclosures", containsEnclosures)
                .Bind("FlagStatus", flagStatus)
                .Bind("CommentsPostUrl", commentsPostUrl)
                .Bind("PublishedDateSinceEpoch", DaysSince1980(publishedDate));
        }
    };
    // An execute that changes no row is reset, bound again and retried, up to kInsertAttempts
    // executions. Any count other than one then returns false and leaves id as it was.
    int changed = 0;
    for (int attempt = 0; attempt < kInsertAttempts && changed == 0; ++attempt) {
        if (attempt > 0)
            insert.Reset();
        bind();
        changed = insert.Execute();
    }
    if (changed != 1)
        return false;
    // Read right after the item's execute, before the comments' inserts take new ids.
    id = static_cast<int>(connection.LastInsertId());
    // Comments and enclosures belong to the same transaction as their item: the hash of a stored
    // item stops it from being fetched again, so the item must never be there without them.
    for (auto& comment : comments) {
        comment->feed = feed;
        comment->feedId = owningFeedId;
        comment->parentItemId = id;
        comment->isComment = true;
        comment->InsertRow(connection);
    }
    if (!isComment)
        InsertEnclosures(*this, owningFeedId, connection);
    return true;
}

// Computes both hashes of each item, in order, for the overload below.
int InsertFeedItems(const std::vector<TBRFeedItem*>& items, Connection& connection) {
    std::vector<std::string> permalinkTitleHashes;
    std::vector<std::string> titleDescriptionHashes;
    permalinkTitleHashes.reserve(items.size());
    titleDescriptionHashes.reserve(items.size());
    for (const TBRFeedItem* item : items) {
        permalinkTitleHashes.push_back(item->GetPermalinkTitleHash());
        titleDescriptionHashes.push_back(item->GetTitleDescriptionHash());
    }
    return InsertFeedItems(items, std::move(permalinkTitleHashes),
                           std::move(titleDescriptionHashes), connection);
}

// Each hash vector must match items index by index; otherwise the call throws before writing
// anything.
int InsertFeedItems(const std::vector<TBRFeedItem*>& items,
                    std::vector<std::string> permalinkTitleHashes,
                    std::vector<std::string> titleDescriptionHashes, Connection& connection) {
    if (items.empty())
        return 0;
    if (permalinkTitleHashes.size() != items.size() ||
        titleDescriptionHashes.size() != items.size())
        throw EDatabaseError("the new items and their hashes do not match");
    TNewItemRows rows;
    rows.items.assign(items.begin(), items.end());
    rows.permalinkTitleHashes = std::move(permalinkTitleHashes);
    rows.titleDescriptionHashes = std::move(titleDescriptionHashes);
    // The largest id before the insert bounds the search for the new rows; IFNULL makes it 0 for
    // an empty table.
    const std::int64_t before =
        connection.QueryInt("SELECT IFNULL(MAX(Id), 0) FROM FeedItem").value_or(0);
    {
        Statement insert = connection.Cached(NewItemsInsert());
        BindNewItemRows(insert, 1, rows);
        // The whole batch is one statement, so a short count throws instead of leaving the caller
        // unsure which items were stored.
        if (insert.Execute() != static_cast<int>(items.size()))
            throw EDatabaseError("the new items were not all stored");
    }
    // The rows took the ids after the largest one, in the order given; checked by their hashes
    // rather than assumed.
    Statement ids = connection.Cached(
        "SELECT Id, PermalinkTitleHash FROM FeedItem WHERE Id > :Before ORDER BY Id");
    ids.Bind("Before", before);
    // Example: with before = 40 and three items, the rows are read in id order, and each row's
    // hash must equal the one given for the item at the same index, else the call throws.
    for (std::size_t r = 0; r < items.size(); ++r) {
        if (!ids.Step() || ids.Text(1) != rows.permalinkTitleHashes[r])
            throw EDatabaseError("the new items did not get the ids expected");
        items[r]->id = static_cast<int>(ids.Int(0));
    }
    const int inserted = static_cast<int>(items.size());
    // Comments and enclosures follow once every item has its id. Nothing here opens a transaction
    // or takes a lock, so grouping them with the items is up to the caller.
    for (TBRFeedItem* item : items) {
        const int owningFeedId = item->feed != nullptr ? item->feed->id : item->feedId;
        for (auto& comment : item->comments) {
            comment->feed = item->feed;
            comment->feedId = owningFeedId;
            comment->parentItemId = item->id;
            comment->isComment = true;
            comment->InsertRow(connection);
        }
        InsertEnclosures(*item, owningFeedId, connection);
        item->feedId = owningFeedId;
    }
    return inserted;
}

bool TBRFeedItem::UpdateRow(Connection& connection) {
    // Built from fixed pieces only; every value is a parameter.
    std::string sql = isComment ? "UPDATE Comment SET" : "UPDATE FeedItem SET";
    sql += " IsArchived = :IsArchived, Title = :Title, Description = :Description, "
           "PermalinkTitleHash = :PermalinkTitleHash, "
           "TitleDescriptionHash = :TitleDescriptionHash";
    if (!isComment)
        sql += ", IsConflict = :IsConflict, CommentsRssUrl = :CommentsRssUrl, "
               "CommentsUrl = :CommentsUrl, CommentsRssETag = :CommentsRssETag, "
               "CommentsRssLastModified = :CommentsRssLastModified, "
               "CommentsRssLastChecked = :CommentsRssLastChecked, FlagStatus = :FlagStatus, "
               "FeedItemStatus = :FeedItemStatus, ItemGuid = :ItemGuid";
    // A date at or below kEarliestPublishedDate leaves the column out of the update, so an item
    // seen again without a usable date keeps its stored one.
    const bool withDate = publishedDate > kEarliestPublishedDate;
    if (withDate)
        sql += ", PublishedDate = :PublishedDate";
    sql += " WHERE Id = :Id";
    Statement update = connection.Cached(sql);
    update.Bind("IsArchived", isArchived)
        .Bind("Title", title)
        .Bind("Description", description)
        .Bind("PermalinkTitleHash", GetPermalinkTitleHash())
        .Bind("TitleDescriptionHash", GetTitleDescriptionHash())
        .Bind("Id", id);
    if (!isComment)
        update.Bind("IsConflict", isConflict)
            .Bind("CommentsRssUrl", commentsRssUrl)
            .Bind("CommentsUrl", commentsUrl)
            .Bind("CommentsRssETag", commentsRssETag)
            .Bind("CommentsRssLastModified", commentsRssLastModified)
            .Bind("CommentsRssLastChecked", commentsRssLastChecked)
            .Bind("FlagStatus", flagStatus)
            .Bind("FeedItemStatus", status)
            .Bind("ItemGuid", itemGuid);
    if (withDate)
        update.Bind("PublishedDate", publishedDate);
    // False when no row has this id.
    return update.Execute() == 1;
}

bool TBRFeedItem::RefreshComments(Connection& connection) {
    // Reset first, so it reads 0 whenever the method returns false: no comment feed, no fetcher, a
    // failed fetch or a feed with an error message.
    newComments = 0;
    if (commentsRssUrl.empty() || !HasFeedFetcher())
        return false;
    TFeedFetchRequest request;
    request.address = commentsRssUrl;
    request.eTag = commentsRssETag;
    request.lastModified = commentsRssLastModified;
    request.lastChecked = commentsRssLastChecked;
    std::unique_ptr<TBRFeed> fetched;
    try {
        fetched = FetchFeed(request);
    } catch (const ERefreshAborted&) {
        // An aborted refresh must stop the whole run, so it is rethrown before the catch-all
        // swallows other errors.
        throw;
    } catch (const std::exception&) {
        // A comment feed that cannot be read is this item's business only: the feed's own
        // refresh went well and says so.
        return false;
    }
    if (!fetched || !fetched->errorMessage.empty())
        return false;

    // The conditional-request state and the checked time change in memory before any comment is
    // stored; SaveCommentFeedState or Save writes them.
    if (!fetched->uri.empty())
        commentsRssUrl = fetched->uri;
    commentsRssLastModified = fetched->lastModified;
    commentsRssETag = fetched->eTag;
    commentsRssLastChecked = DatabaseNow();

    // The pacing pause runs before and after each entry, spreading a long comment feed out over
    // time.
    const int pacing = RefreshPacingMilliseconds();
    for (auto& entry : fetched->items) {
        entry->isComment = true;
        PauseBetweenItems(pacing);
        // Checked once without the lock to skip stored comments cheaply, then again under the lock
        // inside the transaction, because another thread may have stored the same comment in
        // between.
        if (FindStoredItem(*entry, "Comment", id, connection) == -1) {
            std::lock_guard lock(ItemInsertLock());
            Transaction transaction(connection);
            if (FindStoredItem(*entry, "Comment", id, connection) == -1) {
                entry->parentItemId = id;
                entry->feed = feed;
                entry->feedId = feedId;
                entry->firstSeen = DatabaseNow();
                SetPublishedDateFromRaw(*entry);
                if (entry->Save(connection)) {
                    ++newComments;
                    // In the comment's transaction, and only from "Read": a status the user set
                    // meanwhile, or a weblog post's state, stays as it is.
                    Statement mark = connection.Cached(
                        "UPDATE FeedItem SET FeedItemStatus = 1 WHERE Id = :Id AND "
                        "FeedItemStatus = 2");
                    mark.Bind("Id", id).Execute();
                    // The in-memory status follows the database change only in the same Read case,
                    // so the object agrees with the row.
                    if (status == fisRead)
                        status = fisUnreadComments;
                }
            }
            transaction.Commit();
        }
        PauseBetweenItems(pacing);
    }
    return true;
}

// Writes only the comment-feed columns, so a fetch is recorded without overwriting the title, the
// status or the flags, which may have changed meanwhile.
bool TBRFeedItem::SaveCommentFeedState(Connection& connection) {
    if (id < 0 || isComment)
        return false;
    std::lock_guard lock(ItemInsertLock());
    Statement update = connection.Cached(
        "UPDATE FeedItem SET CommentsRssUrl = :CommentsRssUrl, CommentsRssETag = :CommentsRssETag, "
        "CommentsRssLastModified = :CommentsRssLastModified, "
        "CommentsRssLastChecked = :CommentsRssLastChecked WHERE Id = :Id");
    update.Bind("CommentsRssUrl", commentsRssUrl)
        .Bind("CommentsRssETag", commentsRssETag)
        .Bind("CommentsRssLastModified", commentsRssLastModified)
        .Bind("CommentsRssLastChecked", commentsRssLastChecked)
        .Bind("Id", id);
    return update.Execute() == 1;
}

} // namespace brontle
