/*
 * Stores a weblog post as a feed item plus a config row, holding the server post id and the last
 * known server title and description, and an ordered list of category rows. Load and Save read and
 * write these rows, and Save writes them inside one transaction. Synchronise picks its work by
 * status: local edits are pushed after a conflict check against the original copy, while posted
 * ones are refreshed from the server. A per-weblog category cache is replaced as a whole by
 * ReplaceCategories.
 */
#include "weblog/BRWeblogPost.h"

#include "store/BRDatabase.h"
#include "weblog/BRWeblogAccount.h"
#include "weblog/BRWeblogProxyFactory.h"

#include <mutex>

namespace brontle {

std::unique_ptr<TBRWeblogPost> TBRWeblogPost::Create(int accountId, const TPostDetail& detail) {
    auto post = std::make_unique<TBRWeblogPost>();
    post->feedId = accountId;
    // A new post has no config row, so its first Save inserts one.
    post->isNewConfig = true;
    post->firstSeen = DatabaseNow();
    post->AssignDetail(detail, false);
    return post;
}

// With keepServerValues set, the original title and description are recorded only if none are held
// yet, so the first server copy survives repeated assignments. With it clear, the originals are
// left as they are.
void TBRWeblogPost::AssignDetail(const TPostDetail& detail, bool keepServerValues) {
    if (keepServerValues && originalTitle.empty())
        originalTitle = title;
    title = detail.Title;
    if (keepServerValues && originalDescription.empty())
        originalDescription = description;
    description = detail.Description;
    serverPostId = detail.PostId;
    permalink = detail.PermaLink;
    publishedDate = detail.DateCreated;
    categories = detail.Categories;
    categoryIds = detail.CategoryIds;
    // The two lists stay parallel whatever a server sent.
    categories.resize(categoryIds.size());
}

TPostDetail TBRWeblogPost::CurrentDetail() const {
    TPostDetail detail;
    detail.PostId = serverPostId;
    detail.Description = description;
    detail.Title = title;
    detail.Categories = categories;
    detail.CategoryIds = categoryIds;
    // The date is the current time, not publishedDate, so a post sent from here carries the moment
    // of sending.
    detail.DateCreated = DatabaseNow();
    return detail;
}

// Only the id, title and description are filled, which is all PostChangedOnServer compares.
TPostDetail TBRWeblogPost::OriginalDetail() const {
    TPostDetail detail;
    detail.PostId = serverPostId;
    detail.Description = originalDescription;
    detail.Title = originalTitle;
    return detail;
}

bool TBRWeblogPost::Load() {
    if (!LoadById())
        return false;
    Connection& c = SharedConnection();
    // Cleared first so that an object loaded again does not keep values from an earlier load. NULL
    // or missing columns leave these fields empty.
    serverPostId.clear();
    originalDescription.clear();
    originalTitle.clear();
    Statement config = c.Cached("SELECT * FROM WeblogPostConfig WHERE FeedItemId = :Id");
    config.Bind("Id", id);
    // Stays true until a config row is found; Save uses it to choose between INSERT and UPDATE.
    isNewConfig = true;
    if (config.Step()) {
        isNewConfig = false;
        auto text = [&](const char* name, std::string& field) {
            int i = config.ColumnIndex(name);
            if (i >= 0 && !config.IsNull(i))
                field = config.Text(i);
        };
        text("ServerPostId", serverPostId);
        text("OriginalDescription", originalDescription);
        text("OriginalTitle", originalTitle);
    }
    // Reset so the cached statement can be bound and stepped again on the next use.
    config.Reset();
    categories.clear();
    categoryIds.clear();
    Statement rows = c.Cached("SELECT CategoryName, CategoryServerId FROM WeblogPostCategory WHERE "
                              "FeedItemId = :Id ORDER BY rowid");
    rows.Bind("Id", id);
    while (rows.Step()) {
        categories.push_back(rows.Text(0));
        categoryIds.push_back(rows.Text(1));
    }
    return true;
}

bool TBRWeblogPost::Save(Connection& connection) {
    std::lock_guard lock(ItemInsertLock());
    Transaction transaction(connection);
    // If the item's own save fails, this returns before Commit is reached.
    if (!TBRFeedItem::Save(connection))
        return false;
    // The item's own update leaves these two alone; a post's link and conflict flag change with
    // every synchronisation.
    connection
        .Cached(
            "UPDATE FeedItem SET Permalink = :Permalink, IsConflict = :IsConflict WHERE Id = :Id")
        .Bind("Permalink", permalink)
        .Bind("IsConflict", isConflict)
        .Bind("Id", id)
        .Execute();
    Statement config = connection.Cached(
        isNewConfig
            ? "INSERT INTO WeblogPostConfig (FeedItemId, ServerPostId, OriginalDescription, "
              "OriginalTitle) VALUES (:FeedItemId, :ServerPostId, :OriginalDescription, "
              ":OriginalTitle)"
            : "UPDATE WeblogPostConfig SET ServerPostId = :ServerPostId, OriginalDescription "
              "= :OriginalDescription, OriginalTitle = :OriginalTitle WHERE FeedItemId = "
              ":FeedItemId");
    config.Bind("FeedItemId", id)
        .Bind("ServerPostId", serverPostId)
        .Bind("OriginalDescription", originalDescription)
        .Bind("OriginalTitle", originalTitle);
    // An update that changed no row means the config row is gone, and it is inserted again.
    if (config.Execute() != 1 && !isNewConfig) {
        // A post whose config row went missing gets one again.
        connection
            .Cached("INSERT INTO WeblogPostConfig (FeedItemId, ServerPostId, OriginalDescription, "
                    "OriginalTitle) VALUES (:FeedItemId, :ServerPostId, :OriginalDescription, "
                    ":OriginalTitle)")
            .Bind("FeedItemId", id)
            .Bind("ServerPostId", serverPostId)
            .Bind("OriginalDescription", originalDescription)
            .Bind("OriginalTitle", originalTitle)
            .Execute();
    }
    // Categories are replaced as a whole: old rows are deleted and the current lists are inserted
    // in order.
    connection.Cached("DELETE FROM WeblogPostCategory WHERE FeedItemId = :Id")
        .Bind("Id", id)
        .Execute();
    for (std::size_t i = 0; i < categoryIds.size(); ++i)
        connection
            .Cached("INSERT INTO WeblogPostCategory (FeedItemId, CategoryName, CategoryServerId) "
                    "VALUES (:FeedItemId, :CategoryName, :CategoryServerId)")
            .Bind("FeedItemId", id)
            .Bind("CategoryName", i < categories.size() ? categories[i] : std::string())
            .Bind("CategoryServerId", categoryIds[i])
            .Execute();
    transaction.Commit();
    // Set only after the commit, so any later save updates the row instead of inserting a second
    // one.
    isNewConfig = false;
    return true;
}

std::unique_ptr<TBRWeblogPost> LoadWeblogPost(int itemId) {
    auto post = std::make_unique<TBRWeblogPost>();
    post->id = itemId;
    // A failed load gives nullptr instead of a half-filled post.
    if (!post->Load())
        return nullptr;
    return post;
}

bool Synchronise(TBRWeblogPost& post) {
    auto account = LoadWeblogAccount(post.feedId);
    // A post whose account can't be loaded is not synchronised, and the call reports failure.
    if (!account)
        return false;
    std::unique_ptr<TBRWeblogApiProxy> proxy = MakeWeblogProxy(*account);
    return Synchronise(post, *proxy, account->imageUploadType);
}

std::string PostKeptLocalMessage(const std::string& title, const std::vector<std::string>& local) {
    std::string addresses;
    for (const std::string& address : local)
        addresses += (addresses.empty() ? "" : ", ") + address;
    return "\"" + title + "\" " + kPostKeptLocal + " (" + addresses +
           "). Open it in the editor and publish it from there.";
}

bool Synchronise(TBRWeblogPost& post, TBRWeblogApiProxy& proxy, int imageUploadType) {
    const TBRFeedItemStatus status = post.status;
    // A post about to be sent with any "file:" address is refused as a whole before anything
    // reaches the server, and a message lists those addresses.
    if (status == fisLocalPublished || status == fisLocalPosted) {
        const std::vector<std::string> local = LocalAddressesIn(post.description);
        if (!local.empty()) {
            ReportWeblogFault(PostKeptLocalMessage(post.title, local));
            return false;
        }
    }
    // Drafts also go through the conflict check below, but only the two local statuses below are
    // actually sent.
    if (status == fisDraftOfPosted || status == fisDraftOfPublished || status == fisLocalDraft ||
        status == fisLocalPublished || status == fisLocalPosted) {
        // Only fisLocalPublished publishes; fisLocalPosted sends the post without publishing it.
        const bool publish = status == fisLocalPublished;
        TPostDetail detail = post.CurrentDetail();
        if (post.IsOnServer()) {
            // Compared with the server's copy as last known when one is kept: the local edits
            // themselves are no sign that somebody else changed the post.
            TPostDetail compared = post.HasOriginal() ? post.OriginalDetail() : detail;
            compared.PostId = post.serverPostId;
            if (proxy.PostChangedOnServer(compared)) {
                post.isConflict = true;
                return false;
            }
        }
        if (status == fisLocalPublished || status == fisLocalPosted) {
            if (post.IsOnServer()) {
                // On success the server holds this copy, so the originals are cleared and the next
                // conflict check compares against the current text.
                if (proxy.EditPost(detail, publish, imageUploadType)) {
                    post.status = publish ? fisPublished : fisPosted;
                    post.description = detail.Description; // pictures now on the web
                    post.originalTitle.clear();
                    post.originalDescription.clear();
                }
            } else {
                std::string newId = proxy.NewPost(detail, publish, imageUploadType);
                // "-1" is the failure value from the proxy's NewPost.
                if (newId != "-1") {
                    post.serverPostId = newId;
                    post.description = detail.Description;
                    if (!detail.PermaLink.empty())
                        post.permalink = detail.PermaLink;
                    post.status = publish ? fisPublished : fisPosted;
                    post.originalTitle.clear();
                    post.originalDescription.clear();
                }
            }
        }
        // The proxy's flag can still carry a failure from an earlier call on the same proxy,
        // because TakeFault only sets it.
        return !proxy.Failed();
    }
    if ((status == fisPosted || status == fisPublished || status == fisNotSure) &&
        post.IsOnServer() && proxy.PostingClient() != nullptr) {
        // Cleared first, so the check below reflects only this GetPost.
        proxy.SetFailed(false);
        TPostDetail server = proxy.GetPost(post.serverPostId);
        if (proxy.Failed() || server.PostId.empty())
            return false;
        // The server copy replaces the local fields, and keepServerValues false leaves the
        // originals alone.
        post.AssignDetail(server, false);
        return true;
    }
    // Any other status has nothing to send or fetch and counts as success.
    return true;
}

void TBRWeblogCategory::Save(Connection& connection) {
    // An id of -1 means the row is not stored yet; the insert then takes the new rowid as its id.
    if (id == -1) {
        connection
            .Cached("INSERT INTO WeblogCategory (WeblogId, CategoryName, CategoryServerId) VALUES "
                    "(:WeblogId, :CategoryName, :CategoryServerId)")
            .Bind("WeblogId", weblogId)
            .Bind("CategoryName", categoryName)
            .Bind("CategoryServerId", categoryServerId)
            .Execute();
        id = static_cast<int>(connection.LastInsertId());
        return;
    }
    connection
        .Cached("UPDATE WeblogCategory SET WeblogId = :WeblogId, CategoryName = :CategoryName, "
                "CategoryServerId = :CategoryServerId WHERE Id = :Id")
        .Bind("WeblogId", weblogId)
        .Bind("CategoryName", categoryName)
        .Bind("CategoryServerId", categoryServerId)
        .Bind("Id", id)
        .Execute();
}

std::vector<TBRWeblogCategory> LoadWeblogCategories(int weblogId, Connection& connection) {
    std::vector<TBRWeblogCategory> result;
    Statement q = connection.Cached("SELECT Id, WeblogId, CategoryName, CategoryServerId FROM "
                                    "WeblogCategory WHERE WeblogId = :WeblogId ORDER BY Id");
    q.Bind("WeblogId", weblogId);
    // Rows come back in Id order, that is, in the order they were inserted.
    while (q.Step())
        result.push_back(
            {static_cast<int>(q.Int(0)), static_cast<int>(q.Int(1)), q.Text(2), q.Text(3)});
    return result;
}

void ReplaceCategories(int weblogId, const TCategoryDetails& categories, Connection& connection) {
    Transaction transaction(connection);
    // All of the weblog's rows are deleted first; each new category then has id -1, so its Save
    // inserts it.
    connection.Cached("DELETE FROM WeblogCategory WHERE WeblogId = :WeblogId")
        .Bind("WeblogId", weblogId)
        .Execute();
    for (const auto& detail : categories) {
        TBRWeblogCategory category;
        category.weblogId = weblogId;
        category.categoryName = detail.Name;
        category.categoryServerId = detail.Id;
        category.Save(connection);
    }
    transaction.Commit();
}

} // namespace brontle
