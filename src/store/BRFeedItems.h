#pragma once
// TBRFeedItem and TBREnclosure: an item of a feed (or a comment of an item) with its enclosures,
// as the parsers fill it and as the item store reads and writes it; the item status codes and
// the flag values.
#include "store/BRFeeds.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace brontle {

class Connection;
class Statement;

// FeedItem.FeedItemStatus. 0 to 2 are the reading states; 3 to 12 belong to weblog posts.
enum class TBRFeedItemStatus : int {
    fisUnread = 0,
    fisUnreadComments = 1, // read item that received new comments
    fisRead = 2,
    fisDraftOfPosted = 3,
    fisDraftOfPublished = 4,
    fisPosted = 5,
    fisPublished = 6,
    fisNotSure = 7,
    fisLocalDraft = 8,
    fisLocalPublished = 9,
    fisLocalPosted = 10,
    fisItemSent = 11,
    fisItemWaitingToBeSent = 12,
};
using enum TBRFeedItemStatus;

// The status of a stored FeedItemStatus value. Unknown values stay what they are.
constexpr TBRFeedItemStatus FeedItemStatusOfCode(std::int64_t code) {
    return static_cast<TBRFeedItemStatus>(code);
}
// The value stored for a status.
constexpr int FeedItemStatusCode(TBRFeedItemStatus status) {
    return static_cast<int>(status);
}

// The states of a weblog post the user writes (drafts, posted, published), which the item list
// shows with their own images and never as unread.
constexpr bool IsWeblogPost(TBRFeedItemStatus status) {
    return status >= fisDraftOfPosted && status <= fisLocalPosted;
}

inline constexpr std::array<std::string_view, 13> kFeedItemStatusLabels = {
    "Unread",
    "Unread Comments",
    "Read",
    "Draft of Posted",
    "Draft of Published",
    "Posted",
    "Published",
    "Not Sure",
    "Local Draft",
    "Local Published",
    "Local Posted",
    "Item Sent",
    "Item Waiting to be Sent",
};

// The label the views show for a status; empty for an unknown code.
inline std::string_view FeedItemStatusLabel(TBRFeedItemStatus status) {
    const int code = FeedItemStatusCode(status);
    if (code < 0 || code >= static_cast<int>(kFeedItemStatusLabels.size()))
        return {};
    return kFeedItemStatusLabels[static_cast<std::size_t>(code)];
}

// FeedItem.FlagStatus. Any value above 0 counts as flagged, whatever wrote it.
inline constexpr int kFlagNone = 0;
inline constexpr int kFlagFlagged = 1;
inline bool IsFlagged(int flagStatus) {
    return flagStatus > 0;
}

// One row of Enclosure.
struct TBREnclosure {
    int id = 0;              // Id; not written by the insert
    std::string url;         // Url
    std::int64_t length = 0; // Length in bytes, 0 when unknown
    std::string type;        // Type, the media type
};

class TBRFeedItem {
public:
    TBRFeedItem() = default;
    virtual ~TBRFeedItem() = default;
    TBRFeedItem(const TBRFeedItem&) = delete;
    TBRFeedItem& operator=(const TBRFeedItem&) = delete;

    // A new item (id -1) attached to feed and appended to its items; with no feed, a free item.
    static std::shared_ptr<TBRFeedItem> Create(TBRFeed* owner) {
        auto item = std::make_shared<TBRFeedItem>();
        item->feed = owner;
        if (owner != nullptr)
            owner->AddItem(item);
        return item;
    }

    // --- Hashes (32 upper-case hexadecimal digits of the MD5 of the UTF-8 text) ----------------
    // What identifies an item within its feed: permalink + title; for a comment, raw published
    // date + title + description (comments rarely have permalinks of their own).
    std::string GetPermalinkTitleHash() const;
    // title + description: with the permalink-title hash, tells a changed tombstone apart.
    std::string GetTitleDescriptionHash() const;

    // --- Reading and writing rows -------------------------------------------------------------
    // The columns of kFeedItemColumns, in that order, from the current row of `row`; null
    // columns leave their field as it is. The summary is the description cut to 300 characters.
    virtual void LoadFromFields(const Statement& row);
    // Reads the FeedItem row `id` on this thread's connection. False for a comment, a negative
    // id or a missing row.
    bool LoadById();
    // A new object (id < 0) is inserted with its enclosures and comments in one transaction,
    // under ItemInsertLock(); true when the row was stored (id is then the row's id). A stored
    // object (id >= 0) updates its row; true when exactly that row changed. Comments go to
    // table Comment.
    virtual bool Save(Connection& connection);
    // The insert part of Save without its lock and transaction: the row, then its comments and
    // enclosures, on the caller's transaction (the caller holds ItemInsertLock()). False when no
    // row was inserted.
    bool InsertRow(Connection& connection);
    // The update part of Save.
    bool UpdateRow(Connection& connection);
    // Fetches the comment feed and stores the comments it has not seen before; a read item
    // that got new comments becomes "Unread Comments". False when the fetch gave nothing or
    // failed. The comment feed's address, validators and check time are updated in the object
    // (see SaveCommentFeedState).
    bool RefreshComments(Connection& connection);
    // Writes what RefreshComments changed: the comment feed's address, validators and check
    // time and, when new comments came, status "Unread Comments" in place of "Read". The rest
    // of the row is left alone, so a flag or status set meanwhile by the user stays.
    bool SaveCommentFeedState(Connection& connection);

    // Appends an enclosure; the item then says it has enclosures.
    void AddEnclosure(TBREnclosure enclosure) {
        enclosures.push_back(std::move(enclosure));
        containsEnclosures = true;
    }
    // Takes a comment into this item's comment list.
    void AddComment(std::shared_ptr<TBRFeedItem> comment) {
        comments.push_back(std::move(comment));
    }

    // --- Fields, with the column each one is kept in ---------------------------------------------
    std::vector<TBREnclosure> enclosures;               // Enclosure rows, written on insert
    std::vector<std::shared_ptr<TBRFeedItem>> comments; // Comment rows, written after the insert
    std::string description;                            // Description
    int id = -1;                                        // Id; -1 = not stored
    std::string title;                                  // Title
    std::string itemGuid;                               // ItemGuid
    std::string permalink;                              // Permalink
    // The link (or guid) as the feed wrote it, before addresses that are no web address were
    // emptied: what an item is known by when it is merged, so a feed whose guids are "urn:" or
    // "tag:" names keeps telling its items apart. Not stored; empty for items read back.
    std::string identityLink;
    double publishedDate = 0;             // PublishedDate
    bool isArchived = false;              // IsArchived
    std::string rawPublishedDate;         // RawPublishedDate
    double firstSeen = 0;                 // FirstSeen
    bool isConflict = false;              // IsConflict
    std::string summary;                  // none: description cut when loaded
    std::string author;                   // Author
    std::string subject;                  // Subject
    int feedId = -1;                      // FeedId
    std::string commentsUrl;              // CommentsUrl
    std::string commentsRssUrl;           // CommentsRssUrl
    std::string commentsRssLastModified;  // CommentsRssLastModified
    std::string commentsRssETag;          // CommentsRssETag
    double commentsRssLastChecked = 0;    // CommentsRssLastChecked
    bool isComment = false;               // none: true for a Comment row
    int parentItemId = -1;                // Comment.FeedItemId
    int commentCount = 0;                 // none: the count the document announces
    bool containsEnclosures = false;      // ContainsEnclosures
    int flagStatus = kFlagNone;           // FlagStatus
    std::string commentsPostUrl;          // CommentsPostUrl
    TBRFeedItemStatus status = fisUnread; // FeedItemStatus
    TBRFeed* feed = nullptr;              // the owning feed, not owned
    int newComments = 0;                  // none: comments the last RefreshComments stored
};

// Inserts new items (not comments) of one or more feeds with their enclosures and comments, on
// the caller's transaction (the caller holds ItemInsertLock()): the rows go in with one statement
// per few hundred items, which lets the full-text index take them in one piece instead of one
// write per item. Sets each item's id; returns how many rows were inserted.
int InsertFeedItems(const std::vector<TBRFeedItem*>& items, Connection& connection);

// The same with every item's two hashes already worked out by the caller (GetPermalinkTitleHash
// and GetTitleDescriptionHash, in the items' order), so that none is computed under the lock.
int InsertFeedItems(const std::vector<TBRFeedItem*>& items,
                    std::vector<std::string> permalinkTitleHashes,
                    std::vector<std::string> titleDescriptionHashes, Connection& connection);

// The FeedItem columns LoadFromFields reads, in its order.
inline constexpr std::string_view kFeedItemColumns =
    "Id, Title, Description, ItemGuid, Permalink, PublishedDate, RawPublishedDate, FirstSeen, "
    "FeedItemStatus, IsArchived, IsConflict, Author, Subject, FeedId, CommentsRssUrl, CommentsUrl, "
    "CommentsRssETag, CommentsRssLastModified, ContainsEnclosures, FlagStatus, CommentsPostUrl";

} // namespace brontle
