#pragma once
// The window's synchronisation of a weblog account's posts with the server, and the three ways
// out of a post's conflict. Each post is stored in a transaction of its own once its step is
// done, so a run that stops half way leaves every post either as it was or fully updated.
#include "weblog/BRWeblogAccounts.h"

#include <optional>
#include <string>
#include <vector>

namespace brontle {

// Texts the user sees.
inline constexpr const char* kSynchroniseOffline =
    "You are currently working offline. Synchronisation requires you to work online.";
inline constexpr const char* kResolveConflictCaption = "Resolve Conflict";
inline constexpr const char* kPostNotLoaded = "Weblog Post could not be loaded.";
inline constexpr const char* kAccountNotLoaded = "Weblog Account could not be loaded";
inline constexpr const char* kDeletePostCaption = "Delete Post";
inline constexpr const char* kDeletePostQuestion = "Delete this post from the server?";

// The number of posts a synchronisation takes: 1 to 999, 25 unless the user picks another.
inline constexpr int kSynchroniseMin = 1;
inline constexpr int kSynchroniseMax = 999;
inline constexpr int kSynchroniseDefault = 25;

struct TSynchroniseResult {
    std::vector<TWeblogPostResult> posts; // the listed posts handled, in list order
    std::vector<int> newPostIds;          // the server's posts stored as new
    bool conflict = false;                // at least one post ended in conflict
    // A connection failure that stopped the run (kConnectProblem and the reason); the posts
    // handled before it keep their update, the others stay as they were.
    std::string error;
};

// Synchronises the first `count` of the listed post ids (the item list's order), then, when
// accountId is a weblog account, stores the server's last `count` posts that the account does
// not hold yet as "Not Sure". Ids that are no weblog post are passed over. Server faults are
// reported by the clients and leave the post as it was.
TSynchroniseResult
SynchronisePosts(const std::vector<int>& listedItemIds, int count, int accountId,
                 const std::optional<TXmlRpcTransportLimits>& limits = std::nullopt);

enum class TConflictAction {
    Publish, // send this copy, published, over the server's
    Post,    // send this copy as a draft over the server's
    Refresh, // take the server's copy over this one
};

struct TResolveResult {
    bool resolved = false;
    // Why not: kPostNotLoaded, kAccountNotLoaded, a fault or a connection failure. Empty when
    // resolved, or when the server said no without a message.
    std::string message;
};

// The two copies of a post in conflict, for the user to compare before choosing.
struct TConflictVersions {
    TPostDetail local;  // this computer's copy: title, body, categories, date
    TPostDetail server; // the server's copy as it is now; empty when it could not be fetched
    std::string error;  // why the server's copy is missing (a fault or a connection failure)
};
// Loads the local copy and asks the server for its own. Raises EWeblogError (kPostNotLoaded,
// kAccountNotLoaded) when the post or its account cannot be loaded.
TConflictVersions
LoadConflictVersions(int itemId,
                     const std::optional<TXmlRpcTransportLimits>& limits = std::nullopt);

// Resolves the post's conflict one way: on success the conflict flag is cleared, the server's
// last known title and body forgotten, and the post ends as published (6), draft (5) or
// "Not Sure" (7). On failure nothing is stored.
TResolveResult ResolveConflict(int itemId, TConflictAction action,
                               const std::optional<TXmlRpcTransportLimits>& limits = std::nullopt);

} // namespace brontle
