#include "app/WeblogEditorPublish.h"

#include "store/BRDatabase.h"
#include "weblog/BRWeblogAccount.h"
#include "weblog/BRWeblogPost.h"
#include "weblog/BRWeblogProxyFactory.h"

#include <QRegularExpression>
#include <QString>

namespace brontle {

namespace {

TPostDetail DetailOf(const TEditorPost& post) {
    TPostDetail detail;
    detail.Title = post.title;
    detail.Description = post.body;
    detail.DateCreated = DatabaseNow();
    detail.PostId = post.serverPostId;
    detail.Categories = post.categories;
    detail.CategoryIds = post.categoryIds;
    return detail;
}

// The detail carries no permanent link unless the server just gave one: the stored one stays.
// A post the server has keeps the server's date too: saving or sending an edit does not move it
// in the list, as the server does not.
void AssignKeepingLink(TBRWeblogPost& stored, TPostDetail detail, bool keepServerValues) {
    if (detail.PermaLink.empty())
        detail.PermaLink = stored.permalink;
    if (stored.IsOnServer() && stored.publishedDate > 0)
        detail.DateCreated = stored.publishedDate;
    stored.AssignDetail(detail, keepServerValues);
}

std::unique_ptr<TBRWeblogApiProxy> ProxyFor(const TBRWeblogAccount& account,
                                            const TPublishPrompts& prompts) {
    return prompts.makeProxy ? prompts.makeProxy(account) : MakeWeblogProxy(account);
}

void Report(const TPublishPrompts& prompts, const std::string& text) {
    if (prompts.error)
        prompts.error(text);
}

// Uploads the body's local pictures the user chose or allowed. False (and the reason shown) when
// one of them is still local afterwards: a post must not go out pointing at the user's disk.
bool UploadPictures(TBRWeblogApiProxy& proxy, TPostDetail& detail, int uploadType,
                    const TEditorPost& post, const TPublishPrompts& prompts) {
    if (!ShowsLocalPicture(detail.Description))
        return true;
    std::string reported;
    std::vector<std::string> kept;
    {
        TScopedWeblogFaultReporter collect([&](const std::string& message) {
            if (reported.empty())
                reported = message;
        });
        kept = proxy.UploadImages(
            detail, uploadType,
            TLocalPictureConsent{post.chosenPictures, prompts.allowOtherPictures});
    }
    if (!kept.empty()) {
        std::string names;
        for (const std::string& path : kept)
            names += (names.empty() ? "" : ", ") + path;
        Report(prompts, kPicturesKeptLocal + names);
        return false;
    }
    if (!proxy.Failed() && !ShowsLocalPicture(detail.Description))
        return true;
    if (reported.empty())
        reported = proxy.LastFault().empty() ? "the picture file cannot be read or is not a picture"
                                             : proxy.LastFault();
    Report(prompts, kPictureNotUploaded + reported);
    return false;
}

// Stores a post after its send; throws when the store fails.
TSendResult StoreSentPost(TEditorPost& post, TPostDetail& detail, const std::string& resultId,
                          bool publish, bool offline, TBRFeedItemStatus previous,
                          const TPublishPrompts& prompts);

} // namespace

TBRFeedItemStatus StatusAfterSave(TBRFeedItemStatus current) {
    switch (current) {
    case fisPublished:
    case fisDraftOfPublished:
        return fisDraftOfPublished;
    case fisPosted:
    case fisDraftOfPosted:
        return fisDraftOfPosted;
    default:
        return fisLocalDraft;
    }
}

TBRFeedItemStatus StatusAfterSend(bool publish, bool offline, bool isNew,
                                  TBRFeedItemStatus previous) {
    if (publish)
        return offline ? fisLocalPublished : fisPublished;
    if (offline)
        return fisLocalPosted;
    if (isNew || (previous != fisPublished && previous != fisDraftOfPosted))
        return fisPosted;
    return fisDraftOfPosted;
}

bool ShowsLocalPicture(const std::string& body) {
    static const QRegularExpression picture(QStringLiteral(R"(<img\s[^>]*src\s*=\s*['"]?file:)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return picture.match(QString::fromStdString(body)).hasMatch();
}

bool SaveEditorPost(TEditorPost& post, const TPublishPrompts& prompts) {
    auto account = LoadWeblogAccount(post.accountId);
    if (!account) {
        Report(prompts, kProblemLoadingAccount);
        return false;
    }
    TPostDetail detail = DetailOf(post);
    std::unique_ptr<TBRWeblogPost> stored;
    if (post.postItemId == -1) {
        stored = TBRWeblogPost::Create(post.accountId, detail);
    } else {
        stored = LoadWeblogPost(post.postItemId);
        if (!stored) {
            Report(prompts, kPostDoesNotLoad);
            return false;
        }
        AssignKeepingLink(*stored, detail, true);
    }
    stored->status = StatusAfterSave(stored->status);
    if (!stored->Save())
        return false;
    post.title = stored->title;
    post.body = stored->description;
    post.postItemId = stored->id;
    return true;
}

TSendResult SendEditorPost(TEditorPost& post, bool publish, const TPublishPrompts& prompts) {
    // The status before this send's own save: it tells a published post from a draft.
    TBRFeedItemStatus previous = fisUnread;
    if (post.postItemId != -1) {
        if (auto before = LoadWeblogPost(post.postItemId))
            previous = before->status;
        if (!SaveEditorPost(post, prompts))
            return TSendResult::NotSent;
    }
    auto account = LoadWeblogAccount(post.accountId);
    if (!account)
        return TSendResult::NotSent;
    auto proxy = ProxyFor(*account, prompts);
    TPostDetail detail = DetailOf(post);
    const bool offline = prompts.offlineAfterAsking ? prompts.offlineAfterAsking() : false;

    std::string resultId = "-1";
    if (!offline)
        try {
            if (!UploadPictures(*proxy, detail, account->imageUploadType, post, prompts))
                return TSendResult::NotSent;
            // No local picture is left (UploadPictures saw to it): nothing is uploaded again.
            const int uploadDone = iutNone;
            TScopedWeblogFaultReporter show(
                [&](const std::string& message) { Report(prompts, message); });
            if (!post.serverPostId.empty()) {
                auto stored = LoadWeblogPost(post.postItemId);
                if (stored) {
                    TPostDetail original = stored->OriginalDetail();
                    original.PostId = post.serverPostId;
                    if (proxy->PostChangedOnServer(original) &&
                        !(prompts.confirmOverwrite && prompts.confirmOverwrite())) {
                        stored->isConflict = true;
                        stored->Save();
                        return TSendResult::Conflict;
                    }
                }
                if (proxy->EditPost(detail, publish, uploadDone))
                    resultId = post.serverPostId;
            } else {
                resultId = proxy->NewPost(detail, publish, uploadDone);
                // The server holds the post from now on: whatever happens to the local copy
                // below, the next send edits this post instead of making a second one.
                if (resultId != "-1")
                    post.serverPostId = resultId;
            }
        } catch (const std::exception& failure) {
            // A connection that failed or an answer that is not XML-RPC: nothing was stored.
            Report(prompts, failure.what());
            return TSendResult::NotSent;
        }
    if (resultId == "-1" && !offline)
        return TSendResult::NotSent;

    try {
        return StoreSentPost(post, detail, resultId, publish, offline, previous, prompts);
    } catch (const std::exception& failure) {
        // The server has the post (its id is kept in the editor): the next send edits it.
        Report(prompts, "The post was sent, but it could not be stored here: " +
                            std::string(failure.what()));
        return TSendResult::NotSent;
    }
}

namespace {
TSendResult StoreSentPost(TEditorPost& post, TPostDetail& detail, const std::string& resultId,
                          bool publish, bool offline, TBRFeedItemStatus previous,
                          const TPublishPrompts& prompts) {
    const bool isNew = post.postItemId == -1;
    std::unique_ptr<TBRWeblogPost> stored =
        isNew ? TBRWeblogPost::Create(post.accountId, detail) : LoadWeblogPost(post.postItemId);
    if (!stored) {
        Report(prompts, kPostDoesNotLoad);
        return TSendResult::NotSent;
    }
    stored->originalTitle.clear();
    stored->originalDescription.clear();
    detail.PostId = post.serverPostId.empty() ? resultId : post.serverPostId;
    AssignKeepingLink(*stored, detail, false);
    stored->status = StatusAfterSend(publish, offline, isNew, previous);
    if (offline && prompts.inform)
        prompts.inform(publish ? kPublishedLocally : kPostedLocally,
                       publish ? kPublishedLocallyCaption : kPostedLocallyCaption);
    if (!stored->Save()) {
        Report(prompts, kPostDoesNotLoad);
        return TSendResult::NotSent;
    }
    post.postItemId = stored->id;
    post.serverPostId = stored->serverPostId;
    post.body = stored->description;
    return offline ? TSendResult::StoredLocally : TSendResult::Sent;
}

} // namespace

} // namespace brontle
