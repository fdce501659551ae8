#pragma once
// Merging a fetched document into the store: which parsed items are new, what is written for
// them, which tombstones can go, and the comment feeds of recent items.
//
// The store never fetches or parses. The retrieval layer installs the fetch (SetFeedFetcher) and
// the reading of raw dates (SetPublishedDateReader) once at start-up; see InstallFeedRetrieval in
// retrieval/BRUpdater.h.
//
// The new items of a document are stored in one transaction together with their enclosures and
// comments, taken under ItemInsertLock(): a refresh that is killed half-way leaves the feed as it
// was before or with all its new items, never an item without its enclosures, and the full-text
// index (kept by triggers) moves with them.
#include "store/BRDatabase.h"
#include "store/BRFeedItems.h"
#include "store/BRFeeds.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brontle {

// Feed.LastUpdateResult.
enum TBRLastUpdateResult : int {
    lurNothingNew = 0,      // a document came but brought no new item
    lurNewItems = 1,        // at least one new item was stored
    lurFailed = 2,          // the fetch or the merge failed; ErrorMessage says why
    lurNothingReceived = 3, // not modified, an empty body, or no parser accepts the document
};

// Raised out of a refresh whose thread is being stopped (see TScopedItemPause). Nothing about the
// feed is recorded: the items stored so far stay, and the next refresh picks up the rest.
struct ERefreshAborted : std::runtime_error {
    ERefreshAborted() : std::runtime_error("The refresh was stopped.") {}
};

// --- Hooks of the retrieval layer ----------------------------------------------------------------

// What the network answered a refresh's fetch, for the feed's health record.
struct TFeedFetchReply {
    long httpStatus = 0; // the final answer's status; 0 when none came (a transfer failure)
    // Where the first answer sent the request when it was a permanent redirect (301 or 308),
    // resolved; empty otherwise.
    std::string permanentRedirect;
};

// What a refresh asks the network for: the address with its validators, the credentials offered
// when the server answers 401, and when the document was last checked.
struct TFeedFetchRequest {
    std::string address;
    std::string eTag;
    std::string lastModified;
    std::string userName;
    std::string password;
    bool requireAuthentication = false;
    double lastChecked = 0;
    TFeedFetchReply* reply = nullptr; // filled by the fetcher when given
};

// Returns the parsed document as a new TBRFeed holding its items; a TBRFeed whose errorMessage
// is set when the fetch failed; nothing when there is nothing to parse (304, no body, a document
// no parser accepts). Raises ERefreshAborted when the calling thread is being stopped.
using FeedFetcher = std::function<std::unique_ptr<TBRFeed>(const TFeedFetchRequest& request)>;
void SetFeedFetcher(FeedFetcher fetcher);
bool HasFeedFetcher();
// Fetches through the installed fetcher; raises std::runtime_error when none is installed.
std::unique_ptr<TBRFeed> FetchFeed(const TFeedFetchRequest& request);

// The published date (a day count) of a raw date text; the current time when it has none.
using PublishedDateReader = std::function<double(std::string_view raw)>;
void SetPublishedDateReader(PublishedDateReader reader);

// What the user's rules decided for the new items of a document, one entry per item in the
// items' order. Read and flag states are set on the items themselves before they are stored.
struct TArrivalVerdicts {
    std::vector<char> moveToDeletedItems; // stored straight into "Deleted Items"
    std::vector<char> alert;              // named in a keyword alert once stored
};

// Judges the new items of `feed` (those its feed does not know yet) before they are stored: may
// set each item's status and flag, and returns what else happens to them. Called on the
// refreshing thread, outside any lock and transaction, once per document.
using NewItemJudge =
    std::function<TArrivalVerdicts(const TBRFeed& feed, const std::vector<TBRFeedItem*>& items)>;
void SetNewItemJudge(NewItemJudge judge);

// Installs the saver of parsed items for TBRFeed::Save of a new feed (see SetFeedItemSaver).
// Done automatically when the item store is linked; callable again without harm.
void InstallItemStore();

// --- Pacing --------------------------------------------------------------------------------------

// The pause a refresh makes before each existence check and after each merged item or comment:
// the setting PacingMilliseconds, never below 0.
int RefreshPacingMilliseconds();

// While it lives, PauseBetweenItems on this thread calls `pause` (milliseconds, possibly 0),
// which waits and returns true when the thread is being stopped. Worker threads install one so
// that a long refresh ends at once when the program closes.
class TScopedItemPause {
public:
    explicit TScopedItemPause(std::function<bool(int milliseconds)> pause);
    ~TScopedItemPause();
    TScopedItemPause(const TScopedItemPause&) = delete;
    TScopedItemPause& operator=(const TScopedItemPause&) = delete;

private:
    std::function<bool(int)> previous_;
};

// Waits `milliseconds` (nothing for 0) through the thread's TScopedItemPause, or plainly without
// one. Raises ERefreshAborted when the thread is being stopped.
void PauseBetweenItems(int milliseconds);

// --- Checkpoints ---------------------------------------------------------------------------------

// While it lives, commits on this thread's connection leave the journal as it is instead of
// checkpointing it: the item inserts commit under ItemInsertLock(), and waiting for the disk there
// would hold every other refresh up. When the outermost object of the thread goes, a journal grown
// past the engine's usual length is checkpointed then, outside any lock and without waiting for
// other connections. The connection must be this thread's SharedConnection().
class TScopedRefreshCheckpoint {
public:
    explicit TScopedRefreshCheckpoint(Connection& connection = SharedConnection());
    ~TScopedRefreshCheckpoint();
    TScopedRefreshCheckpoint(const TScopedRefreshCheckpoint&) = delete;
    TScopedRefreshCheckpoint& operator=(const TScopedRefreshCheckpoint&) = delete;

private:
    bool outer_ = false;
};

// --- Merge
// ----------------------------------------------------------------------------------------

// -1 when no row of `tableName` ("FeedItem", else Comment) owned by `ownerId` (the feed, or for
// comments the item) has the item's permalink-title hash; 0 when one has, and on any error, so a
// failing check never duplicates an item. Items moved elsewhere or removed still count as known
// for their original feed.
int FindStoredItem(const TBRFeedItem& item, std::string_view tableName, int ownerId,
                   Connection& connection);

// The published date from the raw date text (the current time when it is empty or unreadable).
void SetPublishedDateFromRaw(TBRFeedItem& item);

// Stores the parsed items of `feed` that its feed does not know yet, in one transaction under
// ItemInsertLock(): first seen = now, published date from the raw text. Each item is looked up
// inside the transaction, so two refreshes of one feed at the same time, or an item listed twice,
// store it once. Refreshes on other threads waiting for the lock at the same time are stored in
// the same transaction (unless the caller is inside a transaction of its own); when that fails,
// each is stored on its own, so one feed's failure stays its own. Returns how many were stored;
// raises what made this feed's items fail.
int StoreNewItems(TBRFeed& feed, const std::vector<TBRFeedItem*>& items, Connection& connection);
// The same with the verdicts of the rules (an entry per item, or none): the items to delete
// go to "Deleted Items" in the same transaction, so nobody ever sees them in their feed.
int StoreNewItems(TBRFeed& feed, const std::vector<TBRFeedItem*>& items,
                  const TArrivalVerdicts* verdicts, Connection& connection);
// The same for one item; true when it was stored.
bool StoreItemIfNew(TBRFeed& feed, TBRFeedItem& item, Connection& connection);

// What one refresh did.
struct TBRRefreshOutcome {
    int result = lurNothingNew; // TBRLastUpdateResult
    int newItems = 0;
    std::string errorMessage;
    // The titles of the new items a rule asked a keyword alert for.
    std::vector<std::string> alertTitles;
};

// The refresh of a loaded feed (TBRFeed::Refresh is this without the count): fetch with the
// feed's validators, next update time, merge of the new items in document order, purge of the
// tombstones the document no longer lists, and the comment feeds. Sets the feed's
// LastUpdateResult and ErrorMessage; errors become result 2. The row is not saved (see
// SaveRefreshedFeed). Raises only ERefreshAborted.
TBRRefreshOutcome RefreshFeed(TBRFeed& feed);

// Writes what a refresh changes in the feed's row: NextUpdate, LastChecked, LastUpdateResult,
// ErrorMessage, the channel fields (Title, Description, HomePage, Uri, ETag, LastModified) and the
// image fields. Settings the user may have changed while the refresh ran are left as they are.
// False when the row is gone.
bool SaveRefreshedFeed(const TBRFeed& feed, Connection& connection = SharedConnection());

} // namespace brontle
