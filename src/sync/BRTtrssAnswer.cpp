/*
 * Turns the raw body of a Tiny Tiny RSS API answer into checked JSON, then into records.
 * ReadTtrssAnswer trims the body and rejects web pages, empty text and bodies over the byte limit.
 * It then parses within the depth and value limits through ParseSyncJson and splits the envelope
 * into status, content and error code. The functions ending in Of read each call's content through
 * the tolerant field readers here: missing or mistyped fields fall back to defaults, while a
 * content that is no array, or a headline without an id, throws ESyncError. Every error carries a
 * sentence meant for the user.
 */
#include "sync/BRTtrssAnswer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace brontle {

using Json = nlohmann::json;

namespace {

const std::string kServerName = "The Tiny Tiny RSS server";

// Strips spaces, tabs and line ends at both ends; an all-blank text gives an empty view.
// find_last_not_of cannot give npos here, since a non-blank character was found.
std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// A whole number sent as a number or as a numeric text; nothing for anything else, and for a
// number outside 64 bits (never cut to fit: a cut id would name another article).
std::optional<std::int64_t> IntOf(const Json& value) {
    // An unsigned value above the int64 maximum, such as 9223372036854775808, gives nothing rather
    // than wrapping to a negative id.
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    // A fraction is dropped toward zero by the cast: 12.7 gives 12 and -3.5 gives -3.
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // 2^63, exactly representable: every double below it (and from -2^63) fits.
        constexpr double kLimit = 9223372036854775808.0;
        if (!std::isfinite(number) || number >= kLimit || number < -kLimit)
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    // Blanks around the digits are allowed but nothing else: " 42 " gives 42, while "42abc" fails
    // because end stops short. "+42" fails because from_chars takes no plus sign, and too many
    // digits fail with out-of-range.
    if (value.is_string()) {
        const std::string_view text = Trim(value.get_ref<const std::string&>());
        std::int64_t number = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
        if (text.empty() || error != std::errc() || end != text.data() + text.size())
            return std::nullopt;
        return number;
    }
    return std::nullopt;
}

// The member of an object, or nullptr (also for a value that is no object).
const Json* Member(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    return found != object.end() ? &*found : nullptr;
}

// A missing member, or one IntOf rejects (a text, a boolean, an out-of-range number), gives the
// fallback.
std::int64_t IntField(const Json& object, const char* key, std::int64_t fallback = 0) {
    const Json* member = Member(object, key);
    if (!member)
        return fallback;
    return IntOf(*member).value_or(fallback);
}

// Only a JSON string counts: a number such as 5 in place of a title gives an empty text, not "5".
std::string TextField(const Json& object, const char* key) {
    const Json* member = Member(object, key);
    return member && member->is_string() ? member->get<std::string>() : std::string();
}

// Accepts true and false, or a number or numeric text where any non-zero value is true (1 or "1").
// A value that is neither, such as "yes", keeps the fallback, because the fallback's own 0 or 1
// stands in for IntOf.
bool BoolField(const Json& object, const char* key, bool fallback) {
    const Json* member = Member(object, key);
    if (!member)
        return fallback;
    if (member->is_boolean())
        return member->get<bool>();
    return IntOf(*member).value_or(fallback ? 1 : 0) != 0;
}

// Guards each list call: an object or an error text where the array belongs throws, with `what`
// naming what was expected.
const Json& ArrayContent(const Json& content, const char* what) {
    if (!content.is_array())
        throw ESyncError(kServerName + " sent " + what + " in a form this program does not know.");
    return content;
}

// The id is the one required field, since the article is stored under it. The other fields
// default, and a headline that omits "unread" counts as unread.
TTtrssHeadline HeadlineOf(const Json& item) {
    const Json* id = Member(item, "id");
    const auto number = id ? IntOf(*id) : std::nullopt;
    if (!number)
        throw ESyncError(kServerName + " sent a headline without an id.");
    TTtrssHeadline headline;
    headline.id = *number;
    headline.feedId = IntField(item, "feed_id");
    headline.unread = BoolField(item, "unread", true);
    headline.marked = BoolField(item, "marked", false);
    headline.published = BoolField(item, "published", false);
    headline.updated = IntField(item, "updated");
    headline.title = TextField(item, "title");
    headline.link = TextField(item, "link");
    headline.author = TextField(item, "author");
    headline.content = TextField(item, "content");
    return headline;
}

// Watches the parse: a value nested too deeply or one value too many stops the answer from
// being built (the parser itself keeps no recursion, so it reads on to the end harmlessly).
struct TAnswerLimits {
    // Once either flag is set, Keep refuses every later event, so nothing more is added to the
    // tree.
    bool tooDeep = false;
    bool tooMany = false;
    std::size_t values = 0;

    // Counts each object, array and scalar as it starts. Returning false makes the parser discard
    // that value, so a container starting at depth kTtrssMaxAnswerDepth or more is dropped and
    // recorded in tooDeep.
    bool Keep(int depth, Json::parse_event_t event) {
        if (tooDeep || tooMany)
            return false;
        switch (event) {
        case Json::parse_event_t::object_start:
        case Json::parse_event_t::array_start:
            if (depth >= kTtrssMaxAnswerDepth) {
                tooDeep = true;
                return false;
            }
            // A container passes the depth check and then counts toward the value total like any
            // scalar.
            [[fallthrough]];
        case Json::parse_event_t::value:
            if (++values > kTtrssMaxAnswerValues) {
                tooMany = true;
                return false;
            }
            return true;
        // Keys and the ends of objects and arrays neither count nor are refused.
        default:
            return true;
        }
    }
};

} // namespace

// Known codes get advice; any other code is quoted as given, and an empty one reads "(none
// given)". UnsubscribeFeed compares an error's text with this function's sentence for
// FEED_NOT_FOUND, so the two must keep matching.
std::string TtrssErrorMessage(const std::string& code) {
    if (code == "LOGIN_ERROR")
        return kServerName + " refused the user name or password.";
    if (code == "API_DISABLED")
        return kServerName + " does not allow API access for this user: turn on \"Enable API\" "
                             "in the user's preferences on the server.";
    if (code == "NOT_LOGGED_IN")
        return kServerName + " ended the session and did not accept a new login.";
    return kServerName + " reported an error: " + (code.empty() ? "(none given)" : code) + ".";
}

// Rounds down to whole megabytes from 1 MB up: the 16 MB limit reads "16 MB", 1572864 bytes reads
// "1 MB", and 500000 reads "500000 bytes".
std::string TtrssTooLargeMessage(std::size_t limitBytes) {
    constexpr std::size_t kMegabyte = 1024 * 1024;
    const std::string limit = limitBytes >= kMegabyte
                                  ? std::to_string(limitBytes / kMegabyte) + " MB"
                                  : std::to_string(limitBytes) + " bytes";
    return kServerName + " sent an answer of more than " + limit +
           ", more than any call of this program needs; it was not read.";
}

// The last argument turns parse exceptions off, so malformed JSON gives a discarded value instead
// of throwing. The limit flags are checked before is_discarded so their more exact sentences win.
Json ParseSyncJson(std::string_view body, const std::string& serverName) {
    TAnswerLimits limits;
    Json answer = Json::parse(
        body.data(), body.data() + body.size(),
        [&limits](int depth, Json::parse_event_t event, Json&) {
            return limits.Keep(depth, event);
        },
        false);
    if (limits.tooDeep)
        throw ESyncError(serverName + " sent an answer nested more than " +
                         std::to_string(kTtrssMaxAnswerDepth) +
                         " levels deep, which no answer of the API is; it was not read.");
    if (limits.tooMany)
        throw ESyncError(serverName + " sent an answer of more than " +
                         std::to_string(kTtrssMaxAnswerValues) +
                         " values, more than any call of this program needs; it was not read.");
    if (answer.is_discarded())
        throw ESyncError(serverName + "'s answer is not complete JSON (it may have been cut off).");
    return answer;
}

TTtrssAnswer ReadTtrssAnswer(std::string_view body, const std::string& apiUrl) {
    // Trimming comes first so leading blanks cannot hide a '<'. The web page check comes before
    // the size check, so a large HTML page is still reported as a wrong address.
    body = Trim(body);
    if (body.empty())
        throw ESyncError(kServerName + " sent an empty answer.");
    if (body.front() == '<')
        throw ESyncError("The server at " + apiUrl +
                         " answered with a web page, not with the Tiny Tiny RSS API: check the "
                         "server address.");
    if (body.size() > kTtrssMaxAnswerBytes)
        throw ESyncError(TtrssTooLargeMessage(kTtrssMaxAnswerBytes));
    Json answer = ParseSyncJson(body, kServerName);
    // The envelope must be an object holding both status and content; any other shape means the
    // address reached something else. find is only called on an object.
    const Json* status = Member(answer, "status");
    auto content = answer.is_object() ? answer.find("content") : answer.end();
    if (!status || content == answer.end())
        throw ESyncError("The server at " + apiUrl +
                         " did not answer as the Tiny Tiny RSS API: check the server address.");
    TTtrssAnswer result;
    // A status that is no whole number becomes -1 and so counts as a failure.
    result.status = IntOf(*status).value_or(-1);
    // The content is moved out of the parsed tree, which is not used afterwards.
    result.content = std::move(*content);
    // Only failed calls read an error code; a content without an "error" text gives an empty code.
    if (result.status != 0)
        result.errorCode = TextField(result.content, "error");
    return result;
}

// A login answer without a session id fails here even though its status was 0.
std::string TtrssSessionOf(const Json& content) {
    std::string session = TextField(content, "session_id");
    if (session.empty())
        throw ESyncError(kServerName + " accepted the login but sent no session.");
    return session;
}

std::vector<TTtrssCategory> TtrssCategoriesOf(const Json& content) {
    std::vector<TTtrssCategory> categories;
    for (const Json& item : ArrayContent(content, "its categories")) {
        TTtrssCategory category;
        category.id = IntField(item, "id");
        category.title = TextField(item, "title");
        // Ids of 0 or below, which is also what a missing or non-numeric id gives, are dropped.
        if (category.id > 0)
            categories.push_back(std::move(category));
    }
    return categories;
}

std::vector<TTtrssFeed> TtrssFeedsOf(const Json& content) {
    std::vector<TTtrssFeed> feeds;
    for (const Json& item : ArrayContent(content, "its feeds")) {
        TTtrssFeed feed;
        feed.id = IntField(item, "id");
        feed.categoryId = IntField(item, "cat_id");
        feed.title = TextField(item, "title");
        feed.url = TextField(item, "feed_url");
        // Feeds without a positive id are dropped; a missing cat_id gives 0, the uncategorised
        // value.
        if (feed.id > 0)
            feeds.push_back(std::move(feed));
    }
    return feeds;
}

std::vector<TTtrssHeadline> TtrssHeadlinesOf(const Json& content) {
    const Json& items = ArrayContent(content, "its headlines");
    std::vector<TTtrssHeadline> headlines;
    // Unlike categories and feeds, an item without an id is not skipped: it fails the whole page.
    headlines.reserve(items.size());
    for (const Json& item : items)
        headlines.push_back(HeadlineOf(item));
    return headlines;
}

int TtrssUpdatedCountOf(const Json& content) {
    // The content must itself say "status":"OK"; anything else means the change was not confirmed.
    if (TextField(content, "status") != "OK")
        throw ESyncError(kServerName + " did not confirm the change of the articles' states.");
    const std::int64_t updated = IntField(content, "updated");
    // The count is held between 0 and INT_MAX: a missing or negative value gives 0, a huge one
    // INT_MAX.
    return static_cast<int>(std::clamp<std::int64_t>(updated, 0, std::numeric_limits<int>::max()));
}

std::int64_t TtrssSubscribedFeedOf(const Json& content, const std::string& url) {
    // The outcome is in content.status.code, with the call itself reported as a success.
    const Json* status = Member(content, "status");
    // A missing status object or code gives -1 and so the last sentence. Codes 0 and 1 are reached
    // only when status exists, so *status is never null in those cases.
    const std::int64_t code = status ? IntField(*status, "code", -1) : -1;
    switch (code) {
    case 0:
    case 1:
        // A missing feed_id gives 0.
        return IntField(*status, "feed_id");
    case 2:
        throw ESyncError(kServerName + " says the address is not valid: " + url);
    case 3:
        throw ESyncError(kServerName + " found no feed at " + url + " (it is a web page).");
    case 4:
        throw ESyncError(kServerName + " found several feeds at " + url +
                         ": subscribe to one of them by its own address.");
    case 5:
        // The server's message is empty when it sent none.
        throw ESyncError(kServerName + " could not download " + url + ": " +
                         TextField(*status, "message"));
    default:
        throw ESyncError(kServerName + " did not say whether it subscribed to " + url + ".");
    }
}

} // namespace brontle
