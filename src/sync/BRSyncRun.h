#pragma once
// One synchronisation of an account with its server (Tiny Tiny RSS, or the Google Reader API). The
// local store is the working copy: state changes made here wait in a queue (see the sync tables of
// the schema) until the server acknowledged them. A sync first sends that queue, then reads the
// server's categories, feeds, the headlines newer than the last one pulled and the ids of its
// unread and starred articles, and only then writes them into the store in one transaction: a
// failure anywhere leaves the store as it was, and the next sync starts over.
//
// Conflicts: a change made here and not yet acknowledged is sent first, so it wins; for every
// other item the server's state wins.
#include "retrieval/BRHttpClient.h"
#include "store/BRDatabase.h"
#include "sync/BRSyncAccounts.h"

#include <cstddef>
#include <functional>
#include <string>

namespace brontle {

// What one sync pulls at most: new headlines, and the bytes of their texts. A first sync of a
// large account takes the newest articles up to these limits and leaves the older ones on the
// server; without them a server that answers full pages of new headlines for ever would keep the
// sync paging, and its memory growing, for ever.
inline constexpr std::size_t kSyncMaxPulledHeadlines = 20000;
inline constexpr std::size_t kSyncMaxPulledBytes = 128u * 1024u * 1024u;

struct TSyncCounts {
    int feeds = 0;          // feeds the server holds for the account
    int newItems = 0;       // items pulled for the first time
    int statesSent = 0;     // queued state changes the server acknowledged
    int statesReceived = 0; // local states changed to follow the server
};

struct TSyncOptions {
    // The HTTP client's settings; by default those of feed fetches (proxy, limits) from the
    // settings object.
    THttpClientSettings http;
    // Told what the sync is doing, for a progress display.
    std::function<void(const std::string& step)> progress;
};

// The HTTP settings of feed fetches from the settings object.
THttpClientSettings DefaultSyncHttpSettings();

// Checks that the server accepts these credentials (a login). Throws ESyncError.
void VerifySyncLogin(const std::string& serverUrl, const std::string& userName,
                     const std::string& password, const THttpClientSettings& http);
// The same for a server of the given kind.
void VerifySyncLogin(TSyncKind kind, const std::string& serverUrl, const std::string& userName,
                     const std::string& password, const THttpClientSettings& http);

// Sends the queue and pulls. Throws ESyncError (the outcome is kept for the status either way).
TSyncCounts RunSync(const TSyncAccount& account, const TSyncOptions& options,
                    Connection& connection = SharedConnection());

// Sends the account's queued state changes and nothing else (no pull). Returns how many the
// server acknowledged; 0 without sending when a sync is sending the queue at this moment. Throws
// ESyncError, kept as the account's last error; a success clears that error.
int PushSyncQueue(const TSyncAccount& account, const TSyncOptions& options,
                  Connection& connection = SharedConnection());

struct TSyncPushResult {
    int sent = 0;   // changes the servers acknowledged
    int failed = 0; // accounts whose queue could not be sent (each keeps its error)
};

// Whether any account has state changes waiting to be sent (a cheap check for a poll).
bool AnySyncChangesQueued(Connection& connection = SharedConnection());

// PushSyncQueue for every account with queued changes; a failure of one account is recorded for
// it and the others are still sent. Throws only for errors of the store.
TSyncPushResult PushAllSyncQueues(const TSyncOptions& options,
                                  Connection& connection = SharedConnection());

// Subscribes the server to a feed, in the category a folder of the account stands for (the
// account's own folder: none), then syncs; returns the local feed's id.
int SubscribeSyncFeed(const TSyncAccount& account, const std::string& url, int folderId,
                      const TSyncOptions& options, Connection& connection = SharedConnection());

// Whether the node is a feed the server gave an account (not one added here by hand).
bool IsSyncedFeed(int nodeId, Connection& connection = SharedConnection());

// Unsubscribes the server from a synced feed and moves the local feed to "Deleted Items".
void UnsubscribeSyncFeed(int feedId, const TSyncOptions& options,
                         Connection& connection = SharedConnection());

// Tells the server the title a synced feed was given here, or the folder of the account (its
// own, or a category's) it was moved to here. False when the server's protocol has no such call:
// then the server's title and place come back at the next sync. Throws ESyncError for a feed
// that is not synced, or a place outside its account's categories.
bool RenameSyncFeed(int feedId, const std::string& title, const TSyncOptions& options,
                    Connection& connection = SharedConnection());
bool MoveSyncFeed(int feedId, const TSyncOptions& options,
                  Connection& connection = SharedConnection());

} // namespace brontle
