/*
 * Synchronises stored weblog posts with their servers and settles conflicts, reaching each server
 * through a proxy built by MakeAccountProxy. SynchronisePosts runs each listed post's step, saves
 * the post, then may fetch the account's recent server posts. LoadConflictVersions and
 * ResolveConflict each load one post and its account before asking for or overwriting the server's
 * copy. Each path clears the proxy's failure flag before a server call and turns EHttpError and
 * EXmlRpcError into a message instead of letting them escape.
 */
#include "weblog/BRWeblogSync.h"

#include "retrieval/BRHttpClient.h"
#include "weblog/BRWeblogProxyFactory.h"

#include <algorithm>
#include <map>
#include <memory>

namespace brontle {

namespace {

// An account with its proxy, made once per run.
struct TAccountProxy {
    std::unique_ptr<TBRWeblogAccount> account;
    std::unique_ptr<TBRWeblogApiProxy> proxy;
};

// When the account cannot be loaded both pointers stay empty, so callers test account before
// touching proxy; limits are applied only when given.
TAccountProxy MakeAccountProxy(int accountId, const std::optional<TXmlRpcTransportLimits>& limits) {
    TAccountProxy made;
    made.account = LoadWeblogAccount(accountId);
    if (!made.account)
        return made;
    made.proxy = MakeWeblogProxy(*made.account);
    if (limits)
        made.proxy->SetLimits(*limits);
    return made;
}

// The text of a failure to reach the server or to read its answer.
std::string ConnectionFailure(const std::exception& error) {
    return std::string(kConnectProblem) + error.what();
}

TWeblogPostResult ResultOf(const TBRWeblogPost& post) {
    return {post.id, post.serverPostId, FeedItemStatusCode(post.status), post.isConflict};
}

// Marks a conflict settled: the flag is dropped, the given status set and the remembered original
// title and body cleared.
void Resolved(TBRWeblogPost& post, TBRFeedItemStatus status) {
    post.isConflict = false;
    post.status = status;
    post.originalTitle.clear();
    post.originalDescription.clear();
}

} // namespace

TSynchroniseResult SynchronisePosts(const std::vector<int>& listedItemIds, int count, int accountId,
                                    const std::optional<TXmlRpcTransportLimits>& limits) {
    TSynchroniseResult result;
    // A negative count acts as 0: no listed post is handled and the server is asked for 0 recent
    // posts.
    count = std::max(0, count);
    // One entry per account id for the whole run, kept even when the account failed to load, so
    // that account is tried once and its later posts are passed over.
    std::map<int, TAccountProxy> proxies;
    try {
        // Example: 40 listed ids and a count of 25 handle the first 25 ids; 10 ids and a count of
        // 25 handle all 10.
        const std::size_t first = std::min(listedItemIds.size(), static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < first; ++i) {
            auto post = LoadWeblogPost(listedItemIds[i]);
            if (!post || !IsWeblogPost(post->status))
                continue;
            auto found = proxies.find(post->feedId);
            if (found == proxies.end())
                found = proxies.emplace(post->feedId, MakeAccountProxy(post->feedId, limits)).first;
            TAccountProxy& target = found->second;
            if (!target.account)
                continue;
            // Cleared per post so a failure left by the account's previous post does not count
            // against this one.
            target.proxy->SetFailed(false);
            // A failure inside the step throws before the save: the post stays as it was.
            Synchronise(*post, *target.proxy, target.account->imageUploadType);
            post->Save();
            result.conflict = result.conflict || post->isConflict;
            result.posts.push_back(ResultOf(*post));
        }
        if (accountId < 0)
            return result;
        // Built apart from the per-post map, so this account is loaded afresh even when a listed
        // post belonged to it.
        TAccountProxy own = MakeAccountProxy(accountId, limits);
        if (!own.account || own.proxy->FetchingClient() == nullptr)
            return result;
        own.proxy->SetFailed(false);
        TPostDetails server = own.proxy->GetRecentPosts(count);
        // A fault was shown by the client; the posts listed so far stay synchronised.
        if (!own.proxy->Failed())
            result.newPostIds = StoreNewServerPosts(accountId, server);
    } catch (const EHttpError& error) {
        // Either exception ends the run where it happened: posts saved before it stay in posts,
        // the current one was not saved and later ones are not touched.
        result.error = ConnectionFailure(error);
    } catch (const EXmlRpcError& error) {
        result.error = ConnectionFailure(error);
    }
    return result;
}

TConflictVersions LoadConflictVersions(int itemId,
                                       const std::optional<TXmlRpcTransportLimits>& limits) {
    auto post = LoadWeblogPost(itemId);
    if (!post)
        throw EWeblogError(kPostNotLoaded);
    TConflictVersions versions;
    versions.local.PostId = post->serverPostId;
    versions.local.Title = post->title;
    versions.local.Description = post->description;
    versions.local.Categories = post->categories;
    versions.local.CategoryIds = post->categoryIds;
    versions.local.DateCreated = post->publishedDate;
    TAccountProxy target = MakeAccountProxy(post->feedId, limits);
    if (!target.account)
        throw EWeblogError(kAccountNotLoaded);
    TBRWeblogApiProxy& proxy = *target.proxy;
    // Without a posting client or a server id there is nothing to ask for; the local copy is
    // returned with a fixed message.
    if (proxy.PostingClient() == nullptr || post->serverPostId.empty()) {
        versions.error = "The server's copy cannot be asked for.";
        return versions;
    }
    try {
        std::string fault;
        // Keeps only the first fault message reported while the reporter lives, which is until the
        // try block ends.
        TScopedWeblogFaultReporter collect([&](const std::string& message) {
            if (fault.empty())
                fault = message;
        });
        proxy.SetFailed(false);
        TPostDetail server = proxy.GetPost(post->serverPostId);
        // The error prefers that first reported fault, then the proxy's last fault, then a fixed
        // text; a reply with an empty post id counts as no copy.
        if (proxy.Failed() || server.PostId.empty())
            versions.error = !fault.empty()               ? fault
                             : !proxy.LastFault().empty() ? proxy.LastFault()
                                                          : "The server did not send its copy.";
        else
            versions.server = std::move(server);
    } catch (const EHttpError& error) {
        versions.error = ConnectionFailure(error);
    } catch (const EXmlRpcError& error) {
        versions.error = ConnectionFailure(error);
    }
    return versions;
}

TResolveResult ResolveConflict(int itemId, TConflictAction action,
                               const std::optional<TXmlRpcTransportLimits>& limits) {
    auto post = LoadWeblogPost(itemId);
    if (!post)
        return {false, kPostNotLoaded};
    TAccountProxy target = MakeAccountProxy(post->feedId, limits);
    if (!target.account)
        return {false, kAccountNotLoaded};
    TBRWeblogApiProxy& proxy = *target.proxy;
    try {
        if (action == TConflictAction::Refresh) {
            if (proxy.PostingClient() == nullptr)
                return {false, {}};
            proxy.SetFailed(false);
            TPostDetail server = proxy.GetPost(post->serverPostId);
            if (proxy.Failed() || server.PostId.empty())
                return {false, proxy.LastFault()};
            Resolved(*post, fisNotSure);
            post->AssignDetail(server, false);
        } else {
            const bool publish = action == TConflictAction::Publish;
            TPostDetail detail = post->CurrentDetail();
            // Pictures a synchronised body names on this computer were chosen by nobody.
            if (auto local = LocalAddressesIn(detail.Description); !local.empty())
                return {false, PostKeptLocalMessage(post->title, local)};
            proxy.SetFailed(false);
            // A false return ends with the proxy's last fault and nothing saved; the post's status
            // and conflict flag stay as they were.
            if (!proxy.EditPost(detail, publish, target.account->imageUploadType))
                return {false, proxy.LastFault()};
            Resolved(*post, publish ? fisPublished : fisPosted);
            post->description = detail.Description; // pictures now on the web
        }
    } catch (const EHttpError& error) {
        return {false, ConnectionFailure(error)};
    } catch (const EXmlRpcError& error) {
        return {false, ConnectionFailure(error)};
    }
    // Reached only after the chosen action succeeded; a failed save is reported as kPostNotLoaded.
    if (!post->Save())
        return {false, kPostNotLoaded};
    return {true, {}};
}

} // namespace brontle
