#include "sync/BRTtrssClient.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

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

// The sentence for an error code the API answers with "status":1.
std::string ApiErrorMessage(const std::string& code) {
    if (code == "LOGIN_ERROR")
        return kServerName + " refused the user name or password.";
    if (code == "API_DISABLED")
        return kServerName + " does not allow API access for this user: turn on \"Enable API\" "
                             "in the user's preferences on the server.";
    if (code == "NOT_LOGGED_IN")
        return kServerName + " ended the session and did not accept a new login.";
    return kServerName + " reported an error: " + (code.empty() ? "(none given)" : code) + ".";
}

// A JSON integer that may have come as a number or a numeric string.
std::int64_t IntOf(const Json& value, std::int64_t fallback = 0) {
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number())
        return static_cast<std::int64_t>(value.get<double>());
    if (value.is_string()) {
        try {
            return std::stoll(value.get<std::string>());
        } catch (const std::exception&) {
        }
    }
    return fallback;
}

std::string TextOf(const Json& object, const char* key) {
    auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool BoolOf(const Json& object, const char* key, bool fallback) {
    auto found = object.find(key);
    if (found == object.end())
        return fallback;
    if (found->is_boolean())
        return found->get<bool>();
    return IntOf(*found, fallback ? 1 : 0) != 0;
}

const Json& ArrayContent(const Json& content, const char* what) {
    if (!content.is_array())
        throw ESyncError(kServerName + " sent " + what + " in a form this program does not know.");
    return content;
}

std::string ErrorCode(const Json& answer) {
    const Json& content = answer["content"];
    return content.is_object() ? TextOf(content, "error") : std::string();
}

TTtrssHeadline HeadlineOf(const Json& item) {
    if (!item.is_object() || !item.contains("id"))
        throw ESyncError(kServerName + " sent a headline without an id.");
    TTtrssHeadline headline;
    headline.id = IntOf(item["id"]);
    headline.feedId = static_cast<int>(IntOf(item.value("feed_id", Json(0))));
    headline.unread = BoolOf(item, "unread", true);
    headline.marked = BoolOf(item, "marked", false);
    headline.published = BoolOf(item, "published", false);
    headline.updated = IntOf(item.value("updated", Json(0)));
    headline.title = TextOf(item, "title");
    headline.link = TextOf(item, "link");
    headline.author = TextOf(item, "author");
    headline.content = TextOf(item, "content");
    return headline;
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
    std::string sessionId;
    THttpClient http;

    Impl(std::string url, std::string user, std::string pass, THttpClientSettings settings)
        : apiUrl(std::move(url)), userName(std::move(user)), password(std::move(pass)),
          http(std::move(settings)) {}

    // One POST; the answer's object, or ESyncError for anything that is not an API answer.
    Json Post(const Json& request) {
        THttpRequest post;
        post.method = "POST";
        post.url = apiUrl;
        post.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
        post.body = request.dump();
        THttpResponse response;
        try {
            response = http.Perform(post);
        } catch (const EHttpAborted&) {
            throw;
        } catch (const EHttpError& error) {
            throw ESyncError("Cannot reach the Tiny Tiny RSS server at " + apiUrl + ": " +
                             error.what());
        }
        if (response.status != 200)
            throw ESyncError(kServerName + " answered HTTP " + std::to_string(response.status) +
                             " at " + apiUrl + ".");
        std::string body = Trim(response.body);
        if (body.empty())
            throw ESyncError(kServerName + " sent an empty answer.");
        if (body.front() == '<')
            throw ESyncError("The server at " + apiUrl +
                             " answered with a web page, not with the Tiny Tiny RSS API: check "
                             "the server address.");
        Json answer = Json::parse(body, nullptr, false);
        if (answer.is_discarded())
            throw ESyncError(kServerName +
                             "'s answer is not complete JSON (it may have been cut off).");
        if (!answer.is_object() || !answer.contains("status") || !answer.contains("content"))
            throw ESyncError("The server at " + apiUrl +
                             " did not answer as the Tiny Tiny RSS API: check the server address.");
        return answer;
    }

    void Login() {
        sessionId.clear();
        Json answer = Post({{"op", "login"}, {"user", userName}, {"password", password}});
        if (IntOf(answer["status"]) != 0)
            throw ESyncError(ApiErrorMessage(ErrorCode(answer)));
        const Json& content = answer["content"];
        std::string session = content.is_object() ? TextOf(content, "session_id") : std::string();
        if (session.empty())
            throw ESyncError(kServerName + " accepted the login but sent no session.");
        sessionId = session;
    }

    // A call within the session: logs in first when there is none, and once more when the
    // server no longer knows the session (expired, or ended on the server). The answer's content.
    Json Call(Json request) {
        if (sessionId.empty())
            Login();
        request["sid"] = sessionId;
        Json answer = Post(request);
        if (IntOf(answer["status"]) != 0 && ErrorCode(answer) == "NOT_LOGGED_IN") {
            Login();
            request["sid"] = sessionId;
            answer = Post(request);
        }
        if (IntOf(answer["status"]) != 0)
            throw ESyncError(ApiErrorMessage(ErrorCode(answer)));
        return answer["content"];
    }
};

TTtrssClient::TTtrssClient(const std::string& serverAddress, std::string userName,
                           std::string password, THttpClientSettings settings)
    : impl_(std::make_unique<Impl>(TtrssApiUrl(serverAddress), std::move(userName),
                                   std::move(password), std::move(settings))) {}

TTtrssClient::~TTtrssClient() = default;

void TTtrssClient::Login() {
    impl_->Login();
}

std::vector<TTtrssCategory> TTtrssClient::GetCategories() {
    Json content = impl_->Call({{"op", "getCategories"}, {"include_empty", true}});
    std::vector<TTtrssCategory> categories;
    for (const Json& item : ArrayContent(content, "its categories")) {
        if (!item.is_object())
            continue;
        TTtrssCategory category;
        category.id = static_cast<int>(IntOf(item.value("id", Json(0))));
        category.title = TextOf(item, "title");
        if (category.id > 0)
            categories.push_back(std::move(category));
    }
    return categories;
}

std::vector<TTtrssFeed> TTtrssClient::GetFeeds() {
    // -3: every real feed, whatever its category.
    Json content = impl_->Call({{"op", "getFeeds"}, {"cat_id", -3}});
    std::vector<TTtrssFeed> feeds;
    for (const Json& item : ArrayContent(content, "its feeds")) {
        if (!item.is_object())
            continue;
        TTtrssFeed feed;
        feed.id = static_cast<int>(IntOf(item.value("id", Json(0))));
        feed.categoryId = static_cast<int>(IntOf(item.value("cat_id", Json(0))));
        feed.title = TextOf(item, "title");
        feed.url = TextOf(item, "feed_url");
        if (feed.id > 0)
            feeds.push_back(std::move(feed));
    }
    return feeds;
}

std::vector<TTtrssHeadline> TTtrssClient::GetHeadlines(int feedId, std::int64_t sinceId, int skip,
                                                       bool withContent,
                                                       const std::string& viewMode) {
    Json request = {{"op", "getHeadlines"},        {"feed_id", feedId},
                    {"limit", kTtrssPageSize},     {"skip", skip},
                    {"view_mode", viewMode},       {"is_cat", false},
                    {"show_content", withContent}, {"show_excerpt", false}};
    if (sinceId > 0)
        request["since_id"] = sinceId;
    Json content = impl_->Call(std::move(request));
    std::vector<TTtrssHeadline> headlines;
    for (const Json& item : ArrayContent(content, "its headlines"))
        headlines.push_back(HeadlineOf(item));
    return headlines;
}

std::vector<std::int64_t> TTtrssClient::AllHeadlineIds(int feedId, const std::string& viewMode) {
    std::vector<std::int64_t> ids;
    for (int skip = 0;; skip += kTtrssPageSize) {
        auto page = GetHeadlines(feedId, 0, skip, false, viewMode);
        for (const auto& headline : page)
            ids.push_back(headline.id);
        if (page.size() < static_cast<std::size_t>(kTtrssPageSize))
            break;
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

int TTtrssClient::UpdateArticles(const std::vector<std::int64_t>& ids, TTtrssField field,
                                 bool value) {
    if (ids.empty())
        return 0;
    // The server reads article_ids as a comma-separated text only; an array makes it fail.
    std::string list;
    for (auto id : ids)
        list += (list.empty() ? "" : ",") + std::to_string(id);
    Json content = impl_->Call({{"op", "updateArticle"},
                                {"article_ids", list},
                                {"field", static_cast<int>(field)},
                                {"mode", value ? 1 : 0}});
    if (!content.is_object() || TextOf(content, "status") != "OK")
        throw ESyncError(kServerName + " did not confirm the change of the articles' states.");
    return static_cast<int>(IntOf(content.value("updated", Json(0))));
}

int TTtrssClient::SubscribeToFeed(const std::string& url, int categoryId) {
    Json content =
        impl_->Call({{"op", "subscribeToFeed"}, {"feed_url", url}, {"category_id", categoryId}});
    // The outcome is in content.status.code, with the call itself reported as a success.
    const Json status = content.is_object() ? content.value("status", Json()) : Json();
    const std::int64_t code = status.is_object() ? IntOf(status.value("code", Json(-1)), -1) : -1;
    switch (code) {
    case 0:
    case 1:
        return static_cast<int>(IntOf(status.value("feed_id", Json(0))));
    case 2:
        throw ESyncError(kServerName + " says the address is not valid: " + url);
    case 3:
        throw ESyncError(kServerName + " found no feed at " + url + " (it is a web page).");
    case 4:
        throw ESyncError(kServerName + " found several feeds at " + url +
                         ": subscribe to one of them by its own address.");
    case 5:
        throw ESyncError(kServerName + " could not download " + url + ": " +
                         TextOf(status, "message"));
    default:
        throw ESyncError(kServerName + " did not say whether it subscribed to " + url + ".");
    }
}

bool TTtrssClient::UnsubscribeFeed(int feedId) {
    try {
        impl_->Call({{"op", "unsubscribeFeed"}, {"feed_id", feedId}});
    } catch (const ESyncError& error) {
        if (std::string(error.what()) == ApiErrorMessage("FEED_NOT_FOUND"))
            return false;
        throw;
    }
    return true;
}

} // namespace brontle
