/*
 * Builds the API address, then sends every call through Impl, which holds the credentials, the
 * current session and one HTTP client. Post sends one JSON POST and maps transport failures,
 * redirects and other statuses to ESyncError before ReadTtrssAnswer checks the body. Call adds the
 * session id, logging in first when there is none and once more on NOT_LOGGED_IN. The public
 * methods build each operation's request and hand Call's content to the matching reader of
 * BRTtrssAnswer. AllHeadlineIds pages through GetHeadlines, and UnsubscribeFeed turns one server
 * error into a false return.
 */
#include "sync/BRTtrssClient.h"

#include "common/BRUri.h"
#include "sync/BRTtrssAnswer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <set>

namespace brontle {

using Json = nlohmann::json;

namespace {

const std::string kServerName = "The Tiny Tiny RSS server";

std::string Trim(const std::string& text) {
    const char* space = " \t\r\n";
    auto first = text.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

bool StartsWithText(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

// The statuses that name a place to go; any other 3xx, such as 304, gets the generic status
// sentence.
bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The address a redirect names, resolved against the address asked, for a message: without
// user information, control characters and past a sensible length.
std::string RedirectTarget(const std::string& apiUrl, const std::string& location) {
    std::string target;
    try {
        // A relative Location such as "/tt-rss/api/" is resolved against apiUrl, and one the URI
        // class rejects is shown as sent.
        target = TBRUri(apiUrl, Trim(location)).FullUri(UriFragment);
    } catch (const EUriError&) {
        target = Trim(location);
    }
    target.erase(std::remove_if(target.begin(), target.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
                 target.end());
    // Longer addresses are cut to 300 characters and marked with "...".
    constexpr std::size_t kShown = 300;
    if (target.size() > kShown)
        target = target.substr(0, kShown) + "...";
    return target.empty() ? "(no address)" : target;
}

} // namespace

std::string TtrssApiUrl(const std::string& serverAddress) {
    std::string url = Trim(serverAddress);
    if (!StartsWithText(url, "http://") && !StartsWithText(url, "https://"))
        throw ESyncError("The server address must start with http:// or https://: " + url);
    if (url.back() != '/')
        url += '/';
    if (url.size() < 5 || url.compare(url.size() - 5, 5, "/api/") != 0)
        url += "api/";
    return url;
}

struct TTtrssClient::Impl {
    std::string apiUrl;
    std::string userName;
    std::string password;
    // Empty until a login succeeds; Login clears it first, so a failed login leaves none behind.
    std::string sessionId;
    // Built through SyncSettings, so it follows no redirect and reads no more than the answer
    // limit.
    THttpClient http;

    Impl(std::string url, std::string user, std::string pass, THttpClientSettings settings)
        : apiUrl(std::move(url)), userName(std::move(user)), password(std::move(pass)),
          http(SyncSettings(std::move(settings))) {}

    // The feed settings (proxy, time limits) with what every sync call needs on top.
    static THttpClientSettings SyncSettings(THttpClientSettings settings) {
        // With this off, a 3xx reaches Post as a response, which reports it with its Location.
        settings.followRedirects = false;
        // The answer is read whole into memory; the feed size cap may be off (0) or larger.
        if (settings.maxBodyBytes == 0 || settings.maxBodyBytes > kTtrssMaxAnswerBytes)
            settings.maxBodyBytes = kTtrssMaxAnswerBytes;
        return settings;
    }

    // One POST; the answer, or ESyncError for anything that is not an API answer.
    TTtrssAnswer Post(const Json& request) {
        THttpRequest post;
        post.method = "POST";
        post.url = apiUrl;
        post.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
        post.body = request.dump();
        THttpResponse response;
        // EHttpAborted passes through unchanged so a cancelled sync stays a cancellation, not a
        // sync error. A body over the cap is reported with the cap actually in use.
        try {
            response = http.Perform(post, [](long status) { return status == 200; });
        } catch (const EHttpAborted&) {
            throw;
        } catch (const EHttpTooLarge&) {
            throw ESyncError(TtrssTooLargeMessage(http.settings().maxBodyBytes));
        } catch (const EHttpError& error) {
            throw ESyncError("Cannot reach the Tiny Tiny RSS server at " + apiUrl + ": " +
                             error.what());
        }
        // Checked before the generic status test so a redirect names its target instead of only
        // "HTTP 302".
        if (IsRedirect(response.status))
            throw ESyncError("The server redirected to " +
                             RedirectTarget(apiUrl, response.Header("Location")) +
                             "; check the address.");
        if (response.status != 200)
            throw ESyncError(kServerName + " answered HTTP " + std::to_string(response.status) +
                             " at " + apiUrl + ".");
        return ReadTtrssAnswer(response.body, apiUrl);
    }

    // The password travels only in the request body and never into an error sentence.
    void Login() {
        sessionId.clear();
        TTtrssAnswer answer = Post({{"op", "login"}, {"user", userName}, {"password", password}});
        if (answer.status != 0)
            throw ESyncError(TtrssErrorMessage(answer.errorCode));
        sessionId = TtrssSessionOf(answer.content);
    }

    // A call within the session: logs in first when there is none, and once more when the
    // server no longer knows the session (expired, or ended on the server). The answer's content.
    Json Call(Json request) {
        if (sessionId.empty())
            Login();
        // Set on each attempt, since a retry must carry the new session.
        request["sid"] = sessionId;
        TTtrssAnswer answer = Post(request);
        // Only NOT_LOGGED_IN earns a retry, and only one: a second refusal is reported, so a
        // server that keeps dropping sessions cannot cause a loop.
        if (answer.status != 0 && answer.errorCode == "NOT_LOGGED_IN") {
            Login();
            request["sid"] = sessionId;
            answer = Post(request);
        }
        if (answer.status != 0)
            throw ESyncError(TtrssErrorMessage(answer.errorCode));
        return std::move(answer.content);
    }
};

// TtrssApiUrl runs here, so a bad address throws at construction, before any request is sent.
TTtrssClient::TTtrssClient(const std::string& serverAddress, std::string userName,
                           std::string password, THttpClientSettings settings)
    : impl_(std::make_unique<Impl>(TtrssApiUrl(serverAddress), std::move(userName),
                                   std::move(password), std::move(settings))) {}

// Defined where Impl is complete, since unique_ptr must see its full type to destroy it.
TTtrssClient::~TTtrssClient() = default;

void TTtrssClient::Login() {
    impl_->Login();
}

std::vector<TTtrssCategory> TTtrssClient::GetCategories() {
    // include_empty lists categories without feeds too.
    return TtrssCategoriesOf(impl_->Call({{"op", "getCategories"}, {"include_empty", true}}));
}

std::vector<TTtrssFeed> TTtrssClient::GetFeeds() {
    // -3: every real feed, whatever its category.
    return TtrssFeedsOf(impl_->Call({{"op", "getFeeds"}, {"cat_id", -3}}));
}

std::vector<TTtrssHeadline> TTtrssClient::GetHeadlines(std::int64_t feedId, std::int64_t sinceId,
                                                       int skip, bool withContent,
                                                       const std::string& viewMode) {
    // Excerpts are off and content comes only when asked, which keeps pages small; limit asks for
    // a full page.
    Json request = {{"op", "getHeadlines"},        {"feed_id", feedId},
                    {"limit", kTtrssPageSize},     {"skip", skip},
                    {"view_mode", viewMode},       {"is_cat", false},
                    {"show_content", withContent}, {"show_excerpt", false}};
    // since_id is sent only for a positive mark; without it the page starts at skip among all
    // headlines.
    if (sinceId > 0)
        request["since_id"] = sinceId;
    return TtrssHeadlinesOf(impl_->Call(std::move(request)));
}

// Pages through headlines without content and gathers their ids in a set, so an id repeated across
// pages counts once. For example, 450 unread give pages of 200, 200 and 50; the third is short, so
// paging ends with 450 ids.
TTtrssIdList TTtrssClient::AllHeadlineIds(std::int64_t feedId, const std::string& viewMode) {
    TTtrssIdList list;
    std::set<std::int64_t> seen;
    for (int skip = 0;; skip += kTtrssPageSize) {
        auto page = GetHeadlines(feedId, 0, skip, false, viewMode);
        bool advanced = false;
        for (const auto& headline : page) {
            // Checked before inserting, so the list never exceeds kTtrssMaxListedIds. complete
            // turns false only when one more headline arrives after the limit is reached.
            if (seen.size() >= kTtrssMaxListedIds) {
                list.complete = false;
                break;
            }
            // The insert runs first, so every new id is stored even when advanced is already true.
            advanced = seen.insert(headline.id).second || advanced;
        }
        if (!list.complete || !advanced || page.size() < static_cast<std::size_t>(kTtrssPageSize))
            break;
    }
    // std::set yields the ids in ascending order.
    list.ids.assign(seen.begin(), seen.end());
    return list;
}

int TTtrssClient::UpdateArticles(const std::vector<std::int64_t>& ids, TTtrssField field,
                                 bool value) {
    // An empty list makes no call and reports 0.
    if (ids.empty())
        return 0;
    // The server reads article_ids as a comma-separated text only; an array makes it fail.
    std::string list;
    // For example, {3, 17, 42} gives "3,17,42".
    for (auto id : ids)
        list += (list.empty() ? "" : ",") + std::to_string(id);
    // field sends the enum's number (Starred 0, Published 1, Unread 2), and mode is 1 to set or 0
    // to clear.
    return TtrssUpdatedCountOf(impl_->Call({{"op", "updateArticle"},
                                            {"article_ids", list},
                                            {"field", static_cast<int>(field)},
                                            {"mode", value ? 1 : 0}}));
}

// categoryId goes through as given, 0 for none; the answer's status code decides the result in
// TtrssSubscribedFeedOf.
std::int64_t TTtrssClient::SubscribeToFeed(const std::string& url, std::int64_t categoryId) {
    return TtrssSubscribedFeedOf(
        impl_->Call({{"op", "subscribeToFeed"}, {"feed_url", url}, {"category_id", categoryId}}),
        url);
}

bool TTtrssClient::UnsubscribeFeed(std::int64_t feedId) {
    try {
        impl_->Call({{"op", "unsubscribeFeed"}, {"feed_id", feedId}});
    } catch (const ESyncError& error) {
        // FEED_NOT_FOUND is recognised by comparing sentences, because Call throws only the text
        // TtrssErrorMessage built. Any other failure is rethrown.
        if (std::string(error.what()) == TtrssErrorMessage("FEED_NOT_FOUND"))
            return false;
        throw;
    }
    return true;
}

} // namespace brontle
