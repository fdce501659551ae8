/*
 * Talks to a Google Reader API server over HTTP: it logs in with ClientLogin, lists subscriptions
 * and folder labels, pages through item streams and item ids, fetches items by id, and changes
 * tags and subscriptions. Every public call goes through Impl::Call, which logs in on first use,
 * logs in once more after a 401, and turns other non-200 answers into ESyncError (a bare 400 into
 * ERefused). Impl holds the shared state: the API base, which Login may extend with FreshRSS's
 * path, the auth token, and a write token that Login clears and WriteToken fetches when needed.
 * The helpers read JSON fields leniently and give empty text or 0 for missing or odd members.
 */
#include "sync/BRGreaderClient.h"

#include "common/BREscape.h"
#include "common/BRUri.h"
#include "sync/BRTtrssAnswer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <functional>
#include <limits>

namespace brontle {

using Json = nlohmann::json;

namespace {

const std::string kServerName = "The Google Reader API server";
const std::string kFreshRssApiPath = "/api/greader.php";
// GreaderLongItemId writes this prefix before 16 hex digits. GreaderItemIdOf reads back only the
// hex after the last '/', so it does not check the prefix.
constexpr std::string_view kLongIdPrefix = "tag:google.com,2005:reader/item/";

// Strips spaces, tabs, CR and LF from both ends. Empty or all-blank text gives "". Example: "
// \tabc\r\n" gives "abc".
std::string Trim(std::string_view text) {
    const char* space = " \t\r\n";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    return std::string(text.substr(first, text.find_last_not_of(space) - first + 1));
}

bool StartsWithText(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(),
                      [](char a, char b) { return std::tolower(a) == std::tolower(b); });
}

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Send treats these statuses as errors, because SyncSettings turns redirect following off.
bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The address a redirect names, for a message: resolved, without control characters and past
// a sensible length.
std::string RedirectTarget(const std::string& url, const std::string& location) {
    std::string target;
    try {
        // The Location value is resolved against the requested url. A value TBRUri cannot parse is
        // shown as it came, trimmed.
        target = TBRUri(url, Trim(location)).FullUri(UriFragment);
    } catch (const EUriError&) {
        target = Trim(location);
    }
    // Bytes below 0x20 are dropped so the message stays on one line. An address left empty is
    // shown as "(no address)".
    target.erase(std::remove_if(target.begin(), target.end(),
                                [](char c) { return static_cast<unsigned char>(c) < 0x20; }),
                 target.end());
    // A longer address keeps its first 300 characters and gets "..." added, 303 characters in all.
    constexpr std::size_t kShown = 300;
    if (target.size() > kShown)
        target = target.substr(0, kShown) + "...";
    return target.empty() ? "(no address)" : target;
}

using TForm = std::vector<std::pair<std::string, std::string>>;

// Joins the pairs as name=value with '&' in between. Only the values are escaped; names go in as
// given. Order and repeated names are kept, and the repeated "i" fields of item calls depend on
// that.
std::string Encoded(const TForm& form) {
    std::string text;
    for (const auto& [name, value] : form)
        text += (text.empty() ? "" : "&") + name + "=" + EscapeUrlComponent(value);
    return text;
}

// A server that refused a call with a bare 400, which is all FreshRSS says for "no such feed",
// "already subscribed", "not a feed" and "unknown call" alike.
class ERefused : public ESyncError {
public:
    using ESyncError::ESyncError;
};

// Gives null when `object` is not a JSON object or has no such key, so callers may pass any JSON
// value.
const Json* Member(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    auto found = object.find(key);
    return found != object.end() ? &*found : nullptr;
}

// Gives empty text unless the member exists and is a string.
std::string TextField(const Json& object, const char* key) {
    const Json* member = Member(object, key);
    return member && member->is_string() ? member->get<std::string>() : std::string();
}

// Reads a signed integer as it is. An unsigned value above the int64 maximum gives 0. A string
// counts only when from_chars reads all of it as a decimal number. Anything else, such as 1.5,
// gives 0. Examples: "1700000000" gives 1700000000, and "17x" gives 0.
std::int64_t IntField(const Json& object, const char* key) {
    const Json* member = Member(object, key);
    if (!member)
        return 0;
    if (member->is_number_integer())
        return member->get<std::int64_t>();
    if (member->is_number_unsigned()) {
        auto value = member->get<std::uint64_t>();
        return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                   ? 0
                   : static_cast<std::int64_t>(value);
    }
    if (member->is_string()) {
        const std::string& text = member->get_ref<const std::string&>();
        std::int64_t value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        return error == std::errc() && end == text.data() + text.size() ? value : 0;
    }
    return 0;
}

// The returned reference points into `object` or at a static empty array, so it is valid only
// while `object` lives. The callers loop over it while their answer is still in scope. Any member
// that is not an array throws, and the message names `what`.
const Json& ArrayMember(const Json& object, const char* key, const char* what) {
    static const Json empty = Json::array();
    const Json* member = Member(object, key);
    if (!member)
        return empty; // FreshRSS leaves out an empty list's member at times
    if (!member->is_array())
        throw ESyncError(kServerName + " sent " + what + " in a form this program does not know.");
    return *member;
}

// The first href of a list of links (canonical, alternate).
std::string FirstHref(const Json& item, const char* key) {
    // Link entries with no non-empty "href" are skipped. A missing member or one that is not an
    // array gives "".
    const Json* links = Member(item, key);
    if (!links || !links->is_array())
        return {};
    for (const Json& link : *links) {
        std::string href = TextField(link, "href");
        if (!href.empty())
            return href;
    }
    return {};
}

// Takes the name after kGreaderLabelPrefix, or after "/label/" (7 characters, hence mark + 7) in a
// "user/..." id. Any other id, such as a state, gives "". The callers treat "" as "not a label".
std::string LabelNameOf(const std::string& id) {
    const std::string prefix = kGreaderLabelPrefix;
    if (id.compare(0, prefix.size(), prefix) == 0)
        return id.substr(prefix.size());
    // Other users' label form: "user/<number>/label/<name>".
    auto mark = id.find("/label/");
    if (id.compare(0, 5, "user/") == 0 && mark != std::string::npos)
        return id.substr(mark + 7);
    return {};
}

// `state` minus its first six characters (the length of "user/-") must end the category. That way
// both the "user/-" form and a numbered user's form match.
bool IsState(const std::string& category, const char* state) {
    // "user/-/state/..." or "user/<number>/state/...": the state's name after "/state/".
    const std::string name = std::string(state).substr(std::string("user/-").size());
    return category.compare(0, 5, "user/") == 0 && EndsWith(category, name);
}

// Throws only when the id cannot be read. Other missing fields stay empty or 0.
TGreaderItem ItemOf(const Json& entry) {
    auto id = GreaderItemIdOf(TextField(entry, "id"));
    if (!id)
        throw ESyncError(kServerName + " sent an item without a readable id.");
    TGreaderItem item;
    item.id = *id;
    if (const Json* origin = Member(entry, "origin"))
        item.feedStreamId = TextField(*origin, "streamId");
    if (const Json* categories = Member(entry, "categories"); categories && categories->is_array())
        for (const Json& category : *categories) {
            if (!category.is_string())
                continue; // a feed's own categories come unprefixed: nothing of ours
            const std::string& text = category.get_ref<const std::string&>();
            // The flags only ever go from false to true, so one matching category is enough to set
            // each one.
            item.read = item.read || IsState(text, kGreaderRead);
            item.starred = item.starred || IsState(text, kGreaderStarred);
        }
    item.published = IntField(entry, "published");
    item.storedUsec = IntField(entry, "timestampUsec");
    // When timestampUsec is missing or not positive, crawlTimeMsec is converted from milliseconds
    // to microseconds. Example: 1700000000000 becomes 1700000000000000.
    if (item.storedUsec <= 0)
        item.storedUsec = IntField(entry, "crawlTimeMsec") * 1000;
    item.title = GreaderPlainTitle(TextField(entry, "title"));
    item.link = FirstHref(entry, "canonical");
    if (item.link.empty())
        item.link = FirstHref(entry, "alternate");
    item.author = TextField(entry, "author");
    // The summary's "content" wins. The content member's text is used only when the summary gave
    // nothing.
    for (const char* body : {"summary", "content"})
        if (const Json* part = Member(entry, body); part && item.content.empty())
            item.content = TextField(*part, "content");
    return item;
}

} // namespace

std::string GreaderApiUrl(const std::string& serverAddress) {
    std::string url = Trim(serverAddress);
    if (!StartsWithText(url, "http://") && !StartsWithText(url, "https://"))
        throw ESyncError("The server address must start with http:// or https://: " + url);
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    return url;
}

// Reads two forms. Plain digits without a leading zero are read as decimal. Anything else is read
// as hex from the part after its last '/'. Examples: "12345" gives 12345, and a long id ending
// "/000000000000002a" gives 42. Zero, trailing junk and values above the int64 maximum give
// nothing, so "0" gives nothing.
std::optional<std::int64_t> GreaderItemIdOf(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    std::uint64_t value = 0;
    const bool decimal = text.front() != '0' && std::all_of(text.begin(), text.end(), [](char c) {
                             return c >= '0' && c <= '9';
                         });
    std::string_view digits = text;
    if (!decimal)
        digits =
            digits.substr(digits.rfind('/') == std::string_view::npos ? 0 : digits.rfind('/') + 1);
    if (digits.empty())
        return std::nullopt;
    auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), value, decimal ? 10 : 16);
    if (error != std::errc() || end != digits.data() + digits.size() || value == 0 ||
        value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// Writes the id as 16 lowercase hex digits padded with zeros. Example: 42 gives the prefix
// followed by "000000000000002a", which GreaderItemIdOf reads back as 42.
std::string GreaderLongItemId(std::int64_t id) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(id));
    return std::string(kLongIdPrefix) + hex;
}

// Replaces every occurrence of each listed multibyte sequence with its single plain character. The
// search goes on one past the replaced character.
std::string GreaderPlainTitle(std::string title) {
    static const std::pair<std::string_view, char> kLookAlikes[] = {
        {"\xEF\xBC\x86", '&'}, {"\xEF\xBC\x9C", '<'}, {"\xEF\xBC\x9E", '>'}};
    for (const auto& [wide, plain] : kLookAlikes)
        for (auto at = title.find(wide); at != std::string::npos; at = title.find(wide, at + 1))
            title.replace(at, wide.size(), 1, plain);
    return title;
}

struct TGreaderClient::Impl {
    // The API base, without trailing slashes. Login may add kFreshRssApiPath to it, and every
    // request address starts with it.
    std::string baseUrl;
    std::string userName;
    std::string password;
    std::string auth;  // the ClientLogin token
    std::string token; // the write token of edit-tag
    THttpClient http;

    Impl(std::string url, std::string user, std::string pass, THttpClientSettings settings)
        : baseUrl(std::move(url)), userName(std::move(user)), password(std::move(pass)),
          http(SyncSettings(std::move(settings))) {}

    // Redirects are not followed, so that Send can report where they point. A body limit of 0, or
    // one above kTtrssMaxAnswerBytes, is set to that cap.
    static THttpClientSettings SyncSettings(THttpClientSettings settings) {
        settings.followRedirects = false;
        if (settings.maxBodyBytes == 0 || settings.maxBodyBytes > kTtrssMaxAnswerBytes)
            settings.maxBodyBytes = kTtrssMaxAnswerBytes;
        return settings;
    }

    // One request; its answer with any status but a redirect.
    THttpResponse Send(const std::string& method, const std::string& url, const std::string& body,
                       bool authorized) {
        THttpRequest request;
        request.method = method;
        request.url = url;
        // Only authorized calls carry the ClientLogin token; LoginAt sends without it.
        if (authorized)
            request.headers.push_back({"Authorization", "GoogleLogin auth=" + auth});
        // Only a POST sends `body`, as a form. For a GET the body argument is ignored.
        if (method == "POST") {
            request.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
            request.body = body;
        }
        THttpResponse response;
        // A cancellation passes through unchanged. An answer over the size limit becomes
        // EGreaderTooLarge, and any other transport failure becomes an ESyncError naming the base.
        try {
            response = http.Perform(request, [](long status) { return status == 200; });
        } catch (const EHttpAborted&) {
            throw;
        } catch (const EHttpTooLarge&) {
            throw EGreaderTooLarge(TtrssTooLargeMessage(http.settings().maxBodyBytes));
        } catch (const EHttpError& error) {
            throw ESyncError("Cannot reach the Google Reader API server at " + baseUrl + ": " +
                             error.what());
        }
        // A redirect becomes an error naming its target. Every other status goes back to the
        // caller to judge.
        if (IsRedirect(response.status))
            throw ESyncError("The server redirected to " +
                             RedirectTarget(url, response.Header("Location")) +
                             "; check the address.");
        return response;
    }

    // Logs in at one API base: true with the token, false when that base has no API there.
    bool LoginAt(const std::string& base) {
        auto response = Send("POST", base + "/accounts/ClientLogin",
                             Encoded({{"Email", userName}, {"Passwd", password}}), false);
        // A refused password throws at once, without trying FreshRSS's path. Any other non-200
        // status only means this base has no API.
        if (response.status == 401 || response.status == 403)
            throw ESyncError(kServerName +
                             " refused the user name or password. FreshRSS and Miniflux want the "
                             "API password set in the user's profile on the server, not the "
                             "password of their web pages.");
        if (response.status != 200)
            return false;
        std::string_view body = response.body;
        // Scans the body line by line for "Auth=" followed by at least one character. Each line is
        // trimmed, so CRLF endings work. A 200 answer with no such line counts as no API at this
        // base.
        for (std::size_t start = 0; start < body.size();) {
            auto end = body.find('\n', start);
            std::string line = Trim(body.substr(
                start, end == std::string_view::npos ? std::string_view::npos : end - start));
            if (line.compare(0, 5, "Auth=") == 0 && line.size() > 5) {
                auth = line.substr(5);
                return true;
            }
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
        return false;
    }

    void Login() {
        // Both tokens are cleared first. A failed login leaves neither, and a write token from an
        // earlier login is never sent again.
        auth.clear();
        token.clear();
        if (LoginAt(baseUrl))
            return;
        // FreshRSS's address as people know it, without the API's own path.
        if (!EndsWith(baseUrl, ".php") && LoginAt(baseUrl + kFreshRssApiPath)) {
            // From here on, the longer address is the base for every later call.
            baseUrl += kFreshRssApiPath;
            return;
        }
        throw ESyncError("The server at " + baseUrl +
                         " does not answer as the Google Reader API: check the server address "
                         "(for FreshRSS it ends in /api/greader.php).");
    }

    // An authorized call; a refused login (401) logs in once more and repeats the call. `body`
    // is made for each attempt, as it may carry the write token.
    THttpResponse Call(const std::string& method, const std::string& pathAndQuery,
                       const std::function<std::string()>& body = {}) {
        // The first call logs in on its own. A failed login throws before anything is sent.
        if (auth.empty())
            Login();
        auto response = Send(method, baseUrl + pathAndQuery, body ? body() : "", true);
        // After one 401, the client logs in again and sends once more. `body` runs again, and
        // since Login cleared the write token, EditTag's form gets a fresh one. A second 401
        // throws.
        if (response.status == 401) {
            Login();
            response = Send(method, baseUrl + pathAndQuery, body ? body() : "", true);
            if (response.status == 401)
                throw ESyncError(kServerName + " does not accept its own login any more.");
        }
        // A bare 400 becomes ERefused so that Subscribe and Unsubscribe can tell it apart.
        // Messages show at most the first 60 characters of the path.
        if (response.status == 400)
            throw ERefused(kServerName + " refused the call " + pathAndQuery.substr(0, 60) +
                           " without giving a reason.");
        if (response.status != 200)
            throw ESyncError(kServerName + " answered HTTP " + std::to_string(response.status) +
                             " at " + baseUrl + pathAndQuery.substr(0, 60) + ".");
        return response;
    }

    Json CallJson(const std::string& pathAndQuery) {
        return JsonOf(Call("GET", pathAndQuery).body);
    }

    // A blank answer and one starting with '<' get their own messages before any parsing. A parsed
    // answer that is not an object is rejected, so callers can rely on Member working.
    Json JsonOf(std::string_view body) {
        auto first = body.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos)
            throw ESyncError(kServerName + " sent an empty answer.");
        if (body[first] == '<')
            throw ESyncError("The server at " + baseUrl +
                             " answered with a web page, not with the Google Reader API: check "
                             "the server address.");
        Json answer = ParseSyncJson(body, kServerName);
        if (!answer.is_object())
            throw ESyncError(kServerName + " sent an answer this program does not know.");
        return answer;
    }

    // The write token is cached until the next Login. Fetching it goes through Call, which may
    // itself log in. Inside EditTag's body it is fetched after any re-login.
    const std::string& WriteToken() {
        if (token.empty()) {
            if (auth.empty())
                Login();
            token = Trim(Call("GET", "/reader/api/0/token").body);
        }
        return token;
    }
};

// GreaderApiUrl checks the address before Impl is built, so a bad scheme throws here. No request
// is sent until the first call.
TGreaderClient::TGreaderClient(const std::string& serverAddress, std::string userName,
                               std::string password, THttpClientSettings settings)
    : impl_(std::make_unique<Impl>(GreaderApiUrl(serverAddress), std::move(userName),
                                   std::move(password), std::move(settings))) {}

TGreaderClient::~TGreaderClient() = default;

void TGreaderClient::Login() {
    impl_->Login();
}

std::vector<TGreaderSubscription> TGreaderClient::Subscriptions() {
    // Only entries whose id starts with "feed/" are kept. For each category, the name comes from
    // its id in label form, or else from its "label" text. Categories with neither are dropped.
    Json answer = impl_->CallJson("/reader/api/0/subscription/list?output=json");
    std::vector<TGreaderSubscription> subscriptions;
    for (const Json& entry : ArrayMember(answer, "subscriptions", "its subscriptions")) {
        TGreaderSubscription subscription;
        subscription.streamId = TextField(entry, "id");
        subscription.title = GreaderPlainTitle(TextField(entry, "title"));
        subscription.url = TextField(entry, "url");
        if (const Json* categories = Member(entry, "categories");
            categories && categories->is_array())
            for (const Json& category : *categories) {
                std::string name = LabelNameOf(TextField(category, "id"));
                if (name.empty())
                    name = TextField(category, "label");
                if (!name.empty())
                    subscription.labels.push_back(std::move(name));
            }
        if (subscription.streamId.compare(0, 5, "feed/") == 0)
            subscriptions.push_back(std::move(subscription));
    }
    return subscriptions;
}

std::vector<std::string> TGreaderClient::FolderLabels() {
    // Keeps a tag only when its id is in label form and its type is "folder" or missing. States
    // and other ids give an empty name and are skipped.
    Json answer = impl_->CallJson("/reader/api/0/tag/list?output=json");
    std::vector<std::string> labels;
    for (const Json& entry : ArrayMember(answer, "tags", "its labels")) {
        const std::string type = TextField(entry, "type");
        std::string name = LabelNameOf(TextField(entry, "id"));
        // Servers that do not tell folders from item labels have folders only.
        if (!name.empty() && (type.empty() || type == "folder"))
            labels.push_back(std::move(name));
    }
    return labels;
}

TGreaderItemPage TGreaderClient::StreamContents(const std::string& stream, int count,
                                                std::int64_t since,
                                                const std::string& continuation) {
    // The stream goes into the path, escaped with EscapeUrlCharacters. A count below 1 is sent as
    // 1. "ot" is added only for a positive `since`, and "c" only for a non-empty continuation.
    std::string query = "/reader/api/0/stream/contents/" + EscapeUrlCharacters(stream) +
                        "?output=json&n=" + std::to_string(std::max(count, 1));
    if (since > 0)
        query += "&ot=" + std::to_string(since);
    if (!continuation.empty())
        query += "&c=" + EscapeUrlComponent(continuation);
    Json answer = impl_->CallJson(query);
    TGreaderItemPage page;
    const Json& items = ArrayMember(answer, "items", "its items");
    page.items.reserve(items.size());
    // One item with an unreadable id makes ItemOf throw, and the whole page fails.
    for (const Json& entry : items)
        page.items.push_back(ItemOf(entry));
    // Empty when the answer has no continuation text.
    page.continuation = TextField(answer, "continuation");
    return page;
}

TGreaderIdPage TGreaderClient::ItemIds(const std::string& stream, const std::string& exclude,
                                       int count, std::int64_t since,
                                       const std::string& continuation) {
    std::string query =
        "/reader/api/0/stream/items/ids?output=json&s=" + EscapeUrlComponent(stream) +
        "&n=" + std::to_string(std::max(count, 1));
    if (!exclude.empty())
        query += "&xt=" + EscapeUrlComponent(exclude);
    if (since > 0)
        query += "&ot=" + std::to_string(since);
    if (!continuation.empty())
        query += "&c=" + EscapeUrlComponent(continuation);
    Json answer = impl_->CallJson(query);
    TGreaderIdPage page;
    for (const Json& entry : ArrayMember(answer, "itemRefs", "its item ids")) {
        // Takes ids as strings in either form, or as JSON integers. Unreadable ids are skipped
        // here rather than failing the page.
        auto id = GreaderItemIdOf(TextField(entry, "id"));
        if (!id && Member(entry, "id") && Member(entry, "id")->is_number_integer())
            id = Member(entry, "id")->get<std::int64_t>();
        if (id)
            page.ids.push_back(*id);
    }
    page.continuation = TextField(answer, "continuation");
    return page;
}

std::vector<TGreaderItem> TGreaderClient::ItemContents(const std::vector<std::int64_t>& ids) {
    std::vector<TGreaderItem> items;
    // No ids means no request is sent.
    if (ids.empty())
        return items;
    // The ids go as repeated "i" fields in long form. Because this is a POST, the answer is parsed
    // through JsonOf directly.
    auto response = impl_->Call("POST", "/reader/api/0/stream/items/contents?output=json", [&] {
        TForm form;
        for (auto id : ids)
            form.push_back({"i", GreaderLongItemId(id)});
        return Encoded(form);
    });
    Json answer = impl_->JsonOf(response.body);
    for (const Json& entry : ArrayMember(answer, "items", "its items"))
        items.push_back(ItemOf(entry));
    return items;
}

void TGreaderClient::EditTag(const std::vector<std::int64_t>& ids, const std::string& add,
                             const std::string& remove) {
    // No ids means no request. "a" and "r" are sent only when given. The write token "T" is taken
    // inside the body, so a retry after a new login carries the new token.
    if (ids.empty())
        return;
    impl_->Call("POST", "/reader/api/0/edit-tag", [&] {
        TForm form;
        for (auto id : ids)
            form.push_back({"i", GreaderLongItemId(id)});
        if (!add.empty())
            form.push_back({"a", add});
        if (!remove.empty())
            form.push_back({"r", remove});
        form.push_back({"T", impl_->WriteToken()});
        return Encoded(form);
    });
}

void TGreaderClient::Subscribe(const std::string& url, const std::string& label) {
    try {
        impl_->Call("POST", "/reader/api/0/subscription/edit", [&] {
            // The stream is "feed/" plus the url, and a label becomes kGreaderLabelPrefix plus its
            // name. Only a bare 400 becomes the explanatory message; other errors pass through
            // unchanged.
            TForm form = {{"ac", "subscribe"}, {"s", "feed/" + url}};
            if (!label.empty())
                form.push_back({"a", kGreaderLabelPrefix + label});
            return Encoded(form);
        });
    } catch (const ERefused&) {
        throw ESyncError(kServerName + " did not subscribe to " + url +
                         " and gives no reason: the address may give no feed, or the server "
                         "could not fetch it.");
    }
}

void TGreaderClient::EditSubscription(const std::string& streamId, const std::string& title,
                                      const std::string& addLabel, const std::string& removeLabel) {
    impl_->Call("POST", "/reader/api/0/subscription/edit", [&] {
        // Only non-empty changes are sent. A bare 400 reaches the caller as ERefused, which is an
        // ESyncError.
        TForm form = {{"ac", "edit"}, {"s", streamId}};
        if (!title.empty())
            form.push_back({"t", title});
        if (!addLabel.empty())
            form.push_back({"a", kGreaderLabelPrefix + addLabel});
        if (!removeLabel.empty())
            form.push_back({"r", kGreaderLabelPrefix + removeLabel});
        return Encoded(form);
    });
}

bool TGreaderClient::Unsubscribe(const std::string& streamId) {
    // Returns false only for a bare 400. Every other failure is raised.
    try {
        impl_->Call("POST", "/reader/api/0/subscription/edit", [&] {
            return Encoded({{"ac", "unsubscribe"}, {"s", streamId}});
        });
    } catch (const ERefused&) {
        return false;
    }
    return true;
}

} // namespace brontle
