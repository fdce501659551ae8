#pragma once
// TBRFeed: one row of table Feed in memory — a feed, folder, special folder, search folder or
// weblog account (the nodes of the tree, see BRTree.h) — with the node type codes and the attach
// modes of the tree.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brontle {

class Connection;
class TBRFeedItem; // the item store (BRFeedItems.h)

// Feed.Type.
enum class TBRNodeType : int {
    ntFeed = 0,           // a subscription; the only type the scheduler refreshes
    ntFolder = 1,         // user folder
    ntNewsbox = 2,        // the root, "Newsbox"; exactly one
    ntDeletedItems = 3,   // "Deleted Items"
    ntFeeds = 4,          // "Feeds", default place of new subscriptions
    ntSearchFolders = 5,  // "Search Folders"
    ntWeblogAccounts = 6, // "Weblog Accounts"
    ntReserved = 7,       // never created; skipped when the tree is loaded
    ntItems = 8,          // "Items"
    ntSearchFolder = 9,   // a saved search; the query is in Description
    ntWeblogAccount = 10, // a weblog (WeblogAccountConfig holds the details)
};
using enum TBRNodeType;

// The node type of a stored Feed.Type value. Unknown values stay what they are.
constexpr TBRNodeType NodeTypeOfCode(std::int64_t code) {
    return static_cast<TBRNodeType>(code);
}
// The value stored for a node type.
constexpr int NodeTypeCode(TBRNodeType type) {
    return static_cast<int>(type);
}

// How a node is placed relative to a target node.
enum TBRAttachMode : int {
    amBefore = 1,     // previous sibling of the target: new LI = target LI
    amAfter = 2,      // next sibling: new LI = target RI + 1
    amFirstChild = 3, // new LI = target LI + 1
    amLastChild = 4,  // new LI = target RI
};

// The special folders (types 2 to 8) are made by the program and never deleted by the user.
constexpr bool IsSpecialNode(TBRNodeType type) {
    return type >= ntNewsbox && type <= ntItems;
}

// Feed.OverrideUpdateFrequency: 0 follows the DefaultRefresh setting, 1 to 10 are the intervals
// of 15 minutes to 1 week, 11 is never.
inline constexpr int kRefreshDefault = 0;
inline constexpr int kRefreshNever = 11;
// The interval of an override code in days; 0 for codes without one (never, unknown).
double RefreshIntervalOfCode(int code);

// Saves the parsed items of a newly inserted feed. The item store installs it (see
// SetFeedItemSaver); it runs on the connection and inside the transaction of the feed's insert.
class TBRFeed;
using FeedItemSaver = std::function<bool(TBRFeed& feed, TBRFeedItem& item, Connection& connection)>;
void SetFeedItemSaver(FeedItemSaver saver);

class TBRFeed {
public:
    TBRFeed() = default;
    virtual ~TBRFeed();
    TBRFeed(const TBRFeed&) = delete;
    TBRFeed& operator=(const TBRFeed&) = delete;

    // Reads the row `id` (procSelectFeed) on this thread's connection. False when the id is
    // negative or there is no such row. Columns that are null leave their field as it is,
    // except the image texts, FolderExpand, Type, LI and RI. A leading "#" of the address is
    // dropped; a stored password is decrypted (see passwordUnreadable).
    virtual bool Load();
    // Frees the items and loads again; false for a negative id and on any error.
    virtual bool Reload();
    // Inserts the row when `isNew` is set (then `id` is the new row's id, `isNew` is cleared and
    // the items are saved in the same transaction), else updates the row `id` (procUpdateFeed).
    // `connection` is the caller's connection and transaction; with none, this thread's
    // connection in a transaction of its own, taken under ItemInsertLock() when there are items
    // (a caller that passes its own connection with items holds that lock around its
    // transaction, to keep the lock order of the item inserts). `itemSaved` is called after
    // each saved item.
    virtual bool Save(Connection* connection = nullptr,
                      const std::function<void()>& itemSaved = {});

    // The user-edited title when it is not empty, else the title.
    const std::string& GetDisplayTitle() const;
    // nextUpdate = now + the interval of the override code (the DefaultRefresh setting's code
    // for 0); now for "never" and for unknown codes (the scheduler never selects "never").
    void ScheduleNextUpdate();

    void AddItem(std::shared_ptr<TBRFeedItem> item) { items.push_back(std::move(item)); }
    void ClearItems() { items.clear(); }

    // --- Merge of a parsed document into the store; defined by the item store --------------------
    bool Refresh();
    void PurgeRemovedItems(const TBRFeed& parsed);
    bool RefreshComments(Connection& connection);

    // --- The row -----------------------------------------------------------------------------
    std::vector<std::shared_ptr<TBRFeedItem>> items; // items of a parsed document
    bool isNew = false;                              // Save inserts
    int id = -1;                                     // Id
    std::string description;                         // Description (a search folder's query)
    std::string title;                               // Title
    std::string author;                              // feed-level author of a parsed document
    std::string homePage;                            // HomePage
    std::string eTag;                                // ETag
    std::string uri;                                 // Uri
    std::string imageWidth;                          // ImageWidth
    std::string imageDescription;                    // ImageDescription
    std::string imageHeight;                         // ImageHeight
    std::string imageLink;                           // ImageLink
    std::string imageUrl;                            // ImageUrl
    std::string imageTitle;                          // ImageTitle
    double lastChecked = 0;                          // LastChecked
    double nextUpdate = 0;                           // NextUpdate (null in the row: due)
    std::string lastModified;                        // LastModified
    int lastUpdateResult = 0;                        // LastUpdateResult
    std::string errorMessage;                        // ErrorMessage
    TBRNodeType type = ntFeed;                       // Type
    int rightIndex = 0;                              // RI
    int leftIndex = 0;                               // LI
    std::string userEditedTitle;                     // UserEditedTitle
    bool expanded = false;                           // FolderExpand
    bool requiresAuthentication = false;             // FeedRequireAuthentication
    std::string password;                            // FeedPassword, in the clear here
    std::string userName;                            // FeedUsername
    bool commentRememberMe = false;                  // CommentRememberMe
    int commentThresholdDays = 7;                    // CheckCommentThreshold
    int commentOptions = 0;                          // CheckCommentOptions
    bool commentLimit = false;                       // CheckCommentLimit
    bool alwaysCheckFlagged = false;                 // CommentAlwaysCheckFlagged
    bool htmlComments = false;                       // UseHtmlComment
    std::string commentAuthor;                       // CommentAuthor
    int displayOption = 0;                           // FolderDisplayOption
    int refreshOverride = kRefreshDefault;           // OverrideUpdateFrequency
    // Read by Load only: the tree (IsDeleted) and the comment form (the other two) write them.
    bool isDeleted = false;       // IsDeleted
    std::string commentEmail;     // CommentEmail
    std::string commentAuthorUrl; // CommentAuthorUrl
    // The FeedPassword text as last loaded or saved (encrypted), and whether it could not be
    // decrypted (the key file secret.key was lost or replaced). Such a password reads as empty;
    // saving with `password` still empty writes the stored text back unchanged, so that a refresh
    // or a properties dialog never wipes it, while a new password replaces it. A caller that
    // means to remove it clears `passwordUnreadable` first. The user should be told, once,
    // kPasswordMustBeEnteredAgain (platform/BRSecrets.h).
    std::string storedPassword;
    bool passwordUnreadable = false;

protected:
    bool InsertRow(Connection& connection, const std::function<void()>& itemSaved);
    bool UpdateRow(Connection& connection);

private:
    // The FeedPassword text a save writes, and what the row holds once it is written.
    std::string PasswordToStore() const;
    void PasswordStored(std::string stored);
};

} // namespace brontle
