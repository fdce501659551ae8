/*
 * Serves a fake reader API over a LocalHttpServer. The fallback handler set in the constructor
 * sends each request to Answer, which checks the base path, ClientLogin and the Authorization
 * header, then passes the call after "/reader/api/0/" to AnswerReader. Feeds, items, the offered
 * catalogue, the clock and the fault switches are members guarded by mutex_. Answer and the
 * test-facing methods here take that lock, while StoreItems, SubscribeLocked, Stream, ItemJson and
 * FeedById expect it to be held already. Item ids come from StoreItems as strictly increasing
 * microseconds of the server clock, and they serve as the item's time, its continuation and the
 * value the ot, nt and ts filters compare.
 */
#include "support/FakeGreaderServer.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>

namespace brontle::test {

using Json = nlohmann::json;

namespace {

// Every served path must start with this; the rest of the path is the call.
const std::string kBase = "/api/greader.php";
// Derived from the API password: every login answers the same.
const std::string kAuthHash = "0c2b848ea01f3e2bf808473895d08999f4c4a0b6";
// ClientLogin returns this as both SID and Auth, and "GoogleLogin auth=" followed by it is the
// only Authorization header the other calls accept.
const std::string kAuth = std::string(FakeGreaderServer::kUser) + "/" + kAuthHash;
// The auth hash followed by 17 'Z' characters. The "token" call returns it, and it is one of only
// two T values that write calls accept; the other is "x".
const std::string kWriteToken = kAuthHash + std::string(17, 'Z');
// Stream and state ids as clients send them. kLabel is a prefix that the folder name follows.
const std::string kReadingList = "user/-/state/com.google/reading-list";
const std::string kRead = "user/-/state/com.google/read";
const std::string kStarred = "user/-/state/com.google/starred";
const std::string kLabel = "user/-/label/";
// A second whose microseconds in hex are decimal digits only ("0006628900000000"): an id sent
// as unpadded hex would be read as a decimal number and name no item.
constexpr std::int64_t kFirstMicroseconds = 0x0006628900000000;

// Sets the status and body in one step, as plain text unless another type is given.
void Text(httplib::Response& response, int status, const std::string& body,
          const char* type = "text/plain; charset=UTF-8") {
    response.status = status;
    response.set_content(body, type);
}

// The Google-Bad-Token header goes along with the 401.
void Unauthorized(httplib::Response& response) {
    response.set_header("Google-Bad-Token", "true");
    Text(response, 401, "Unauthorized!\n");
}

void BadRequest(httplib::Response& response) {
    Text(response, 400, "Bad Request!\n");
}

void Ok(httplib::Response& response) {
    Text(response, 200, "OK", "text/html; charset=UTF-8");
}

// compare stops at the end of text, so a text shorter than prefix compares unequal and yields
// false.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The next search starts after the inserted text, so a replacement is never searched again. For
// example, "a&b&c" with "&" gets two replacements.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

// Replaces "&", "<" and ">" with the multi-byte UTF-8 sequences given, so item titles carry none
// of these raw characters.
std::string ItemTitle(std::string title) {
    ReplaceAll(title, "&", "\xEF\xBC\x86");
    ReplaceAll(title, "<", "\xEF\xBC\x9C");
    ReplaceAll(title, ">", "\xEF\xBC\x9E");
    return title;
}

// Feed titles get the item replacements plus four more, for the apostrophe, the double quote, "?"
// and ",".
std::string FeedTitle(std::string title) {
    title = ItemTitle(std::move(title));
    ReplaceAll(title, "'", "\xE2\x80\x99");
    ReplaceAll(title, "\"", "\xEF\xBC\x82");
    ReplaceAll(title, "?", "\xEF\xBC\x9F");
    ReplaceAll(title, ",", "\xEF\xBC\x8C");
    return title;
}

// Formats the id as 16 zero-padded lowercase hex digits, and the buffer holds those 16 plus the
// terminating NUL. For example, kFirstMicroseconds becomes ".../reader/item/0006628900000000".
std::string LongId(std::int64_t id) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(id));
    return std::string("tag:google.com,2005:reader/item/") + hex;
}

// All digits and no leading 0: decimal; anything else: hex after the last "/"; 0 for neither.
std::int64_t IdOf(const std::string& text) {
    // An empty id names no item.
    if (text.empty())
        return 0;
    try {
        // "1234" is read as decimal 1234. "0123" has a leading 0, so it goes on to the hex branch
        // and becomes 0x123.
        if (text[0] != '0' && text.find_first_not_of("0123456789") == std::string::npos)
            return std::stoll(text);
        // Takes the text after the last "/", so the long "tag:...item/<hex>" form and a bare hex
        // string both work.
        const std::string hex =
            text.substr(text.rfind('/') == std::string::npos ? 0 : text.rfind('/') + 1);
        if (hex.empty() || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return 0;
        // More than 16 hex digits makes stoull throw out_of_range, which the catch turns into 0.
        // The cast keeps the bit pattern for values above the int64 maximum.
        return static_cast<std::int64_t>(std::stoull(hex, nullptr, 16));
    } catch (const std::exception&) {
        return 0;
    }
}

// Collects every repeat of a parameter in the order sent, because i, a, r, s and t may repeat.
std::vector<std::string> Values(const httplib::Request& request, const std::string& name) {
    std::vector<std::string> values;
    auto [first, last] = request.params.equal_range(name);
    for (auto it = first; it != last; ++it)
        values.push_back(it->second);
    return values;
}

// Returns only the first value. An absent parameter and an empty one both give "".
std::string Value(const httplib::Request& request, const std::string& name) {
    return request.has_param(name) ? request.get_param_value(name) : std::string();
}

// Gives the fallback when the parameter is absent or empty, when it has no leading number (stoll
// throws invalid_argument), or when it overflows. "12abc" gives 12, because stoll stops at the
// first non-digit.
std::int64_t IntValue(const httplib::Request& request, const std::string& name,
                      std::int64_t fallback) {
    const std::string text = Value(request, name);
    try {
        return text.empty() ? fallback : std::stoll(text);
    } catch (const std::exception&) {
        return fallback;
    }
}

} // namespace

// The clock starts at kFirstMicroseconds. Requests that match no route of http_ reach Answer
// through the fallback.
FakeGreaderServer::FakeGreaderServer() : nowMicroseconds_(kFirstMicroseconds) {
    http_.SetFallback([this](const httplib::Request& request, httplib::Response& response) {
        Answer(request, response);
    });
}

void FakeGreaderServer::OfferFeed(const std::string& url, const std::string& title,
                                  std::vector<std::string> itemTitles) {
    std::lock_guard lock(mutex_);
    // Offering the same url again replaces its title and items, but only later subscriptions see
    // the change.
    offered_[url] = {title, std::move(itemTitles)};
}

int FakeGreaderServer::Subscribe(const std::string& url, const std::string& label) {
    std::lock_guard lock(mutex_);
    // An empty title makes SubscribeLocked use the offered title.
    return SubscribeLocked(url, label, "");
}

void FakeGreaderServer::Crawl(int feedId, const std::vector<std::string>& titles) {
    std::lock_guard lock(mutex_);
    StoreItems(feedId, titles);
}

void FakeGreaderServer::Unsubscribe(int feedId) {
    std::lock_guard lock(mutex_);
    // lastItemId_ is left as it is, so items stored later still get higher ids than the removed
    // ones.
    std::erase_if(feeds_, [feedId](const Feed& feed) { return feed.id == feedId; });
    std::erase_if(items_, [feedId](const Item& item) { return item.feedId == feedId; });
}

void FakeGreaderServer::SetNow(std::int64_t seconds) {
    std::lock_guard lock(mutex_);
    // Ids stored later start at this second only if lastItemId_ is not already past it, because
    // StoreItems takes the larger of the two. For example, SetNow(100) after items stored at 200 s
    // still gives ids beyond 200 s.
    nowMicroseconds_ = seconds * 1000000;
}

void FakeGreaderServer::SetIgnoresContinuation(bool ignores) {
    std::lock_guard lock(mutex_);
    ignoresContinuation_ = ignores;
}

void FakeGreaderServer::SetRawAnswer(const std::string& call, const std::string& body) {
    std::lock_guard lock(mutex_);
    rawAnswers_[call] = body;
}

std::vector<FakeGreaderServer::Feed> FakeGreaderServer::Feeds() const {
    std::lock_guard lock(mutex_);
    return feeds_;
}

std::vector<FakeGreaderServer::Item> FakeGreaderServer::Items() const {
    std::lock_guard lock(mutex_);
    return items_;
}

std::optional<FakeGreaderServer::Item>
FakeGreaderServer::ItemTitled(const std::string& title) const {
    std::lock_guard lock(mutex_);
    // Titles may repeat, and the first item in storage order wins.
    for (const auto& item : items_)
        if (item.title == title)
            return item;
    return std::nullopt;
}

void FakeGreaderServer::SetItemState(const std::string& title, bool read, bool starred) {
    std::lock_guard lock(mutex_);
    // Changes every item with this title, not just the first.
    for (auto& item : items_)
        if (item.title == title) {
            item.read = read;
            item.starred = starred;
        }
}

std::int64_t FakeGreaderServer::StoreItems(int feedId, const std::vector<std::string>& titles) {
    // One fetch stores its new items with consecutive ids, 1 µs apart.
    std::int64_t id = std::max(nowMicroseconds_, lastItemId_ + 1);
    for (const auto& title : titles) {
        Item item;
        item.id = id++;
        item.feedId = feedId;
        item.title = title;
        item.link = "http://127.0.0.1:9/" + std::to_string(feedId) + "/" + std::to_string(item.id) +
                    ".html";
        item.content = "<p>" + title + "</p>";
        items_.push_back(std::move(item));
    }
    // With no titles, id is unchanged, so lastItemId_ becomes max(now, last + 1) - 1. It never
    // goes lower and is at least now - 1; for last = 5 and now = 100 it becomes 99.
    lastItemId_ = id - 1;
    return lastItemId_;
}

int FakeGreaderServer::SubscribeLocked(const std::string& url, const std::string& label,
                                       const std::string& title) {
    // Only urls that OfferFeed has registered can be subscribed to.
    auto offered = offered_.find(url);
    if (offered == offered_.end())
        return 0; // unreachable, 404 or not a feed
    for (const auto& feed : feeds_)
        if (feed.url == url)
            return 0; // already subscribed
    // Feed ids start at 1 because of the pre-increment, which leaves 0 free to mean failure. A
    // non-empty title from the request overrides the offered one.
    Feed feed{++lastFeedId_, url, title.empty() ? offered->second.first : title, label};
    feeds_.push_back(feed);
    // The offered items are stored at once, with ids from the current clock.
    StoreItems(feed.id, offered->second.second); // fetched at once
    return feed.id;
}

// The pointer points into feeds_ and is valid only until feeds_ changes.
const FakeGreaderServer::Feed* FakeGreaderServer::FeedById(int id) const {
    for (const auto& feed : feeds_)
        if (feed.id == id)
            return &feed;
    return nullptr;
}

// Returns pointers into items_ in storage order. An empty stream means the reading list. *known is
// false for an unknown stream form, for a feed id or url that is not subscribed, and for a label
// that no feed carries.
std::vector<const FakeGreaderServer::Item*> FakeGreaderServer::Stream(const std::string& stream,
                                                                      bool* known) const {
    std::vector<const Item*> items;
    *known = true;
    auto feedOf = [this](const Item& item) { return FeedById(item.feedId); };
    if (stream.empty() || stream == kReadingList) {
        for (const auto& item : items_)
            items.push_back(&item);
    } else if (stream == kStarred) {
        for (const auto& item : items_)
            if (item.starred)
                items.push_back(&item);
    } else if (StartsWith(stream, "feed/")) {
        const std::string key = stream.substr(5);
        const Feed* chosen = nullptr;
        // The key may be the feed's number or its url, and the last match wins.
        for (const auto& feed : feeds_)
            if (std::to_string(feed.id) == key || feed.url == key)
                chosen = &feed;
        *known = chosen != nullptr;
        for (const auto& item : items_)
            if (chosen && item.feedId == chosen->id)
                items.push_back(&item);
    } else if (StartsWith(stream, kLabel)) {
        // A label counts as known only while some feed carries it. Items whose feed is gone are
        // left out.
        const std::string label = stream.substr(kLabel.size());
        *known = std::any_of(feeds_.begin(), feeds_.end(),
                             [&](const Feed& feed) { return feed.label == label; });
        for (const auto& item : items_)
            if (const Feed* feed = feedOf(item); feed && feed->label == label)
                items.push_back(&item);
    } else {
        *known = false;
    }
    return items;
}

std::string FakeGreaderServer::ItemJson(const Item& item) const {
    const Feed* feed = FeedById(item.feedId);
    // The categories always start with the reading list, followed by the feed's label, the read
    // and starred states, and "birds".
    Json categories = {kReadingList};
    if (feed && !feed->label.empty())
        categories.push_back(kLabel + feed->label);
    if (item.read)
        categories.push_back(kRead);
    if (item.starred)
        categories.push_back(kStarred);
    categories.push_back("birds"); // the feed's own <category>, unprefixed
    // crawlTimeMsec is the id divided by 1000, and timestampUsec is the id itself. For example, id
    // 5000123 gives "5000" and "5000123". The id is sent in its long hex form.
    Json json = {{"id", LongId(item.id)},
                 {"crawlTimeMsec", std::to_string(item.id / 1000)},
                 {"timestampUsec", std::to_string(item.id)},
                 {"published", item.published},
                 {"title", ItemTitle(item.title)},
                 {"canonical", Json::array({{{"href", item.link}}})},
                 {"alternate", Json::array({{{"href", item.link}}})},
                 {"categories", categories},
                 {"origin",
                  {{"streamId", "feed/" + std::to_string(item.feedId)},
                   {"htmlUrl", "http://127.0.0.1:9/"},
                   {"title", feed ? FeedTitle(feed->title) : std::string()}}},
                 {"summary", {{"content", item.content}}}};
    return json.dump();
}

void FakeGreaderServer::Answer(const httplib::Request& request, httplib::Response& response) {
    std::lock_guard lock(mutex_);
    const std::string& path = request.path;
    // Paths outside the API base get an HTML 404.
    if (!StartsWith(path, kBase)) {
        Text(response, 404, "Not Found", "text/html");
        return;
    }
    const std::string call = path.substr(kBase.size());
    // The bare base answers 200 "OK" with no login needed.
    if (call.empty() || call == "/") {
        Text(response, 200, "OK", "text/html; charset=UTF-8");
        return;
    }
    if (call == "/accounts/ClientLogin") {
        // ClientLogin needs no Authorization header. It checks Email and Passwd and returns the
        // same kAuth as SID and Auth on every login.
        if (Value(request, "Email") == kUser && Value(request, "Passwd") == kApiPassword)
            Text(response, 200, "SID=" + kAuth + "\nLSID=null\nAuth=" + kAuth + "\n");
        else
            Unauthorized(response);
        return;
    }
    const std::string authorization = request.get_header_value("Authorization");
    // Every other call needs this exact header value.
    if (authorization != "GoogleLogin auth=" + kAuth) {
        Unauthorized(response);
        return;
    }
    const std::string reader = "/reader/api/0/";
    // An authenticated call outside "/reader/api/0/" gets a bare 400.
    if (!StartsWith(call, reader)) {
        BadRequest(response);
        return;
    }
    AnswerReader(call.substr(reader.size()), request, response);
}

void FakeGreaderServer::AnswerReader(const std::string& call, const httplib::Request& request,
                                     httplib::Response& response) {
    // Keyed by the call as it follows "/reader/api/0/", e.g. "tag/list". A stored body answers
    // before any output or token check, and an empty one falls through to the usual answer.
    if (auto raw = rawAnswers_.find(call); raw != rawAnswers_.end() && !raw->second.empty())
        return Text(response, 200, raw->second, "application/json; charset=UTF-8");
    const bool json = Value(request, "output") == "json";
    // T is checked only when sent, and "x" passes.
    auto tokenRefused = [&] {
        const std::string token = Value(request, "T");
        // An absent or empty T passes.
        return !token.empty() && token != kWriteToken && token != "x";
    };
    if (call == "token") {
        Text(response, 200, kWriteToken + "\n", "text/html; charset=UTF-8");
    } else if (call == "subscription/list") {
        // Only output=json is served. Any other output gets 501.
        if (!json)
            return Text(response, 501, "Not Implemented!\n");
        Json list = Json::array();
        for (const auto& feed : feeds_) {
            Json categories = Json::array();
            if (!feed.label.empty())
                categories.push_back({{"id", kLabel + feed.label}, {"label", feed.label}});
            // Feeds are listed as "feed/<number>", with titles passed through FeedTitle.
            list.push_back({{"id", "feed/" + std::to_string(feed.id)},
                            {"title", FeedTitle(feed.title)},
                            {"categories", categories},
                            {"url", feed.url},
                            {"htmlUrl", "http://127.0.0.1:9/"},
                            {"iconUrl", ""}});
        }
        Text(response, 200, Json{{"subscriptions", list}}.dump(),
             "application/json; charset=UTF-8");
    } else if (call == "tag/list") {
        if (!json)
            return Text(response, 501, "Not Implemented!\n");
        // Only folders that hold a feed, after the starred state, which has no type.
        Json tags = Json::array({{{"id", kStarred}}});
        // Labels are kept in the order they first appear, each only once.
        std::vector<std::string> labels;
        for (const auto& feed : feeds_)
            if (!feed.label.empty() &&
                std::find(labels.begin(), labels.end(), feed.label) == labels.end())
                labels.push_back(feed.label);
        for (const auto& label : labels)
            tags.push_back({{"id", kLabel + label}, {"type", "folder"}});
        Text(response, 200, Json{{"tags", tags}}.dump(), "application/json; charset=UTF-8");
    } else if (StartsWith(call, "stream/contents") || call == "stream/items/ids") {
        const bool ids = call == "stream/items/ids";
        // For stream/contents the stream is the path after the 15 characters of "stream/contents".
        // "stream/contents/feed/3" gives "/feed/3", and then "feed/3" once the slash is dropped.
        // stream/items/ids takes the stream from s instead.
        std::string stream = ids ? Value(request, "s") : call.substr(15);
        if (!stream.empty() && stream[0] == '/')
            stream.erase(0, 1);
        bool known = true;
        // An unknown stream gives an empty page with status 200 here, not an error.
        std::vector<const Item*> items = Stream(stream, &known);
        // r=o sorts oldest first. Anything else sorts newest first.
        const bool oldestFirst = Value(request, "r") == "o";
        std::sort(items.begin(), items.end(), [oldestFirst](const Item* a, const Item* b) {
            return oldestFirst ? a->id < b->id : a->id > b->id;
        });
        // n defaults to 20. ignoresContinuation_ forces 0, which means all items.
        const std::int64_t count = ignoresContinuation_ ? 0 : IntValue(request, "n", 20);
        const std::int64_t continuation = IntValue(request, "c", 0);
        const std::int64_t ot = IntValue(request, "ot", 0);
        const std::int64_t nt = IntValue(request, "nt", 0);
        // xt equal to the read state leaves read items out.
        const bool unreadOnly = Value(request, "xt") == kRead;
        std::vector<const Item*> page;
        for (const Item* item : items) {
            if (unreadOnly && item->read)
                continue;
            // ot and nt work on the storing time (the id), and together they are ORed.
            if ((ot || nt) &&
                !((ot && item->id >= ot * 1000000) || (nt && item->id <= nt * 1000000)))
                continue;
            // n=0 means all, and the continuation is ignored then.
            if (count != 0 && continuation != 0 &&
                (oldestFirst ? item->id <= continuation : item->id >= continuation))
                continue;
            // Stops once the page holds n items. For ids 5, 4, 3, 2 newest first with n=2: the
            // first page is 5, 4 with continuation "4". c=4 skips ids of 4 and above and gives 3,
            // 2 with continuation "2". c=2 gives an empty page.
            if (count != 0 && static_cast<std::int64_t>(page.size()) >= count)
                break;
            page.push_back(item);
        }
        std::string body;
        if (ids) {
            Json refs = Json::array();
            for (const Item* item : page)
                refs.push_back({{"id", std::to_string(item->id)}});
            Json answer = {{"itemRefs", refs}};
            if (!page.empty())
                answer["continuation"] = std::to_string(page.back()->id);
            return Text(response, 200, answer.dump(), "text/html; charset=UTF-8");
        }
        // Built by hand so that the items, already dumped by ItemJson, can be spliced in.
        // "updated" is in whole seconds.
        body = R"({"id":"user/-/state/com.google/reading-list","updated":)" +
               std::to_string(nowMicroseconds_ / 1000000) + R"(,"items":[)";
        for (std::size_t i = 0; i < page.size(); ++i)
            body += (i ? "," : "") + ItemJson(*page[i]);
        body += "]";
        // The last page that has items still carries a continuation.
        if (!page.empty())
            body += R"(,"continuation":")" + std::to_string(page.back()->id) + "\"";
        Text(response, 200, body + "}", "application/json; charset=UTF-8");
    } else if (call == "stream/items/contents") {
        std::string body = R"({"id":"user/-/state/com.google/reading-list","items":[)";
        bool first = true;
        std::vector<const Item*> chosen;
        // Each i may be decimal or the long hex form. A repeated i adds the item again. The order
        // is newest first, whatever order the ids were sent in.
        for (const auto& value : Values(request, "i"))
            for (const auto& item : items_)
                if (item.id == IdOf(value))
                    chosen.push_back(&item);
        std::sort(chosen.begin(), chosen.end(),
                  [](const Item* a, const Item* b) { return a->id > b->id; });
        for (const Item* item : chosen) {
            body += (first ? "" : ",") + ItemJson(*item);
            first = false;
        }
        Text(response, 200, body + "]}", "application/json; charset=UTF-8");
    } else if (call == "edit-tag") {
        if (tokenRefused())
            return Unauthorized(response);
        // Removal runs after addition, so a state that is both added and removed ends up removed.
        const std::vector<std::string> add = Values(request, "a");
        const std::vector<std::string> remove = Values(request, "r");
        auto has = [](const std::vector<std::string>& list, const std::string& state) {
            return std::find(list.begin(), list.end(), state) != list.end();
        };
        // Ids that name nothing, or are neither decimal nor hex, are passed over with "OK".
        for (const auto& value : Values(request, "i"))
            for (auto& item : items_)
                if (item.id == IdOf(value)) {
                    if (has(add, kRead))
                        item.read = true;
                    if (has(remove, kRead))
                        item.read = false;
                    if (has(add, kStarred))
                        item.starred = true;
                    if (has(remove, kStarred))
                        item.starred = false;
                }
        Ok(response);
    } else if (call == "mark-all-as-read") {
        if (tokenRefused())
            return Unauthorized(response);
        bool known = true;
        std::vector<const Item*> items = Stream(Value(request, "s"), &known);
        // An unknown stream, such as an unsubscribed feed, gets 400 here, unlike stream/contents.
        if (!known)
            return BadRequest(response);
        // ts is compared with the ids: microseconds. None means before the current second.
        std::int64_t newest = IntValue(request, "ts", 0);
        if (newest == 0)
            newest = nowMicroseconds_ / 1000000 * 1000000 - 1;
        for (const Item* item : items)
            if (item->id <= newest)
                const_cast<Item*>(item)->read = true;
        Ok(response);
    } else if (call == "subscription/edit") {
        // T is not checked here. The folder in a may come with the label prefix or as a bare name.
        const std::string action = Value(request, "ac");
        const std::vector<std::string> streams = Values(request, "s");
        const std::vector<std::string> titles = Values(request, "t");
        std::string label = Value(request, "a");
        if (StartsWith(label, kLabel))
            label = label.substr(kLabel.size());
        for (std::size_t i = 0; i < streams.size(); ++i) {
            const std::string& stream = streams[i];
            // Any stream other than "feed/..." stops with 400, and streams earlier in the same
            // request have already been applied.
            if (!StartsWith(stream, "feed/"))
                return BadRequest(response);
            const std::string key = stream.substr(5);
            // Titles pair with streams by position. A missing title is empty.
            const std::string title = i < titles.size() ? titles[i] : "";
            if (action == "subscribe") {
                // A feed's number instead of its address is skipped without a word.
                if (!key.empty() && key.find_first_not_of("0123456789") == std::string::npos)
                    continue;
                // Fails for a url that was not offered or is already subscribed.
                if (SubscribeLocked(key, label, title) == 0)
                    return BadRequest(response);
                continue;
            }
            Feed* feed = nullptr;
            // Matches the feed's number or its url, and the last match wins.
            for (auto& candidate : feeds_)
                if (std::to_string(candidate.id) == key || candidate.url == key)
                    feed = &candidate;
            if (!feed)
                return BadRequest(response);
            if (action == "unsubscribe") {
                const int id = feed->id;
                std::erase_if(feeds_, [id](const Feed& f) { return f.id == id; });
                // The feed's items go with it, as in Unsubscribe.
                std::erase_if(items_, [id](const Item& item) { return item.feedId == id; });
            } else if (action == "edit") {
                if (!title.empty())
                    feed->title = title;
                // a sets the label and r clears it. r is applied second, so sending both leaves no
                // label.
                if (!Value(request, "a").empty())
                    feed->label = label;
                if (!Value(request, "r").empty())
                    feed->label.clear();
            } else {
                // Any other action gets a bare 400.
                return BadRequest(response);
            }
        }
        Ok(response);
    } else {
        // Unknown reader calls get the same bare 400.
        BadRequest(response);
    }
}

} // namespace brontle::test
