#pragma once
// What a synchronisation needs of a server, whatever protocol it speaks: the account's folders
// and feeds, the articles new since the last sync with their states, the lists of unread and
// starred articles, setting those states, and subscribing and unsubscribing. BRSyncRun keeps the
// queue, the conflict rule and the one-transaction write for every kind of server alike.
//
// Records use the Tiny Tiny RSS client's types (the first protocol); a server whose ids are texts
// gives them stable 64-bit numbers of its own.
#include "retrieval/BRHttpClient.h"
#include "sync/BRSyncAccounts.h"
#include "sync/BRTtrssClient.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace brontle {

// What a sync reads from the server, read completely before anything is stored.
struct TSyncServerState {
    std::vector<TTtrssCategory> categories;
    std::vector<TTtrssFeed> feeds;
    std::vector<TTtrssHeadline> newHeadlines;
    TTtrssIdList unread;
    TTtrssIdList starred;
    // Where the next pull starts (kept as the account's LastArticleId); 0: at the newest
    // article id pulled.
    std::int64_t resumeMark = 0;
};

using TSyncProgress = std::function<void(const std::string& step)>;

class TSyncServer {
public:
    virtual ~TSyncServer() = default;

    // Logs in, or fails with ESyncError saying why.
    virtual void Login() = 0;
    // The tree, the articles newer than `lastArticleId` (the newest pulled before; 0: none) up to
    // the pull limits of BRSyncRun.h, then the unread and starred lists. `known` holds the ids of
    // the articles stored here already, which need not come again.
    virtual TSyncServerState Read(std::int64_t lastArticleId,
                                  const std::unordered_set<std::int64_t>& known,
                                  const TSyncProgress& progress) = 0;
    // Sets the unread or starred state of the articles.
    virtual void SetArticles(const std::vector<std::int64_t>& ids, TTtrssField field,
                             bool value) = 0;
    // Subscribes to a feed in a category (0: none; its title for servers that name categories);
    // returns the server's feed id.
    virtual std::int64_t Subscribe(const std::string& url, std::int64_t categoryId,
                                   const std::string& categoryTitle) = 0;
    // False when the server had no such feed any more.
    virtual bool Unsubscribe(std::int64_t feedId) = 0;
    // Renames a feed, or moves it to a category (0: none; its title as for Subscribe). False when
    // the protocol has no such call (the server's title and place then win at the next sync).
    virtual bool RenameFeed(std::int64_t feedId, const std::string& title) = 0;
    virtual bool MoveFeed(std::int64_t feedId, std::int64_t categoryId,
                          const std::string& categoryTitle) = 0;
};

// A server of the account's kind at its address, with its credentials.
std::unique_ptr<TSyncServer> MakeSyncServer(TSyncKind kind, const std::string& serverUrl,
                                            const std::string& userName,
                                            const std::string& password,
                                            const THttpClientSettings& http);

std::unique_ptr<TSyncServer> MakeTtrssServer(const std::string& serverUrl,
                                             const std::string& userName,
                                             const std::string& password,
                                             const THttpClientSettings& http);
std::unique_ptr<TSyncServer> MakeGreaderServer(const std::string& serverUrl,
                                               const std::string& userName,
                                               const std::string& password,
                                               const THttpClientSettings& http);

} // namespace brontle
