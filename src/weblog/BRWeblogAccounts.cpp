/*
 * Carries out the weblog account operations: listing and choosing the default account, cleaning up
 * a typed server address, asking a server for the user's weblogs, saving an account, and sending,
 * synchronising and deleting posts. Every server call is wrapped in Remote, which turns HTTP and
 * XML-RPC transport failures into EWeblogError with kConnectProblem in front. A fault the server
 * answers with does not throw; it is read afterwards from the client's or proxy's Failed and
 * LastFault. Accounts are loaded by id through RequireAccount, and any transport limits are
 * applied to a proxy or client before its first call. The wizard helpers at the end map upload
 * types, custom API names and weblog type presets to and from the captions the details page shows.
 */
#include "weblog/BRWeblogAccounts.h"

#include "retrieval/BRHttpClient.h"
#include "store/BRDatabase.h"
#include "store/BRItemOps.h"
#include "store/BRTree.h"
#include "weblog/BRWeblogProxyFactory.h"
#include "weblog/BRXmlRpcClient.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace brontle {

namespace {

// Runs a step that talks to a server; transport and format failures become the user's text.
template <class Step> auto Remote(Step&& step) -> decltype(step()) {
    // Only the two transport exception types are translated. EWeblogError, database errors and
    // anything else pass through unchanged.
    try {
        return step();
    } catch (const EHttpError& error) {
        throw EWeblogError(std::string(kConnectProblem) + error.what());
    } catch (const EXmlRpcError& error) {
        throw EWeblogError(std::string(kConnectProblem) + error.what());
    }
}

// Builds the proxy for operations that need posting. A weblog type whose proxy has no posting
// client is refused here, before any request is sent.
std::unique_ptr<TBRWeblogApiProxy> ProxyFor(const TBRWeblogAccount& account,
                                            const std::optional<TXmlRpcTransportLimits>& limits) {
    auto proxy = MakeWeblogProxy(account);
    if (limits)
        proxy->SetLimits(*limits);
    if (proxy->PostingClient() == nullptr)
        throw EWeblogError("The weblog type \"" + account.weblogTypeId +
                           "\" offers no interface for posting");
    return proxy;
}

// Turns a missing account into a user-facing error, so callers can dereference the result without
// checking it.
std::unique_ptr<TBRWeblogAccount> RequireAccount(int accountId) {
    auto account = LoadWeblogAccount(accountId);
    if (!account)
        throw EWeblogError("No weblog account with id " + std::to_string(accountId));
    return account;
}

bool StartsWith(const std::string& text, std::string_view prefix) {
    return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin());
}

} // namespace

// Accounts are the ntWeblogAccount nodes whose tree indexes lie strictly inside the folder's LI/RI
// range. The join leaves out any node that has no WeblogAccountConfig row.
std::vector<TWeblogAccountRow> ListWeblogAccounts() {
    Connection& c = SharedConnection();
    std::vector<TWeblogAccountRow> rows;
    auto folder = FindNodeOfType(ntWeblogAccounts, c);
    // Without the folder the list is empty and nothing is written.
    if (!folder)
        return rows;
    Statement q = c.Cached(
        "SELECT Feed.Id, Feed.Title, Feed.UserEditedTitle, Feed.Uri, "
        "WeblogAccountConfig.DefaultAccount FROM Feed, WeblogAccountConfig WHERE Feed.Id = "
        "WeblogAccountConfig.FeedId AND Type = :Type AND LI > :LI AND RI < :RI ORDER BY LI");
    q.Bind("Type", static_cast<int>(ntWeblogAccount))
        .Bind("LI", folder->leftIndex)
        .Bind("RI", folder->rightIndex);
    while (q.Step())
        rows.push_back({static_cast<int>(q.Int(0)), q.Text(1), q.Text(2), q.Text(3), q.Bool(4)});
    q.Reset();
    // When no listed account is the default, the first one in tree order is stored as the default
    // and also marked in the returned row. An empty list writes nothing.
    if (!rows.empty() &&
        std::none_of(rows.begin(), rows.end(), [](const auto& r) { return r.defaultAccount; })) {
        c.Cached("UPDATE WeblogAccountConfig SET DefaultAccount = 1 WHERE FeedId = :Id")
            .Bind("Id", rows.front().id)
            .Execute();
        rows.front().defaultAccount = true;
    }
    return rows;
}

void SetDefaultWeblogAccount(int id) {
    Connection& c = SharedConnection();
    Transaction transaction(c);
    // Clearing every flag inside the transaction keeps at most one default. If the id matches no
    // row, no account is the default, and the next ListWeblogAccounts promotes the first one.
    c.Execute("UPDATE WeblogAccountConfig SET DefaultAccount = 0");
    c.Cached("UPDATE WeblogAccountConfig SET DefaultAccount = 1 WHERE FeedId = :Id")
        .Bind("Id", id)
        .Execute();
    transaction.Commit();
}

TWeblogServerFields SplitPastedServerAddress(TWeblogServerFields fields) {
    const std::string& host = fields.host;
    const std::size_t schemeEnd = host.find("://");
    const std::size_t rest = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
    // A host alone ("blog.example", "https://blog.example") is what the field is for.
    if (host.find_first_of(":/", rest) == std::string::npos)
        return fields;
    const std::string address = schemeEnd == std::string::npos ? "http://" + host : host;
    TXmlRpcEndpoint endpoint;
    try {
        endpoint = TXmlRpcEndpoint::FromUrl(address);
    } catch (const EXmlRpcError&) {
        throw EWeblogError("The host \"" + host +
                           "\" cannot be read: give the server's name (blog.example.org), or its "
                           "whole XML-RPC address (https://blog.example.org/xmlrpc.php).");
    }
    fields.host = endpoint.IsSecure() ? "https://" + endpoint.BareHost() : endpoint.BareHost();
    if (endpoint.port > 0)
        fields.port = endpoint.port;
    if (!endpoint.rpcPath.empty() && endpoint.rpcPath != "/")
        fields.rpcPath = endpoint.rpcPath;
    return fields;
}

TWeblogServerFields NormaliseServerFields(TWeblogServerFields fields) {
    fields = SplitPastedServerAddress(std::move(fields));
    if (IsPlainHttpOnTlsPort(fields.host, fields.port))
        throw EWeblogError(kPlainHttpOnTlsPort);
    if (StartsWith(fields.host, "http://"))
        fields.host.erase(0, 7);
    fields.host = HostForPort(fields.host, fields.port);
    return fields;
}

TBlogDetails FetchUsersBlogs(const TWeblogServerFields& given,
                             const std::optional<TXmlRpcTransportLimits>& limits) {
    TWeblogServerFields fields = NormaliseServerFields(given);
    // A plain Blogger 1.0 client is used whatever the weblog type, so this lookup works before a
    // type is chosen.
    TBRBlogger10Api client;
    client.SetUserName(fields.userName);
    client.SetPassword(fields.password);
    client.SetHost(fields.host);
    client.SetRpcPath(fields.rpcPath);
    client.SetPort(fields.port);
    if (limits)
        client.SetLimits(*limits);
    TBlogDetails blogs = Remote([&] { return client.GetUsersBlogs(); });
    // A server fault does not throw, so it is checked after the call.
    if (client.Failed())
        throw EWeblogError(client.LastFault());
    const std::string bareHost = client.Endpoint().BareHost();
    for (auto& blog : blogs)
        if (!StartsWith(blog.Url, "http:") && !StartsWith(blog.Url, "https:"))
            blog.Url =
                (client.Endpoint().IsSecure() ? "https://" : "http://") + bareHost + blog.Url;
    return blogs;
}

// For callers that do not need the fetch fault; it is discarded.
int SaveWeblogAccount(const TWeblogAccountSetup& setup,
                      const std::optional<TXmlRpcTransportLimits>& limits) {
    std::string fetchFault;
    return SaveWeblogAccount(setup, fetchFault, limits);
}

int SaveWeblogAccount(const TWeblogAccountSetup& setup, std::string& fetchFault,
                      const std::optional<TXmlRpcTransportLimits>& limits) {
    // Cleared so the caller sees only a fault from this call.
    fetchFault.clear();
    // The address is normalised before anything is stored, so a rejected address adds no node.
    TWeblogServerFields server = NormaliseServerFields(setup.server);
    int id = setup.existingId;
    const bool isNew = id < 0;
    if (isNew) {
        auto folder = FindNodeOfType(ntWeblogAccounts);
        if (!folder)
            throw EWeblogError("There is no Weblog Accounts folder");
        TAddNodeOptions options;
        options.targetNodeId = folder->id;
        options.makeNode = [] { return std::make_unique<TBRWeblogAccount>(); };
        // The new node is titled with the blog URL, or with the host when no URL was chosen.
        auto node = AddNode(setup.blog.Url.empty() ? server.host : setup.blog.Url, ntWeblogAccount,
                            server.password, server.userName, "", options);
        if (!node)
            throw EWeblogError("The weblog account could not be added");
        id = node->id;
    }
    auto account = RequireAccount(id);
    account->type = ntWeblogAccount;
    account->weblogHost = server.host;
    account->weblogRpcPath = server.rpcPath;
    account->weblogPort = server.port;
    account->userName = server.userName;
    account->password = server.password;
    // Authentication is required as soon as either a user name or a password is given.
    account->requiresAuthentication = !server.userName.empty() || !server.password.empty();
    account->title = setup.blog.BlogName;
    account->uri = setup.blog.Url;
    account->serverWeblogId = setup.blog.BlogId;
    account->currentlyListeningTemplate = setup.currentlyListeningTemplate;
    account->appendCurrentlyListeningTemplate = setup.appendCurrentlyListeningTemplate;
    account->imageUploadType = setup.imageUploadType;
    // The FTP fields are copied only for FTP upload. With any other mode, the account keeps the
    // FTP settings it had before.
    if (setup.imageUploadType == iutFtp) {
        account->ftpHost = setup.ftpHost;
        account->ftpPort = setup.ftpPort;
        account->ftpUser = setup.ftpUser;
        account->ftpPassword = setup.ftpPassword;
        account->ftpRemoteDirectory = setup.ftpRemoteDirectory;
        account->ftpBaseUrl = setup.ftpBaseUrl;
    }
    account->weblogTypeId = setup.weblogTypeId;
    // The custom API names are copied only for the "Custom" type; other types keep the stored
    // values.
    if (setup.weblogTypeId == kCustomWeblogType) {
        account->customPostApi = setup.customPostApi;
        account->customGetPostsApi = setup.customGetPostsApi;
        account->customGetCategoriesApi = setup.customGetCategoriesApi;
    }
    if (!account->Save())
        throw EWeblogError("The weblog account could not be saved");
    // An existing account is only re-saved; posts and categories are fetched for a new one alone.
    if (!isNew)
        return id;

    // Unlike ProxyFor, no posting-client check is made here; the account is already stored at this
    // point.
    auto proxy = MakeWeblogProxy(*account);
    if (limits)
        proxy->SetLimits(*limits);
    // A negative postsToFetch asks for 0 posts. A connection failure thrown by Remote here leaves
    // the saved account in place.
    TPostDetails posts =
        Remote([&] { return proxy->GetRecentPosts(std::max(0, setup.postsToFetch)); });
    if (!proxy->Failed())
        StoreNewServerPosts(id, posts);
    else
        fetchFault = proxy->LastFault();
    // Categories are still fetched after a posts fault. fetchFault keeps the first fault only.
    TCategoryDetails categories = Remote([&] { return proxy->GetCategories(); });
    if (!proxy->Failed())
        ReplaceCategories(id, categories);
    else if (fetchFault.empty())
        fetchFault = proxy->LastFault();
    return id;
}

std::vector<int> StoreNewServerPosts(int accountId, const TPostDetails& posts) {
    Connection& c = SharedConnection();
    std::vector<int> stored;
    for (const auto& detail : posts) {
        try {
            // The duplicate check is limited to this account's items, so the same server post id
            // under another account does not count.
            Statement q =
                c.Cached("SELECT WeblogPostConfig.FeedItemId FROM WeblogPostConfig, FeedItem WHERE "
                         "WeblogPostConfig.ServerPostId = :ServerPostId AND FeedItem.Id = "
                         "WeblogPostConfig.FeedItemId AND FeedItem.FeedId = :FeedId");
            q.Bind("ServerPostId", detail.PostId).Bind("FeedId", accountId);
            if (q.Step())
                continue;
            q.Reset();
            auto post = TBRWeblogPost::Create(accountId, detail);
            // Posts found on the server are stored as "Not Sure" until a synchronisation settles
            // their state.
            post->status = fisNotSure;
            // A post whose Save returns false is left out of the returned ids.
            if (post->Save())
                stored.push_back(post->id);
        } catch (const EDatabaseError&) {
            // One post that cannot be stored does not keep the others out.
        }
    }
    return stored;
}

TWeblogPostResult PublishNewPost(int accountId, const std::string& title, const std::string& body,
                                 bool publish, const std::vector<std::string>& categoryNames,
                                 const std::optional<TXmlRpcTransportLimits>& limits) {
    auto account = RequireAccount(accountId);
    TPostDetail detail;
    detail.Title = title;
    detail.Description = body;
    // The creation date is taken from the database clock.
    detail.DateCreated = DatabaseNow();
    auto known = LoadWeblogCategories(accountId);
    // Names must match a stored category exactly (case-sensitive). Both the name and the server's
    // category id are sent. An unknown name raises before any request is made.
    for (const auto& name : categoryNames) {
        auto found = std::find_if(known.begin(), known.end(),
                                  [&](const auto& c) { return c.categoryName == name; });
        if (found == known.end())
            throw EWeblogError("The weblog has no category \"" + name + "\"");
        detail.Categories.push_back(found->categoryName);
        detail.CategoryIds.push_back(found->categoryServerId);
    }
    auto proxy = ProxyFor(*account, limits);
    std::string id =
        Remote([&] { return proxy->NewPost(detail, publish, account->imageUploadType); });
    // "-1" is how NewPost reports a rejected post. The server's fault text is shown when there is
    // one.
    if (id == "-1")
        throw EWeblogError(proxy->LastFault().empty() ? "The post was not accepted"
                                                      : proxy->LastFault());
    detail.PostId = id;
    auto post = TBRWeblogPost::Create(accountId, detail);
    // Status follows the publish flag: published, or posted as a draft.
    post->status = publish ? fisPublished : fisPosted;
    if (!post->Save())
        throw EWeblogError("The post is on the server (id " + id + ") but could not be stored");
    return {post->id, post->serverPostId, FeedItemStatusCode(post->status), post->isConflict};
}

std::vector<std::string> WeblogTypeEntries(const TWeblogServices& services) {
    std::vector<std::string> entries = services.Names();
    // Any "Custom" in the service names is removed and one is appended, so it always comes last.
    entries.erase(std::remove(entries.begin(), entries.end(), kCustomWeblogType), entries.end());
    entries.push_back(kCustomWeblogType);
    return entries;
}

// Any value other than the two known types shows as "None".
std::string UploadModeCaption(int imageUploadType) {
    switch (imageUploadType) {
    case iutMetaWeblog:
        return kUploadMetaWeblog;
    case iutFtp:
        return kUploadFtp;
    default:
        return kUploadNone;
    }
}

// An unknown caption maps to iutNone.
int UploadTypeOfCaption(const std::string& caption) {
    if (caption == kUploadMetaWeblog)
        return iutMetaWeblog;
    if (caption == kUploadFtp)
        return iutFtp;
    return iutNone;
}

// Exact, case-sensitive match on the service's setting; anything else means no upload.
int UploadTypeOfServiceDefault(const std::string& value) {
    if (value == "MetaWeblogApi")
        return iutMetaWeblog;
    if (value == "FTP")
        return iutFtp;
    return iutNone;
}

namespace {

// The "Custom API" choices beside the names accounts store. The MetaWeblog caption has two
// blanks: accounts and help texts know it by that spelling.
constexpr std::array<std::pair<const char*, const char*>, 4> kCustomApis = {{
    {"None", kApiNone},
    {"Blogger 2.0 API", kApiBlogger20},
    {"MetaWeblog  API", kApiMetaWeblog},
    {"MovableType API", kApiMovableType},
}};

} // namespace

// Captions come in table order, so "None" is first.
std::vector<std::string> CustomApiCaptions() {
    std::vector<std::string> captions;
    for (const auto& [caption, name] : kCustomApis)
        captions.emplace_back(caption);
    return captions;
}

// For each of the four stored names, CustomApiName(CustomApiCaption(name)) gives the name back.
// Any other name shows the first caption, "None".
std::string CustomApiCaption(const std::string& apiName) {
    for (const auto& [caption, name] : kCustomApis)
        if (apiName == name)
            return caption;
    return kCustomApis.front().first;
}

// An unknown caption stores kApiNone.
std::string CustomApiName(const std::string& caption) {
    for (const auto& [shown, name] : kCustomApis)
        if (caption == shown)
            return name;
    return kApiNone;
}

TWeblogTypePreset PresetOfWeblogType(const TWeblogServices& services, const std::string& type) {
    TWeblogTypePreset preset;
    // "Custom" is never looked up. A name the services do not know is treated as custom as well.
    auto service = type == kCustomWeblogType ? std::nullopt : services.Find(type);
    if (!service) {
        preset.custom = true;
        return preset;
    }
    preset.host = service->host;
    preset.port = service->portNumber;
    preset.rpcPath = service->rpcPath;
    preset.imageUploadType = UploadTypeOfServiceDefault(service->defaultImageUploadType);
    // A hosted service's endpoint is fixed; any other service's presets may be edited.
    preset.endpointEditable = !service->hostedService;
    return preset;
}

int ParsePortField(const std::string& text, const std::string& fieldName) {
    int port = 0;
    const char* end = text.data() + text.size();
    // from_chars rejects leading blanks and '+', and sets an error on overflow. The stop != end
    // test rejects trailing text. Example: "8080 " fails, "70000" fails the range check, and
    // "08080" parses as 8080.
    auto [stop, error] = std::from_chars(text.data(), end, port);
    if (text.empty() || error != std::errc() || stop != end || port < 1 || port > 65535)
        throw EWeblogError("\"" + text + "\" is not a valid " + fieldName +
                           ": enter a number from 1 to 65535.");
    return port;
}

std::string DefaultNowPlayingTemplate() {
    // %B, %S, %A and %D are the album, song, artist and duration placeholders listed in
    // kNowPlayingPlaceholders.
    return "<p>&nbsp;</p><p class=\"media\">[Listening to: %B - %S - %A (%D)]</p>";
}

std::optional<TWeblogAccountSetup> LoadWeblogAccountSetup(int id) {
    auto account = LoadWeblogAccount(id);
    if (!account)
        return std::nullopt;
    TWeblogAccountSetup setup;
    // With existingId set, saving this setup updates the account instead of adding one. The FTP
    // fields are copied whatever the upload mode, and postsToFetch keeps its default.
    setup.existingId = id;
    setup.server = {account->weblogHost, account->weblogPort, account->weblogRpcPath,
                    account->userName, account->password};
    setup.blog = {account->uri, account->serverWeblogId, account->title};
    setup.weblogTypeId = account->weblogTypeId;
    setup.customPostApi = account->customPostApi;
    setup.customGetPostsApi = account->customGetPostsApi;
    setup.customGetCategoriesApi = account->customGetCategoriesApi;
    setup.imageUploadType = account->imageUploadType;
    setup.ftpHost = account->ftpHost;
    setup.ftpPort = account->ftpPort;
    setup.ftpUser = account->ftpUser;
    setup.ftpPassword = account->ftpPassword;
    setup.ftpRemoteDirectory = account->ftpRemoteDirectory;
    setup.ftpBaseUrl = account->ftpBaseUrl;
    setup.currentlyListeningTemplate = account->currentlyListeningTemplate;
    setup.appendCurrentlyListeningTemplate = account->appendCurrentlyListeningTemplate;
    return setup;
}

void RefreshWeblogCategories(int accountId, const std::optional<TXmlRpcTransportLimits>& limits) {
    auto account = RequireAccount(accountId);
    auto proxy = MakeWeblogProxy(*account);
    if (limits)
        proxy->SetLimits(*limits);
    // Refused before any request when the type has no categories interface.
    if (proxy->CategoriesClient() == nullptr)
        throw EWeblogError("The weblog type \"" + account->weblogTypeId +
                           "\" offers no interface for categories");
    TCategoryDetails categories = Remote([&] { return proxy->GetCategories(); });
    // A fault answers with an empty list, which must not wipe the categories kept so far.
    if (proxy->Failed())
        throw EWeblogError(proxy->LastFault());
    ReplaceCategories(accountId, categories);
}

std::vector<std::unique_ptr<TBRWeblogPost>> LoadAccountPosts(int accountId) {
    TBRItemListFilter filter;
    filter.feedIds = {accountId};
    std::vector<std::unique_ptr<TBRWeblogPost>> posts;
    // Rows that do not load as weblog posts are skipped.
    for (const auto& row : SelectListedItems(filter))
        if (auto post = LoadWeblogPost(row.id))
            posts.push_back(std::move(post));
    return posts;
}

std::vector<TWeblogPostResult>
SynchroniseAccount(int accountId, int count, bool& conflicts,
                   const std::optional<TXmlRpcTransportLimits>& limits) {
    auto account = RequireAccount(accountId);
    auto proxy = ProxyFor(*account, limits);
    // Reset up front, so the flag reflects only this run.
    conflicts = false;
    std::vector<TWeblogPostResult> results;
    TBRItemListFilter filter;
    filter.feedIds = {accountId};
    auto rows = SelectListedItems(filter);
    // Only the first count rows in list order are synchronised. Example: count 5 with 12 posts
    // handles 5; a negative count handles none.
    if (rows.size() > static_cast<std::size_t>(std::max(0, count)))
        rows.resize(static_cast<std::size_t>(std::max(0, count)));
    for (const auto& row : rows) {
        auto post = LoadWeblogPost(row.id);
        if (!post)
            continue;
        // The post is saved after each step whatever the outcome, so its status and conflict flag
        // are kept.
        Remote([&] { return Synchronise(*post, *proxy, account->imageUploadType); });
        post->Save();
        conflicts = conflicts || post->isConflict;
        results.push_back(
            {post->id, post->serverPostId, FeedItemStatusCode(post->status), post->isConflict});
    }
    // Clears any fault left over from the per-post calls, so the check below reflects only the
    // GetRecentPosts request.
    proxy->SetFailed(false);
    TPostDetails server = Remote([&] { return proxy->GetRecentPosts(std::max(0, count)); });
    if (proxy->Failed())
        throw EWeblogError(proxy->LastFault());
    // Server posts new to this account are appended after the synchronised ones.
    for (int id : StoreNewServerPosts(accountId, server))
        if (auto post = LoadWeblogPost(id))
            results.push_back(
                {post->id, post->serverPostId, FeedItemStatusCode(post->status), post->isConflict});
    return results;
}

void DeleteWeblogPost(int itemId, const std::optional<TXmlRpcTransportLimits>& limits) {
    auto post = LoadWeblogPost(itemId);
    if (!post)
        throw EWeblogError("No weblog post with id " + std::to_string(itemId));
    auto account = RequireAccount(post->feedId);
    // A post that was never sent to the server is only removed here, with no request.
    if (post->IsOnServer()) {
        auto proxy = ProxyFor(*account, limits);
        bool deleted = Remote([&] { return proxy->DeletePost(post->serverPostId); });
        // A refused remote delete raises before the local delete, so the post stays in the store.
        if (!deleted)
            throw EWeblogError(proxy->LastFault().empty() ? "The post was not deleted"
                                                          : proxy->LastFault());
    }
    // The post leaves the store; its config and categories go with it.
    SharedConnection().Cached("DELETE FROM FeedItem WHERE Id = :Id").Bind("Id", itemId).Execute();
}

} // namespace brontle
