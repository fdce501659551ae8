#include "store/BRFeedRefresh.h"

#include "common/BRStringUtils.h"
#include "settings/BROptions.h"
#include "store/BRFeedHealth.h"
#include "store/BRFullText.h"
#include "store/BRItemOps.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <iostream>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_set>
#include <utility>

namespace brontle {

namespace {

struct Hooks {
    std::mutex mutex;
    FeedFetcher fetcher;
    PublishedDateReader dateReader;
    NewItemJudge judge;
};

Hooks& TheHooks() {
    static auto* hooks = new Hooks; // outlives the threads that may still call it at exit
    return *hooks;
}

thread_local std::function<bool(int)> tlsItemPause;

// Set while RefreshFeed stores a document's new items.
thread_local bool tlsRefreshing = false;

// The engine checkpoints its journal when a commit leaves it longer than this many pages
// (the engine's own default).
constexpr int kCheckpointPages = 1000;

// The deferred checkpoint of this thread: the connection whose commits do not checkpoint, and
// the journal's length after its last commit.
struct TDeferredState {
    Connection* connection = nullptr;
    sqlite3* db = nullptr;
    int pages = 0;
};
thread_local TDeferredState tlsDeferred;

int OnCommit(void*, sqlite3*, const char*, int pages) {
    tlsDeferred.pages = pages;
    return SQLITE_OK;
}

// The parsed items of a new feed are stored with the feed's insert, on its connection and inside
// its transaction.
bool SaveParsedItemOfNewFeed(TBRFeed& feed, TBRFeedItem& item, Connection& connection) {
    if (FindStoredItem(item, "FeedItem", feed.id, connection) != -1)
        return false; // the document lists the same item twice
    item.feed = &feed;
    if (item.firstSeen == 0)
        item.firstSeen = DatabaseNow();
    if (item.publishedDate == 0)
        SetPublishedDateFromRaw(item);
    return item.Save(connection);
}

// Linking the item store is enough to make new feeds save their items.
const bool kItemStoreInstalled = [] {
    InstallItemStore();
    return true;
}();

} // namespace

// --- Hooks ---------------------------------------------------------------------------------------

void SetFeedFetcher(FeedFetcher fetcher) {
    auto& hooks = TheHooks();
    std::lock_guard lock(hooks.mutex);
    hooks.fetcher = std::move(fetcher);
}

bool HasFeedFetcher() {
    auto& hooks = TheHooks();
    std::lock_guard lock(hooks.mutex);
    return static_cast<bool>(hooks.fetcher);
}

std::unique_ptr<TBRFeed> FetchFeed(const TFeedFetchRequest& request) {
    FeedFetcher fetcher;
    {
        auto& hooks = TheHooks();
        std::lock_guard lock(hooks.mutex);
        fetcher = hooks.fetcher;
    }
    if (!fetcher)
        throw std::runtime_error("Feeds cannot be fetched: no feed retrieval is installed.");
    return fetcher(request);
}

void SetPublishedDateReader(PublishedDateReader reader) {
    auto& hooks = TheHooks();
    std::lock_guard lock(hooks.mutex);
    hooks.dateReader = std::move(reader);
}

void SetNewItemJudge(NewItemJudge judge) {
    auto& hooks = TheHooks();
    std::lock_guard lock(hooks.mutex);
    hooks.judge = std::move(judge);
}

void InstallItemStore() {
    (void)kItemStoreInstalled;
    SetFeedItemSaver(SaveParsedItemOfNewFeed);
}

// --- Pacing --------------------------------------------------------------------------------------

int RefreshPacingMilliseconds() {
    return std::max(0, Options().GetPacingMilliseconds());
}

TScopedItemPause::TScopedItemPause(std::function<bool(int)> pause)
    : previous_(std::exchange(tlsItemPause, std::move(pause))) {}

TScopedItemPause::~TScopedItemPause() {
    tlsItemPause = std::move(previous_);
}

void PauseBetweenItems(int milliseconds) {
    milliseconds = std::max(0, milliseconds);
    if (tlsItemPause) {
        if (tlsItemPause(milliseconds))
            throw ERefreshAborted();
    } else if (milliseconds > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

TScopedRefreshCheckpoint::TScopedRefreshCheckpoint(Connection& connection) {
    if (tlsDeferred.connection != nullptr)
        return; // an outer object of this thread does it
    outer_ = true;
    tlsDeferred = {&connection, connection.Handle(), 0};
    sqlite3_wal_hook(connection.Handle(), &OnCommit, nullptr);
}

TScopedRefreshCheckpoint::~TScopedRefreshCheckpoint() {
    if (!outer_)
        return;
    TDeferredState state = std::exchange(tlsDeferred, TDeferredState{});
    try {
        // Only on the connection it was set up on, which the thread may have replaced.
        Connection& current = SharedConnection();
        if (&current != state.connection || current.Handle() != state.db)
            return;
    } catch (const std::exception&) {
        return;
    }
    if (state.pages >= kCheckpointPages)
        sqlite3_wal_checkpoint_v2(state.db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    sqlite3_wal_autocheckpoint(state.db, kCheckpointPages);
}

// --- Merge ---------------------------------------------------------------------------------------

int FindStoredItem(const TBRFeedItem& item, std::string_view tableName, int ownerId,
                   Connection& connection) {
    try {
        const bool isItem = tableName == "FeedItem";
        Statement q = connection.StoredQuery(isItem ? "procFeedItemTitlePermalinkExistHash"
                                                    : "procCommentTitlePermalinkExistHash");
        q.Bind("prmPermalinkTitleHash", item.GetPermalinkTitleHash());
        q.Bind(isItem ? "prmFeedId" : "prmFeedItemId", ownerId);
        return q.Step() ? 0 : -1;
    } catch (const std::exception&) {
        return 0;
    }
}

void SetPublishedDateFromRaw(TBRFeedItem& item) {
    PublishedDateReader reader;
    if (!item.rawPublishedDate.empty()) {
        auto& hooks = TheHooks();
        std::lock_guard lock(hooks.mutex);
        reader = hooks.dateReader;
    }
    item.publishedDate = reader ? reader(item.rawPublishedDate) : DatabaseNow();
}

namespace {

// The look-up of FindStoredItem for many items of one feed: one statement for all of them, and
// the caller's hash, instead of taking the statement from the cache and hashing again per item.
class TStoredItemLookup {
public:
    TStoredItemLookup(Connection& connection, int feedId) : feedId_(feedId) {
        try {
            query_.emplace(connection.StoredQuery("procFeedItemTitlePermalinkExistHash"));
        } catch (const std::exception&) {
            // Every item then counts as known, as FindStoredItem has it.
        }
    }

    // For a document of many items: the feed's hashes read in one pass instead of one look-up
    // per item, unless the feed keeps many more items than the document lists.
    void ReadAllIfFew(Connection& connection, std::size_t documentItems) {
        if (documentItems < kReadAllFrom)
            return;
        const std::size_t most = documentItems * kReadAllRatio;
        try {
            Statement q = connection.Cached(
                "SELECT PermalinkTitleHash FROM FeedItem WHERE (FeedId = :FeedId OR "
                "OriginalFeedId = :FeedId) AND PermalinkTitleHash IS NOT NULL LIMIT :Limit");
            q.Bind("FeedId", feedId_).Bind("Limit", static_cast<std::int64_t>(most) + 1);
            std::unordered_set<std::string> hashes;
            hashes.reserve(documentItems);
            while (q.Step())
                hashes.insert(q.Text(0));
            if (hashes.size() <= most)
                hashes_ = std::move(hashes);
        } catch (const std::exception&) {
            // The look-up per item stays.
        }
    }

    bool IsStored(const std::string& permalinkTitleHash) {
        if (hashes_)
            return hashes_->count(permalinkTitleHash) > 0;
        if (!query_)
            return true;
        try {
            query_->Reset();
            query_->Bind("prmPermalinkTitleHash", permalinkTitleHash).Bind("prmFeedId", feedId_);
            const bool found = query_->Step();
            query_->Reset(); // holds no read transaction open between items
            return found;
        } catch (const std::exception&) {
            return true;
        }
    }

private:
    static constexpr std::size_t kReadAllFrom = 200;
    static constexpr std::size_t kReadAllRatio = 2;

    std::optional<Statement> query_;
    std::optional<std::unordered_set<std::string>> hashes_;
    int feedId_;
};

// The new items of one feed waiting to be stored. Refreshes that wait for the insert lock leave
// theirs here, and whoever gets the lock stores all that are waiting in one transaction (a group
// commit): one commit and one full-text segment for many feeds instead of one each.
struct TPendingItems {
    TBRFeed* feed = nullptr;
    const std::vector<TBRFeedItem*>* items = nullptr;
    // Each item's hashes, worked out by the refresh that brought it before it queued: whoever
    // holds the lock only stores.
    std::vector<std::string> permalinkTitleHashes;
    std::vector<std::string> titleDescriptionHashes;
    // And the text of each item's description as the search index takes it; none when the
    // indexing is left for later, which works it out then.
    std::vector<std::string> searchDescriptions;
    // Stored by a refresh, which leaves the indexing for later.
    bool deferIndex = false;
    // What the rules decided for each item; none when no rule judged them.
    const TArrivalVerdicts* verdicts = nullptr;
    int stored = 0;
    std::exception_ptr error;
    bool done = false;
};

struct TPendingQueue {
    std::mutex mutex;
    std::vector<TPendingItems*> waiting;
};

TPendingQueue& Pending() {
    static auto* queue = new TPendingQueue;
    return *queue;
}

// Items stored together at most (besides the caller's own): larger groups gain little and keep
// more pages and bound texts in memory until their commit.
constexpr std::size_t kGroupItemLimit = 150;

// The caller's batch and those waiting longest, up to the limit; the others stay queued.
std::vector<TPendingItems*> TakeGroup(std::vector<TPendingItems*>& waiting, TPendingItems* mine) {
    std::vector<TPendingItems*> group{mine};
    std::vector<TPendingItems*> rest;
    std::size_t items = mine->items->size();
    for (TPendingItems* batch : waiting) {
        if (batch == mine)
            continue;
        if (items + batch->items->size() <= kGroupItemLimit) {
            group.push_back(batch);
            items += batch->items->size();
        } else {
            rest.push_back(batch);
        }
    }
    waiting.swap(rest);
    return group;
}

// Stores the batches in the caller's transaction; returns how many rows each got.
std::vector<int> InsertBatches(const std::vector<TPendingItems*>& batches, Connection& connection) {
    const double now = DatabaseNow();
    std::vector<TBRFeedItem*> fresh;
    std::vector<std::string> permalinkTitleHashes;
    std::vector<std::string> titleDescriptionHashes;
    std::vector<std::pair<std::string_view, std::string_view>> searchDescriptions;
    std::vector<int> counts;
    std::vector<TBRFeedItem*> toDeletedItems;
    // Feed id and hash of every item taken so far: two refreshes of one feed in the group, or a
    // document that lists an item twice, store it once.
    std::set<std::pair<int, std::string>> taken;
    for (TPendingItems* batch : batches) {
        int count = 0;
        TStoredItemLookup stored(connection, batch->feed->id);
        for (std::size_t i = 0; i < batch->items->size(); ++i) {
            TBRFeedItem* item = (*batch->items)[i];
            // Looked up again inside the transaction: a refresh of the same feed may have stored
            // it meanwhile.
            const std::string& hash = batch->permalinkTitleHashes[i];
            if (stored.IsStored(hash) || !taken.emplace(batch->feed->id, hash).second)
                continue;
            item->feed = batch->feed;
            item->firstSeen = now;
            fresh.push_back(item);
            permalinkTitleHashes.push_back(hash);
            titleDescriptionHashes.push_back(batch->titleDescriptionHashes[i]);
            if (!batch->searchDescriptions.empty())
                searchDescriptions.emplace_back(item->description, batch->searchDescriptions[i]);
            if (batch->verdicts && i < batch->verdicts->moveToDeletedItems.size() &&
                batch->verdicts->moveToDeletedItems[i])
                toDeletedItems.push_back(item);
            ++count;
        }
        counts.push_back(count);
    }
    try {
        TScopedPreparedSearchTexts prepared(searchDescriptions);
        InsertFeedItems(fresh, std::move(permalinkTitleHashes), std::move(titleDescriptionHashes),
                        connection);
        // Moved in the same transaction: the feed's counts never include them, not even for a
        // moment, and the move records their origin as the user's delete does.
        std::vector<int> deletedIds;
        for (TBRFeedItem* item : toDeletedItems)
            if (item->id >= 0)
                deletedIds.push_back(item->id);
        DeleteItems(deletedIds, false, connection);
    } catch (...) {
        for (TBRFeedItem* item : fresh)
            item->id = -1; // rolled back with the caller's transaction
        throw;
    }
    return counts;
}

void StoreBatches(const std::vector<TPendingItems*>& batches, Connection& connection) {
    // One insert takes the whole group: its indexing waits only when every batch's may.
    const bool deferIndex =
        std::all_of(batches.begin(), batches.end(),
                    [](const TPendingItems* batch) { return batch->deferIndex; });
    TScopedDeferredSearchIndex deferred(deferIndex);
    try {
        Transaction transaction(connection);
        std::vector<int> counts = InsertBatches(batches, connection);
        transaction.Commit();
        for (std::size_t i = 0; i < batches.size(); ++i)
            batches[i]->stored = counts[i];
        return;
    } catch (...) {
        if (batches.size() == 1) {
            batches[0]->error = std::current_exception();
            return;
        }
    }
    // One feed's failure is that feed's alone: the others are stored one by one.
    for (TPendingItems* batch : batches) {
        try {
            Transaction transaction(connection);
            batch->stored = InsertBatches({batch}, connection).front();
            transaction.Commit();
        } catch (...) {
            batch->error = std::current_exception();
        }
    }
}

} // namespace

int StoreNewItems(TBRFeed& feed, const std::vector<TBRFeedItem*>& items, Connection& connection) {
    return StoreNewItems(feed, items, nullptr, connection);
}

int StoreNewItems(TBRFeed& feed, const std::vector<TBRFeedItem*>& items,
                  const TArrivalVerdicts* verdicts, Connection& connection) {
    if (items.empty())
        return 0;
    // The insert statement keeps a journal of the pages it changes, so that it can be undone on
    // its own; kept in memory, not written out to a temporary file page by page.
    connection.Cached("PRAGMA temp_store = MEMORY").Execute();
    TPendingItems mine;
    mine.feed = &feed;
    mine.items = &items;
    mine.deferIndex = tlsRefreshing;
    mine.verdicts = verdicts;
    // The work of each item that needs no store is done here, where refreshes run side by side,
    // not under the insert lock, which they take one at a time.
    mine.permalinkTitleHashes.reserve(items.size());
    mine.titleDescriptionHashes.reserve(items.size());
    if (!mine.deferIndex)
        mine.searchDescriptions.reserve(items.size());
    for (TBRFeedItem* item : items) {
        mine.permalinkTitleHashes.push_back(item->GetPermalinkTitleHash());
        mine.titleDescriptionHashes.push_back(item->GetTitleDescriptionHash());
        if (!mine.deferIndex)
            mine.searchDescriptions.push_back(SearchText(item->description));
        SetPublishedDateFromRaw(*item);
    }
    // A caller inside a transaction of its own stores only its own items: the others' must not
    // depend on whether that transaction commits.
    const bool joinGroup = !connection.InTransaction();
    auto& pending = Pending();
    if (joinGroup) {
        std::lock_guard queueLock(pending.mutex);
        pending.waiting.push_back(&mine);
    }
    {
        std::lock_guard lock(ItemInsertLock());
        std::vector<TPendingItems*> group;
        if (joinGroup) {
            std::lock_guard queueLock(pending.mutex);
            if (!mine.done)
                group = TakeGroup(pending.waiting, &mine);
        } else {
            group.push_back(&mine);
        }
        if (!group.empty()) {
            StoreBatches(group, connection);
            std::lock_guard queueLock(pending.mutex);
            for (TPendingItems* batch : group)
                batch->done = true;
        }
    }
    if (mine.error)
        std::rethrow_exception(mine.error);
    return mine.stored;
}

bool StoreItemIfNew(TBRFeed& feed, TBRFeedItem& item, Connection& connection) {
    if (FindStoredItem(item, "FeedItem", feed.id, connection) != -1)
        return false;
    return StoreNewItems(feed, {&item}, connection) == 1;
}

namespace {

// Writes what the refresh said into the feed's health record; a permanent move completed by
// this refresh changes the feed's address (saved with its row).
void RecordRefreshHealth(TBRFeed& feed, const TBRRefreshOutcome& outcome,
                         const TFeedFetchReply& reply, bool servedFeed) {
    try {
        Connection& connection = SharedConnection();
        std::lock_guard lock(ItemInsertLock());
        if (!HasFeedHealthTable(connection))
            return;
        TBRFeedHealth health = LoadFeedHealth(feed.id, connection);
        if (health.newestItem == 0) {
            // A feed refreshed for the first time since health was kept: its items tell.
            Statement newest =
                connection.Cached("SELECT MAX(FirstSeen) FROM FeedItem WHERE FeedId = :Id");
            newest.Bind("Id", feed.id);
            if (newest.Step() && !newest.IsNull(0))
                health.newestItem = newest.Real(0);
        }
        TBRRefreshHealthInput input;
        input.now = DatabaseNow();
        input.failed = outcome.result == lurFailed;
        input.httpStatus = reply.httpStatus;
        input.error = outcome.errorMessage;
        input.newItems = outcome.newItems;
        input.permanentRedirect = reply.permanentRedirect;
        input.servedFeed = servedFeed;
        input.currentAddress = feed.uri;
        if (std::optional<std::string> moved = RecordRefresh(health, input)) {
            std::clog << "Feed " << feed.id << " moved permanently from " << feed.uri << " to "
                      << *moved << '\n';
            feed.uri = std::move(*moved);
        }
        SaveFeedHealth(health, connection);
    } catch (const std::exception& e) {
        // The record is for the user's information; the refresh itself stands.
        std::clog << "The health of feed " << feed.id << " could not be recorded: " << e.what()
                  << '\n';
    }
}

} // namespace

TBRRefreshOutcome RefreshFeed(TBRFeed& feed) {
    TBRRefreshOutcome outcome;
    feed.lastUpdateResult = lurNothingNew;
    TFeedFetchReply reply;
    bool servedFeed = false;
    try {
        const int pacing = RefreshPacingMilliseconds();
        TFeedFetchRequest request;
        request.address = feed.uri;
        request.eTag = feed.eTag;
        request.lastModified = feed.lastModified;
        request.userName = feed.userName;
        request.password = feed.password;
        request.requireAuthentication = feed.requiresAuthentication;
        request.lastChecked = feed.lastChecked;
        request.reply = &reply;
        std::unique_ptr<TBRFeed> parsed;
        try {
            parsed = FetchFeed(request);
        } catch (const ERefreshAborted&) {
            throw;
        } catch (...) {
            // A document that breaks the parser must not be fetched again at every cycle: the
            // failure moves the next update forward like any other.
            feed.ScheduleNextUpdate();
            feed.lastChecked = DatabaseNow();
            throw;
        }
        feed.ScheduleNextUpdate();
        feed.lastChecked = DatabaseNow();

        if (!parsed) {
            feed.lastUpdateResult = lurNothingReceived;
        } else if (!parsed->errorMessage.empty()) {
            feed.lastUpdateResult = lurFailed;
            feed.errorMessage = parsed->errorMessage;
        } else {
            servedFeed = true;
            feed.imageTitle = parsed->imageTitle;
            feed.imageUrl = parsed->imageUrl;
            feed.imageLink = parsed->imageLink;
            feed.imageWidth = parsed->imageWidth;
            feed.imageHeight = parsed->imageHeight;
            feed.imageDescription = parsed->imageDescription;
            feed.title = parsed->title;
            feed.description = parsed->description;
            feed.author = parsed->author;
            feed.homePage = parsed->homePage;
            // The address stays what it is after a redirect: a temporary one says nothing about
            // the feed, and a permanent one is taken only once it has lasted (RecordRefresh).
            feed.lastModified = parsed->lastModified;
            feed.eTag = parsed->eTag;
            feed.lastChecked = parsed->lastChecked;

            // The paced look through the document first (no write lock needed: most items are
            // known), then the new items in one transaction, which costs far less than one
            // per item and leaves either all of them or none after a crash.
            Connection& connection = SharedConnection();
            std::vector<TBRFeedItem*> unknown;
            {
                TStoredItemLookup stored(connection, feed.id);
                stored.ReadAllIfFew(connection, parsed->items.size());
                for (auto& item : parsed->items) {
                    PauseBetweenItems(pacing);
                    if (!stored.IsStored(item->GetPermalinkTitleHash()))
                        unknown.push_back(item.get());
                    PauseBetweenItems(pacing);
                }
            }
            // The user's rules judge the new items before they are stored, so that the counts
            // and the tree are right the moment they are committed.
            std::optional<TArrivalVerdicts> verdicts;
            if (!unknown.empty()) {
                NewItemJudge judge;
                {
                    auto& hooks = TheHooks();
                    std::lock_guard lock(hooks.mutex);
                    judge = hooks.judge;
                }
                if (judge)
                    verdicts = judge(feed, unknown);
            }
            {
                TScopedRefreshCheckpoint checkpoint(connection);
                // The search index takes them once the refresh is over, or before a search.
                const bool wasRefreshing = std::exchange(tlsRefreshing, true);
                try {
                    outcome.newItems =
                        StoreNewItems(feed, unknown, verdicts ? &*verdicts : nullptr, connection);
                } catch (...) {
                    tlsRefreshing = wasRefreshing;
                    throw;
                }
                tlsRefreshing = wasRefreshing;
            }
            if (verdicts)
                for (std::size_t i = 0; i < unknown.size() && i < verdicts->alert.size(); ++i)
                    if (verdicts->alert[i] && unknown[i]->id >= 0)
                        outcome.alertTitles.push_back(unknown[i]->title);
            if (outcome.newItems > 0)
                feed.lastUpdateResult = lurNewItems;
            if (!parsed->items.empty())
                feed.PurgeRemovedItems(*parsed);
        }
        // The message of a failed fetch is what the feed shows until the next refresh.
        if (feed.lastUpdateResult != lurFailed) {
            feed.errorMessage.clear();
            feed.RefreshComments(SharedConnection());
        }
    } catch (const ERefreshAborted&) {
        throw;
    } catch (const std::exception& e) {
        feed.lastUpdateResult = lurFailed;
        feed.errorMessage = e.what();
    }
    outcome.result = feed.lastUpdateResult;
    outcome.errorMessage = feed.errorMessage;
    if (feed.id >= 0)
        RecordRefreshHealth(feed, outcome, reply, servedFeed);
    return outcome;
}

bool SaveRefreshedFeed(const TBRFeed& feed, Connection& connection) {
    // Writers of the refresh take turns here rather than in the engine's busy wait, which
    // polls with sleeps and would keep the item inserts waiting long after the file is free.
    std::lock_guard lock(ItemInsertLock());
    Statement update = connection.Cached(
        "UPDATE Feed SET LastModified = :LastModified, Uri = :Uri, HomePage = :HomePage, "
        "Title = :Title, Description = :Description, ETag = :ETag, LastChecked = :LastChecked, "
        "NextUpdate = :NextUpdate, LastUpdateResult = :LastUpdateResult, "
        "ErrorMessage = :ErrorMessage, ImageTitle = :ImageTitle, ImageUrl = :ImageUrl, "
        "ImageLink = :ImageLink, ImageWidth = :ImageWidth, ImageHeight = :ImageHeight, "
        "ImageDescription = :ImageDescription WHERE Id = :Id");
    update.Bind("LastModified", feed.lastModified)
        .Bind("Uri", feed.uri)
        .Bind("HomePage", feed.homePage)
        .Bind("Title", feed.title)
        .Bind("Description", feed.description)
        .Bind("ETag", feed.eTag)
        .Bind("LastChecked", feed.lastChecked)
        .Bind("NextUpdate",
              feed.nextUpdate != 0 ? std::optional<double>(feed.nextUpdate) : std::nullopt)
        .Bind("LastUpdateResult", feed.lastUpdateResult)
        .Bind("ErrorMessage", feed.errorMessage)
        .Bind("ImageTitle", feed.imageTitle)
        .Bind("ImageUrl", feed.imageUrl)
        .Bind("ImageLink", feed.imageLink)
        .Bind("ImageWidth", feed.imageWidth)
        .Bind("ImageHeight", feed.imageHeight)
        .Bind("ImageDescription", feed.imageDescription)
        .Bind("Id", feed.id);
    return update.Execute() == 1;
}

// --- TBRFeed: the merge operations
// ----------------------------------------------------------------

bool TBRFeed::Refresh() {
    return RefreshFeed(*this).newItems > 0;
}

void TBRFeed::PurgeRemovedItems(const TBRFeed& parsed) {
    Connection& connection = SharedConnection();
    std::set<std::string> guids;
    std::set<std::pair<std::string, std::string>> hashes;
    std::vector<int> gone;
    {
        Statement q = connection.Cached(
            "SELECT Id, ItemGuid, PermalinkTitleHash, TitleDescriptionHash FROM FeedItem "
            "WHERE IsRemoved = 1 AND (OriginalFeedId = :FeedId OR FeedId = :FeedId)");
        q.Bind("FeedId", id);
        // Most feeds have no removed items: the document's hashes (one over every item's whole
        // description) are worked out only when there is a tombstone to compare them with.
        bool hashed = false;
        while (q.Step()) {
            if (!hashed) {
                for (const auto& item : parsed.items) {
                    guids.insert(item->itemGuid);
                    hashes.emplace(item->GetPermalinkTitleHash(), item->GetTitleDescriptionHash());
                }
                hashed = true;
            }
            // Two missing guids count as the same guid.
            const bool listed =
                guids.count(q.Text(1)) > 0 || hashes.count({q.Text(2), q.Text(3)}) > 0;
            if (!listed)
                gone.push_back(static_cast<int>(q.Int(0)));
        }
    }
    if (gone.empty())
        return;
    // Comments, enclosures and index entries go with the rows.
    std::lock_guard lock(ItemInsertLock());
    Transaction transaction(connection);
    connection.Execute("DELETE FROM FeedItem WHERE Id IN (" + JoinIntegers(gone) + ")");
    transaction.Commit();
}

bool TBRFeed::RefreshComments(Connection& connection) {
    const TBROptions& options = Options();
    const bool own = commentOptions == 2;
    if (!own && !(commentOptions == 0 && options.GetRefreshComments()))
        return false;
    const int days = own ? commentThresholdDays : options.GetCommentRefreshDays();
    const bool withFlagged =
        (commentOptions == 0 && options.GetFlaggedComments()) || alwaysCheckFlagged;

    std::vector<int> ids;
    {
        Statement q = connection.Cached(
            withFlagged ? "SELECT Id, CommentsRssUrl FROM FeedItem WHERE (NOT CommentsRssUrl = '') "
                          "AND (FirstSeen > :FirstSeen OR (NOT FlagStatus = 0)) AND "
                          "FeedId = :FeedId"
                        : "SELECT Id, CommentsRssUrl FROM FeedItem WHERE (NOT CommentsRssUrl = '') "
                          "AND (FirstSeen > :FirstSeen) AND (FeedId = :FeedId)");
        q.Bind("FirstSeen", DatabaseNow() - days).Bind("FeedId", id);
        while (q.Step())
            ids.push_back(static_cast<int>(q.Int(0)));
    }
    for (int itemId : ids) {
        TBRFeedItem item;
        item.id = itemId;
        item.feed = this;
        if (item.LoadById() && item.RefreshComments(connection))
            item.SaveCommentFeedState(connection);
    }
    return true;
}

} // namespace brontle
