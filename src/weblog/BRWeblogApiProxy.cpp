/*
 * Forwards weblog calls to up to three clients, one for categories, one for posting and one for
 * fetching, and keeps its own failed_ flag and lastFault_ copied from whichever client ran.
 * Posting calls first upload the body's local pictures through UploadImages and then send the
 * post. NewPost then reads the stored post back to learn its permalink, which ResolveAgainstBlog
 * makes absolute. A missing client makes a call return an empty value, false or "-1" without
 * contacting anything.
 */
#include "weblog/BRWeblogProxy.h"

#include "common/BRUri.h"

#include <cctype>

namespace brontle {

bool HasWebScheme(const std::string& address) {
    auto starts = [&](std::string_view prefix) {
        // A shorter address cannot match, and this also keeps the loop below inside the string.
        if (address.size() < prefix.size())
            return false;
        for (std::size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(address[i])) != prefix[i])
                return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

TBRWeblogApiProxy::TBRWeblogApiProxy(std::unique_ptr<IBRWeblogApi> categories,
                                     std::unique_ptr<IBRWeblogApi> posting,
                                     std::unique_ptr<IBRWeblogApi> fetching)
    : categories_(std::move(categories)), posting_(std::move(posting)),
      fetching_(std::move(fetching)) {}

void TBRWeblogApiProxy::SetLimits(const TXmlRpcTransportLimits& limits) {
    // Null clients are skipped, so the limits reach only the clients that exist.
    for (IBRWeblogApi* client : {categories_.get(), posting_.get(), fetching_.get()})
        if (client != nullptr)
            client->SetLimits(limits);
}

// Only sets, never clears, so a failure from an earlier call stays visible until the proxy's flag
// is reset.
void TBRWeblogApiProxy::TakeFault(const IBRWeblogApi& client) {
    if (client.Failed()) {
        failed_ = true;
        lastFault_ = client.LastFault();
    }
}

std::string TBRWeblogApiProxy::ResolveAgainstBlog(const std::string& address) const {
    // Addresses that already carry a web scheme, or that have no posting client to resolve
    // against, come back unchanged.
    if (posting_ == nullptr || HasWebScheme(address))
        return address;
    try {
        // A relative address such as "pics/a.png" is resolved against the posting client's blog
        // URL into a full address.
        return TBRUri(posting_->BlogUrl(), address).FullUri();
    } catch (const std::exception&) {
        return address; // a failed resolution keeps it as it is
    }
}

bool TBRWeblogApiProxy::DeletePost(const std::string& postId) {
    if (posting_ == nullptr)
        return false;
    bool ok = posting_->DeletePost(postId);
    TakeFault(*posting_);
    return ok;
}

bool TBRWeblogApiProxy::EditPost(TPostDetail& post, bool publish, int uploadType) {
    if (posting_ == nullptr)
        return false;
    UploadImages(post, uploadType);
    bool ok = posting_->EditPost(post, publish);
    TakeFault(*posting_);
    return ok;
}

TCategoryDetails TBRWeblogApiProxy::GetCategories() {
    if (categories_ == nullptr)
        return {};
    categories_->SetFailed(false);
    TCategoryDetails result = categories_->GetCategories();
    // Assigned rather than set through TakeFault, so a successful fetch clears a failure left by
    // an earlier call.
    failed_ = categories_->Failed();
    if (failed_)
        lastFault_ = categories_->LastFault();
    return result;
}

TPostDetails TBRWeblogApiProxy::GetRecentPosts(int count) {
    if (posting_ == nullptr)
        return {};
    // The client's flag is reset first so that Failed afterwards describes this call alone.
    posting_->SetFailed(false);
    TPostDetails result = posting_->GetRecentPosts(count);
    failed_ = posting_->Failed();
    if (failed_)
        lastFault_ = posting_->LastFault();
    return result;
}

TPostDetail TBRWeblogApiProxy::GetPost(const std::string& postId) {
    if (posting_ == nullptr)
        return {};
    posting_->SetFailed(false);
    TPostDetail post = posting_->GetPost(postId);
    // Unlike GetRecentPosts, this uses TakeFault, so an earlier proxy failure survives a
    // successful read.
    TakeFault(*posting_);
    return post;
}

std::string TBRWeblogApiProxy::NewPost(TPostDetail& post, bool publish, int uploadType) {
    // "-1" is the failure value for NewPost, and Synchronise tests for it.
    if (posting_ == nullptr)
        return "-1";
    UploadImages(post, uploadType);
    posting_->SetFailed(false);
    std::string id = posting_->NewPost(post, publish);
    // An empty id counts as failure even when the client did not flag one; in that case TakeFault
    // copies nothing and the proxy's flag is left as it was.
    if (posting_->Failed() || id.empty()) {
        TakeFault(*posting_);
        return "-1";
    }
    TPostDetail stored = posting_->GetPost(id);
    // The post is on the server whatever this fetch says; only its link may stay unknown.
    if (!posting_->Failed())
        post.PermaLink = ResolveAgainstBlog(stored.PermaLink);
    return id;
}

bool TBRWeblogApiProxy::PostChangedOnServer(const TPostDetail& post) {
    if (posting_ == nullptr)
        return false;
    posting_->SetFailed(false);
    TPostDetail server = posting_->GetPost(post.PostId);
    TakeFault(*posting_);
    // A fault (reported already) tells nothing about the server's copy: no conflict from it.
    if (posting_->Failed())
        return false;
    // Only the description and the title are compared, so a change to categories or the date alone
    // is not seen as a conflict.
    return server.Description != post.Description || server.Title != post.Title;
}

} // namespace brontle
