/*
 * Runs a synchronisation of one account with its server and the single-feed operations that go
 * through it. SyncNode maps server category and feed ids to local nodes, SyncItem maps local items
 * to server article ids with the states the server last had, and SyncQueue holds changes made here
 * and not yet acknowledged. SyncWith sends that queue under QueueSendLock, reads the server's
 * state over the network outside any transaction, then holds ItemInsertLock and one transaction
 * while it stores the tree, the new items, the followed states and the newest article id. Every
 * public call that talks to a server runs inside Recorded, which keeps the outcome as the
 * account's status.
 */
#include "sync/BRSyncRun.h"

#include "common/BRStringUtils.h"
#include "platform/BRSecrets.h"
#include "retrieval/BRProxySettings.h"
#include "retrieval/PRInternetAccess.h"
#include "retrieval/RFC8601.h"
#include "store/BRFeedItems.h"
#include "store/BRTree.h"
#include "sync/BRSyncServer.h"
#include "sync/BRTtrssClient.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <set>
#include <unordered_set>

namespace brontle {

namespace {

// SyncNode.Kind.
constexpr int kCategoryNode = 0;
constexpr int kFeedNode = 1;
// A day count of 1 January 1970, for the server's Unix seconds.
constexpr double kUnixEpochDays = 25569.0;

// Does nothing when no progress callback was given.
void Progress(const TSyncOptions& options, const std::string& step) {
    if (options.progress)
        options.progress(step);
}

// Builds the text of an SQL IN list; the ids are integers, so they go into the statement text
// rather than being bound. SendQueue calls it only with at least one id, since each page it sends
// holds at least one entry.
std::string IdList(const std::vector<std::int64_t>& ids) {
    return "(" + JoinIntegers(ids) + ")";
}

// Server id -> local node id of one kind, for nodes that still exist.
std::map<std::int64_t, int> LoadMapping(int accountId, int kind, Connection& c) {
    std::map<std::int64_t, int> mapping;
    // The join with Feed drops mappings whose local node was deleted, so StoreTree treats that
    // server category or feed as new and gives it a fresh node.
    Statement q = c.Prepare("SELECT s.ServerId, s.NodeId FROM SyncNode s JOIN Feed f ON f.Id = "
                            "s.NodeId WHERE s.AccountId = :Account AND s.Kind = :Kind");
    q.Bind("Account", accountId).Bind("Kind", kind);
    // Should two rows share a server id, the later one read wins.
    while (q.Step())
        mapping[q.Int(0)] = static_cast<int>(q.Int(1));
    return mapping;
}

void StoreMapping(int accountId, int kind, std::int64_t serverId, int nodeId, Connection& c) {
    // OR REPLACE overwrites a row that clashes on one of SyncNode's unique keys instead of
    // failing.
    c.Prepare("INSERT OR REPLACE INTO SyncNode (AccountId, Kind, ServerId, NodeId) VALUES "
              "(:Account, :Kind, :ServerId, :NodeId)")
        .Bind("Account", accountId)
        .Bind("Kind", kind)
        .Bind("ServerId", serverId)
        .Bind("NodeId", nodeId)
        .Execute();
}

int AddChild(int parentId, const std::string& address, TBRNodeType type, Connection& c) {
    TAddNodeOptions options;
    options.targetNodeId = parentId;
    // The address serves as the first title; StoreTree then sets the server's title with
    // SetServerTitle. The throw below rolls back the caller's transaction.
    auto node = AddNode(address.empty() ? "(untitled)" : address, type, "", "", "", options, c);
    if (!node)
        throw ESyncError("A folder or feed of the server could not be added to the tree.");
    return node->id;
}

// The server's title, unless the user renamed the node here.
void SetServerTitle(int nodeId, const std::string& title, Connection& c) {
    // IS NOT also compares NULLs, and a row whose title already matches is not written at all.
    c.Prepare("UPDATE Feed SET Title = :Title WHERE Id = :Id AND Title IS NOT :Title")
        .Bind("Title", title)
        .Bind("Id", nodeId)
        .Execute();
}

// A feed that left the server: it stops being synced and goes to "Deleted Items" with its items.
void DropSyncedFeed(int accountId, int nodeId, Connection& c) {
    // The SyncItem rows are found through the feed's items, so they must go before DeleteNodes
    // takes the feed and its items away.
    c.Prepare("DELETE FROM SyncItem WHERE AccountId = :Account AND ItemId IN (SELECT Id FROM "
              "FeedItem WHERE FeedId = :Node)")
        .Bind("Account", accountId)
        .Bind("Node", nodeId)
        .Execute();
    c.Prepare("DELETE FROM SyncNode WHERE AccountId = :Account AND Kind = 1 AND NodeId = :Node")
        .Bind("Account", accountId)
        .Bind("Node", nodeId)
        .Execute();
    DeleteNodes(
        {nodeId}, [](const std::string&) { return false; }, c);
}

using TServerState = TSyncServerState;

// Held while a queue is being sent, so that a sync and the background push never send the same
// changes side by side.
std::mutex& QueueSendLock() {
    // A function-local static, built once even with several threads; it is one lock for every
    // account and connection.
    static std::mutex lock;
    return lock;
}

// Sends the queued changes, grouped by field and value, and forgets each group once the server
// answered for it. Returns how many were sent. The caller holds QueueSendLock().
int SendQueue(TSyncServer& client, const TSyncAccount& account, const TSyncOptions& options,
              Connection& c) {
    // id is the SyncQueue row, article the server's article id.
    struct TEntry {
        std::int64_t id;
        std::int64_t article;
    };
    // The map sends the groups in (field, mode) order and keeps queue order inside each. For
    // example, rows (article 5, Unread, 1), (6, Starred, 1) and (7, Unread, 1) become two groups,
    // {5, 7} and {6}, and so two calls.
    std::map<std::pair<int, int>, std::vector<TEntry>> groups; // (field, mode) -> entries
    Statement q = c.Prepare(
        "SELECT Id, ArticleId, Field, Mode FROM SyncQueue WHERE AccountId = :Account ORDER BY Id");
    q.Bind("Account", account.id);
    while (q.Step())
        groups[{static_cast<int>(q.Int(2)), static_cast<int>(q.Int(3))}].push_back(
            {q.Int(0), q.Int(1)});
    int sent = 0;
    for (const auto& [key, entries] : groups) {
        const auto [field, mode] = key;
        // Each page is one server call with its own transaction, so a failure after some pages
        // leaves those forgotten and the rest queued for the next send.
        for (std::size_t first = 0; first < entries.size(); first += kTtrssPageSize) {
            std::vector<std::int64_t> queueIds, articleIds;
            for (std::size_t i = first; i < std::min(entries.size(), first + kTtrssPageSize); ++i) {
                queueIds.push_back(entries[i].id);
                articleIds.push_back(entries[i].article);
            }
            Progress(options, "Sending " + std::to_string(articleIds.size()) + " changes");
            // mode != 0 is the new value of the field. Should the call throw, this page's rows
            // stay in the queue.
            client.SetArticles(articleIds, static_cast<TTtrssField>(field), mode != 0);
            // Any field other than Unread is kept in ServerMarked.
            const char* column =
                field == static_cast<int>(TTtrssField::Unread) ? "ServerUnread" : "ServerMarked";
            Transaction transaction(c);
            // The queue rows go and the server state in SyncItem changes in one commit, so the
            // stored server state is just what the server acknowledged.
            c.Execute("DELETE FROM SyncQueue WHERE Id IN " + IdList(queueIds));
            c.Prepare(std::string("UPDATE SyncItem SET ") + column +
                      " = :Mode WHERE AccountId = :Account AND ArticleId IN " + IdList(articleIds))
                .Bind("Mode", mode)
                .Bind("Account", account.id)
                .Execute();
            transaction.Commit();
            // Counts articles, not calls.
            sent += static_cast<int>(articleIds.size());
        }
    }
    return sent;
}

// Categories become folders in the account's folder, feeds become feeds in them; returns the
// local feed id of each server feed.
std::map<std::int64_t, int> StoreTree(const TSyncAccount& account, const TServerState& server,
                                      Connection& c) {
    // Categories come first so that the feeds below find their parent folders.
    std::map<std::int64_t, int> categories = LoadMapping(account.id, kCategoryNode, c);
    for (const auto& category : server.categories) {
        auto found = categories.find(category.id);
        if (found != categories.end()) {
            SetServerTitle(found->second, category.title, c);
            continue;
        }
        int folder = AddChild(account.folderId, category.title, ntFolder, c);
        StoreMapping(account.id, kCategoryNode, category.id, folder, c);
        categories[category.id] = folder;
    }
    std::map<std::int64_t, int> feeds = LoadMapping(account.id, kFeedNode, c);
    std::set<std::int64_t> onServer;
    for (const auto& feed : server.feeds) {
        onServer.insert(feed.id);
        auto category = categories.find(feed.categoryId);
        // A feed whose category is not mapped goes directly into the account's folder.
        const int parent = category != categories.end() ? category->second : account.folderId;
        auto found = feeds.find(feed.id);
        if (found == feeds.end()) {
            int node = AddChild(parent, feed.url, ntFeed, c);
            StoreMapping(account.id, kFeedNode, feed.id, node, c);
            feeds[feed.id] = node;
            // The iterator is needed below for the new node too.
            found = feeds.find(feed.id);
        } else {
            // A feed whose local parent differs from the server's category is moved back there, so
            // a move made here lasts only if the server has it too.
            auto currentParent = ParentOf(found->second, c);
            if (!currentParent || currentParent->id != parent)
                MoveNodeOrThrow(found->second, parent, amLastChild, c);
        }
        // The server fetches synced feeds: the refresh never does (no double fetch).
        c.Prepare("UPDATE Feed SET Uri = :Uri, OverrideUpdateFrequency = :Never WHERE Id = :Id")
            .Bind("Uri", feed.url)
            .Bind("Never", kRefreshNever)
            .Bind("Id", found->second)
            .Execute();
        // An empty server title falls back to the feed's address.
        SetServerTitle(found->second, feed.title.empty() ? feed.url : feed.title, c);
    }
    // Loaded again so that feeds just added are counted; a mapped feed absent from this server
    // answer is dropped. Categories are never dropped here.
    for (const auto& [serverId, node] : LoadMapping(account.id, kFeedNode, c))
        if (!onServer.count(serverId))
            DropSyncedFeed(account.id, node, c);
    return feeds;
}

// The server ids of the account's articles stored here.
std::unordered_set<std::int64_t> KnownArticles(int accountId, Connection& c) {
    // Used both to tell Read which articles to skip and by StoreNewItems to skip those it still
    // gets.
    std::unordered_set<std::int64_t> known;
    Statement q = c.Prepare("SELECT ArticleId FROM SyncItem WHERE AccountId = :Account");
    q.Bind("Account", accountId);
    while (q.Step())
        known.insert(q.Int(0));
    return known;
}

// Makes items for the headlines of mapped feeds not yet stored here, inserts them, then records
// each one's server article id and states in SyncItem; returns how many were inserted.
int StoreNewItems(const TSyncAccount& account, const TServerState& server,
                  const std::map<std::int64_t, int>& feeds, Connection& c) {
    const std::unordered_set<std::int64_t> known = KnownArticles(account.id, c);
    std::vector<std::unique_ptr<TBRFeedItem>> items;
    // Index-aligned with items; the pointers point into server.newHeadlines, which outlives this
    // function.
    std::vector<const TTtrssHeadline*> sources;
    const double now = DatabaseNow();
    for (const auto& headline : server.newHeadlines) {
        auto feed = feeds.find(headline.feedId);
        if (feed == feeds.end() || known.count(headline.id))
            continue;
        auto item = std::make_unique<TBRFeedItem>();
        TBRFeedItem& fresh = *item;
        fresh.feedId = feed->second;
        fresh.title = headline.title;
        fresh.description = headline.content;
        fresh.permalink = headline.link;
        fresh.itemGuid = headline.link;
        fresh.author = headline.author;
        // updated is Unix seconds: 86400 gives 25569 + 1 = 25570 days, the second of January 1970
        // in UTC, then local time. Zero or less takes the time of this sync.
        fresh.publishedDate = headline.updated > 0
                                  ? UtcToLocalDateTime(kUnixEpochDays + headline.updated / 86400.0)
                                  : now;
        fresh.firstSeen = now;
        fresh.status = headline.unread ? fisUnread : fisRead;
        fresh.flagStatus = headline.marked ? kFlagFlagged : kFlagNone;
        items.push_back(std::move(item));
        sources.push_back(&headline);
    }
    std::vector<TBRFeedItem*> pointers;
    for (auto& item : items)
        pointers.push_back(item.get());
    // items[i]->id is read below, so the SyncItem rows need the ids InsertFeedItems leaves in the
    // items.
    InsertFeedItems(pointers, c);
    Statement insert = c.Prepare(
        "INSERT OR REPLACE INTO SyncItem (ItemId, AccountId, ArticleId, ServerUnread, "
        "ServerMarked, ServerPublished) VALUES (:Item, :Account, :Article, :Unread, :Marked, "
        ":Published)");
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Clears the previous row's run so the prepared statement can be bound again.
        insert.Reset();
        insert.Bind("Item", items[i]->id)
            .Bind("Account", account.id)
            .Bind("Article", sources[i]->id)
            .Bind("Unread", sources[i]->unread)
            .Bind("Marked", sources[i]->marked)
            .Bind("Published", sources[i]->published)
            .Execute();
    }
    return static_cast<int>(items.size());
}

// Local states follow the server's, except where a change made here still waits to be sent, and
// except for a list the server had too many ids in to read whole (an article left out of it
// would look read or not starred).
int FollowServerStates(const TSyncAccount& account, const TServerState& server, Connection& c) {
    // (article, field) pairs with a change queued here; these keep the local state.
    std::set<std::pair<std::int64_t, int>> pending;
    {
        Statement q = c.Prepare("SELECT ArticleId, Field FROM SyncQueue WHERE AccountId = :A");
        q.Bind("A", account.id);
        while (q.Step())
            pending.insert({q.Int(0), static_cast<int>(q.Int(1))});
    }
    struct TChange {
        int item;
        std::int64_t article;
        int field;
        bool value;
    };
    std::vector<TChange> changes;
    {
        Statement q = c.Prepare("SELECT ItemId, ArticleId, ServerUnread, ServerMarked FROM "
                                "SyncItem WHERE AccountId = :A");
        q.Bind("A", account.id);
        while (q.Step()) {
            const std::int64_t article = q.Int(1);
            // binary_search needs the server's id lists in ascending order.
            const bool unread =
                std::binary_search(server.unread.ids.begin(), server.unread.ids.end(), article);
            const bool starred =
                std::binary_search(server.starred.ids.begin(), server.starred.ids.end(), article);
            // An incomplete list changes nothing for its field, only a complete one does.
            if (server.unread.complete && unread != q.Bool(2))
                changes.push_back({static_cast<int>(q.Int(0)), article,
                                   static_cast<int>(TTtrssField::Unread), unread});
            if (server.starred.complete && starred != q.Bool(3))
                changes.push_back({static_cast<int>(q.Int(0)), article,
                                   static_cast<int>(TTtrssField::Starred), starred});
        }
    }
    int followed = 0;
    for (const auto& change : changes) {
        const bool isUnread = change.field == static_cast<int>(TTtrssField::Unread);
        // The server's value first, so the queue's triggers see the item agree with the server.
        c.Prepare(std::string("UPDATE SyncItem SET ") +
                  (isUnread ? "ServerUnread" : "ServerMarked") + " = :Value WHERE ItemId = :Item")
            .Bind("Value", change.value)
            .Bind("Item", change.item)
            .Execute();
        // The server's value is recorded but the local state is kept, so the queued change is sent
        // at the next push and wins.
        if (pending.count({change.article, change.field}))
            continue;
        if (isUnread)
            c.Prepare("UPDATE FeedItem SET FeedItemStatus = :Status WHERE Id = :Item AND "
                      "(FeedItemStatus IN (0, 1)) <> :Value")
                .Bind("Status",
                      change.value ? FeedItemStatusCode(fisUnread) : FeedItemStatusCode(fisRead))
                .Bind("Value", change.value)
                .Bind("Item", change.item)
                .Execute();
        else
            c.Prepare("UPDATE FeedItem SET FlagStatus = :Flag WHERE Id = :Item")
                .Bind("Flag", change.value ? kFlagFlagged : kFlagNone)
                .Bind("Item", change.item)
                .Execute();
        // Changes() tells about the FeedItem update just made.
        followed += c.Changes() > 0 ? 1 : 0;
    }
    return followed;
}

// The queue is sent first so changes made here reach the server before its state is read. The lock
// is released before the read, and the read takes place outside the transaction, so neither the
// queue nor the store is held during the network time.
TSyncCounts SyncWith(TSyncServer& client, const TSyncAccount& account, const TSyncOptions& options,
                     Connection& c) {
    TSyncCounts counts;
    {
        std::lock_guard sending(QueueSendLock());
        counts.statesSent = SendQueue(client, account, options, c);
    }
    TServerState server =
        client.Read(account.lastArticleId, KnownArticles(account.id, c),
                    [&options](const std::string& step) { Progress(options, step); });
    Progress(options, "Storing " + std::to_string(server.newHeadlines.size()) + " headlines");
    // Held with the transaction until the function returns.
    std::lock_guard lock(ItemInsertLock());
    Transaction transaction(c);
    auto feeds = StoreTree(account, server, c);
    counts.feeds = static_cast<int>(server.feeds.size());
    counts.newItems = StoreNewItems(account, server, feeds, c);
    counts.statesReceived = FollowServerStates(account, server, c);
    // Never goes back. With a last id of 100 and no resume mark, headlines 120 and 150 give 150; a
    // resume mark of 130 gives 130 whatever the headlines.
    std::int64_t newest = std::max(account.lastArticleId, server.resumeMark);
    if (server.resumeMark == 0)
        for (const auto& headline : server.newHeadlines)
            newest = std::max(newest, headline.id);
    c.Prepare("UPDATE SyncAccount SET LastArticleId = :Newest WHERE Id = :Id")
        .Bind("Newest", newest)
        .Bind("Id", account.id)
        .Execute();
    // A throw before this commit leaves nothing of the pull in the store.
    transaction.Commit();
    return counts;
}

// A password that could not be read fails here, before any network call.
std::unique_ptr<TSyncServer> ClientFor(const TSyncAccount& account, const TSyncOptions& options) {
    if (account.passwordUnreadable)
        throw ESyncError(std::string(kPasswordMustBeEnteredAgain));
    return MakeSyncServer(account.kind, account.serverUrl, account.userName, account.password,
                          options.http);
}

// shouldAbort may be empty: then no run counts as stopped.
bool Aborted(const TSyncOptions& options) {
    return options.http.shouldAbort && options.http.shouldAbort();
}

enum class TRunKind { Complete, PushOnly };

// Runs the work, keeping its outcome for the status. A run the user stopped is no failure of the
// account: the status keeps what it said before. Sending the queue alone clears an error but
// leaves the time of the last sync that of the last complete one.
template <class Work>
auto Recorded(const TSyncAccount& account, const TSyncOptions& options, Connection& c, Work work,
              TRunKind kind = TRunKind::Complete) -> decltype(work()) {
    // The result type is the work's own. On success a complete run records the time and clears the
    // error; a push-only run only clears the error.
    try {
        auto result = work();
        if (kind == TRunKind::Complete)
            RecordSyncOutcome(account.id, "", c);
        else
            c.Prepare("UPDATE SyncAccount SET LastError = NULL WHERE Id = :Id")
                .Bind("Id", account.id)
                .Execute();
        return result;
    } catch (const ESyncError& error) {
        if (!Aborted(options))
            RecordSyncOutcome(account.id, error.what(), c);
        // The original exception is thrown on, whether recorded or not.
        throw;
    } catch (const EHttpError& error) {
        if (!Aborted(options))
            RecordSyncOutcome(account.id, error.what(), c);
        // Callers see ESyncError only, with the HTTP error's text.
        throw ESyncError(error.what());
    }
}

} // namespace

THttpClientSettings DefaultSyncHttpSettings() {
    return FeedClientSettings(CurrentHttpOptions());
}

void VerifySyncLogin(const std::string& serverUrl, const std::string& userName,
                     const std::string& password, const THttpClientSettings& http) {
    // The kind is Tiny Tiny RSS when none is given.
    VerifySyncLogin(TSyncKind::TinyTinyRss, serverUrl, userName, password, http);
}

void VerifySyncLogin(TSyncKind kind, const std::string& serverUrl, const std::string& userName,
                     const std::string& password, const THttpClientSettings& http) {
    // The client exists only for the login and is dropped after it; a failed login throws.
    MakeSyncServer(kind, serverUrl, userName, password, http)->Login();
}

TSyncCounts RunSync(const TSyncAccount& account, const TSyncOptions& options, Connection& c) {
    // The client is made inside the work so that a password that cannot be read is recorded as the
    // account's error too.
    return Recorded(account, options, c, [&] {
        auto client = ClientFor(account, options);
        return SyncWith(*client, account, options, c);
    });
}

int SubscribeSyncFeed(const TSyncAccount& account, const std::string& url, int folderId,
                      const TSyncOptions& options, Connection& c) {
    // Zero and an empty title stand for the account's own folder.
    std::int64_t serverCategory = 0;
    std::string categoryTitle;
    if (folderId != account.folderId) {
        bool found = false;
        // Should several categories map to the folder, the last one read is taken.
        for (const auto& [serverId, node] : LoadMapping(account.id, kCategoryNode, c))
            if (node == folderId) {
                serverCategory = serverId;
                found = true;
            }
        if (!found)
            throw ESyncError("That folder is not one of the account's categories.");
        // The server's own name of it: a name given here is the user's alone.
        Statement q = c.Prepare("SELECT Title FROM Feed WHERE Id = :Id");
        q.Bind("Id", folderId);
        // Without a row the title stays empty.
        if (q.Step())
            categoryTitle = q.Text(0);
    }
    return Recorded(account, options, c, [&] {
        auto client = ClientFor(account, options);
        // After subscribing, a full sync brings the new feed into the tree; the server's feed id
        // is then looked up to return the local node id. Success records the time of a complete
        // sync.
        const std::int64_t serverFeed = client->Subscribe(url, serverCategory, categoryTitle);
        SyncWith(*client, account, options, c);
        auto feeds = LoadMapping(account.id, kFeedNode, c);
        auto found = feeds.find(serverFeed);
        if (found == feeds.end())
            throw ESyncError("The server subscribed to the feed but does not list it.");
        return found->second;
    });
}

// True for a feed of any account.
bool IsSyncedFeed(int nodeId, Connection& c) {
    Statement q = c.Prepare("SELECT EXISTS (SELECT 1 FROM SyncNode WHERE Kind = :Kind AND "
                            "NodeId = :Node)");
    q.Bind("Kind", kFeedNode).Bind("Node", nodeId);
    return q.Step() && q.Int(0) != 0;
}

void UnsubscribeSyncFeed(int feedId, const TSyncOptions& options, Connection& c) {
    // The feed's server id is found before Recorded, so a feed that is not synced throws without
    // touching any account's status.
    auto account = SyncAccountOfNode(feedId, c);
    std::optional<std::int64_t> serverFeed;
    if (account)
        for (const auto& [serverId, node] : LoadMapping(account->id, kFeedNode, c))
            if (node == feedId)
                serverFeed = serverId;
    if (!serverFeed)
        throw ESyncError("That feed is not synchronised with a server.");
    Recorded(*account, options, c, [&] {
        auto client = ClientFor(*account, options);
        client->Unsubscribe(*serverFeed); // already gone there: the same outcome
        // The local feed is dropped only after the server call returned.
        Transaction transaction(c);
        DropSyncedFeed(account->id, feedId, c);
        transaction.Commit();
        // The 0 only gives Recorded a result type.
        return 0;
    });
}

namespace {

struct TSyncedFeed {
    TSyncAccount account;
    std::int64_t serverId = 0;
};

// Throws when no account maps the feed.
TSyncedFeed SyncedFeedOf(int feedId, Connection& c) {
    auto account = SyncAccountOfNode(feedId, c);
    if (account)
        for (const auto& [serverId, node] : LoadMapping(account->id, kFeedNode, c))
            if (node == feedId)
                return {*account, serverId};
    throw ESyncError("That feed is not synchronised with a server.");
}

} // namespace

// A success clears the account's error but keeps the time of its last complete sync; the result is
// the server's answer.
bool RenameSyncFeed(int feedId, const std::string& title, const TSyncOptions& options,
                    Connection& c) {
    TSyncedFeed feed = SyncedFeedOf(feedId, c);
    return Recorded(
        feed.account, options, c,
        [&] { return ClientFor(feed.account, options)->RenameFeed(feed.serverId, title); },
        TRunKind::PushOnly);
}

// The parent is where the feed now is here; the account's own folder means category 0.
bool MoveSyncFeed(int feedId, const TSyncOptions& options, Connection& c) {
    TSyncedFeed feed = SyncedFeedOf(feedId, c);
    auto parent = ParentOf(feedId, c);
    std::int64_t category = 0;
    std::string categoryTitle;
    if (!parent || parent->id != feed.account.folderId) {
        bool found = false;
        for (const auto& [serverId, node] : LoadMapping(feed.account.id, kCategoryNode, c))
            if (parent && node == parent->id) {
                category = serverId;
                found = true;
            }
        if (!found)
            throw ESyncError("That folder is not one of the account's categories.");
        Statement q = c.Prepare("SELECT Title FROM Feed WHERE Id = :Id");
        q.Bind("Id", parent->id);
        if (q.Step())
            categoryTitle = q.Text(0);
    }
    return Recorded(
        feed.account, options, c,
        [&] {
            return ClientFor(feed.account, options)
                ->MoveFeed(feed.serverId, category, categoryTitle);
        },
        TRunKind::PushOnly);
}

int PushSyncQueue(const TSyncAccount& account, const TSyncOptions& options, Connection& c) {
    // Does not wait: a sync holding the lock sends these changes anyway.
    std::unique_lock sending(QueueSendLock(), std::try_to_lock);
    if (!sending.owns_lock())
        return 0; // a sync is sending the queue right now
    return Recorded(
        account, options, c,
        [&] {
            auto client = ClientFor(account, options);
            return SendQueue(*client, account, options, c);
        },
        TRunKind::PushOnly);
}

// Looks at the queue of every account at once.
bool AnySyncChangesQueued(Connection& c) {
    Statement q = c.Prepare("SELECT EXISTS (SELECT 1 FROM SyncQueue)");
    return q.Step() && q.Int(0) != 0;
}

TSyncPushResult PushAllSyncQueues(const TSyncOptions& options, Connection& c) {
    TSyncPushResult result;
    // Accounts with nothing queued are skipped without a server call. Only ESyncError is caught,
    // so store errors end the loop and reach the caller.
    for (const TSyncAccount& account : LoadSyncAccounts(c)) {
        if (account.queued == 0)
            continue;
        try {
            result.sent += PushSyncQueue(account, options, c);
        } catch (const ESyncError&) {
            ++result.failed; // kept as the account's last error
        }
    }
    return result;
}

} // namespace brontle
