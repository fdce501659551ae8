/*
 * Reads a JSON Feed in two steps. LoadJsonFeed checks size, nesting depth and the version address
 * and wraps the parsed tree in TBRJsonFeedDocument; ParseJsonFeed then fills a TBRFeed and one
 * TBRFeedItem per object in "items". The member readers (Text, Identity, AuthorNames, Tags) treat
 * a missing or wrongly typed member as empty, so a sloppy feed gives blank fields, not an error.
 * Each item is parsed in its own try block, so a faulty item is reported through ReportDropped and
 * the loop goes on. A TAddressPass held through ParseJsonFeed runs KeepOnlyOpenableAddresses when
 * the function returns or throws.
 */
#include "retrieval/BRFeedParserJson.h"

#include "common/BRDropReport.h"
#include "retrieval/BRFieldLimits.h"
#include "retrieval/BRXmlUtils.h"
#include "store/BRFeedRefresh.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <vector>

namespace brontle {

using Json = nlohmann::json;

class TBRJsonFeedDocument {
public:
    explicit TBRJsonFeedDocument(Json root) : root(std::move(root)) {}
    Json root;
};

namespace {

// The byte-order mark is dropped before the text is tested or parsed.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";
// Both published versions begin so; a later 1.x names itself the same way.
constexpr std::string_view kVersionPrefixes[] = {"https://jsonfeed.org/version/",
                                                 "http://jsonfeed.org/version/"};

std::string_view WithoutByteOrderMark(std::string_view text) {
    if (text.starts_with(kUtf8ByteOrderMark))
        text.remove_prefix(kUtf8ByteOrderMark.size());
    return text;
}

// The four whitespace characters JSON allows between tokens; any other character ends the scan in
// LooksLikeJsonObject.
bool IsJsonBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The member's text when it is a string; anything else (a number, an object, null) is no text.
std::string Text(const Json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string())
        return {};
    return found->get<std::string>();
}

// An item's id: the format asks readers to take a number as its text.
std::string Identity(const Json& item) {
    const auto found = item.find("id");
    if (found == item.end())
        return {};
    if (found->is_string())
        return found->get<std::string>();
    // An integer id becomes its decimal text through dump, so 42 gives "42"; a floating-point,
    // boolean, object or null id gives no id.
    if (found->is_number_integer() || found->is_number_unsigned())
        return found->dump();
    return {};
}

// The names of "authors" (1.1), else of "author" (1.0), joined by ", ".
std::string AuthorNames(const Json& object) {
    std::vector<std::string> names;
    auto add = [&names](const Json& author) {
        if (!author.is_object())
            return;
        if (std::string name = Text(author, "name"); !name.empty())
            names.push_back(std::move(name));
    };
    // The plural list wins: "author" is read only when "authors" is missing, is not an array, or
    // yields no named object.
    if (const auto authors = object.find("authors");
        authors != object.end() && authors->is_array()) {
        for (const Json& author : *authors)
            add(author);
    }
    if (names.empty())
        if (const auto author = object.find("author"); author != object.end())
            add(*author);
    std::string joined;
    for (const std::string& name : names)
        joined += (joined.empty() ? "" : ", ") + name;
    return joined;
}

std::string Tags(const Json& item) {
    const auto tags = item.find("tags");
    if (tags == item.end() || !tags->is_array())
        return {};
    std::string joined;
    for (const Json& tag : *tags)
        if (tag.is_string() && !tag.get_ref<const std::string&>().empty())
            joined += (joined.empty() ? "" : ", ") + tag.get<std::string>();
    return joined;
}

// Plain text as markup that shows it as written: escaped, with its line breaks kept.
std::string TextAsMarkup(std::string_view text) {
    std::string markup;
    markup.reserve(text.size());
    std::size_t start = 0;
    // The <= lets start reach text.size() after a trailing newline, so that last empty segment is
    // handled and the loop then ends at npos. An empty text gives "", and "a\r\nb" gives
    // "a<br>\nb".
    while (start <= text.size()) {
        const std::size_t end = text.find('\n', start);
        // With no newline left, substr with npos takes the rest of the text.
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? end : end - start);
        // A carriage return before the line feed is dropped, so CRLF and LF line ends give the
        // same markup.
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        AppendXmlEscaped(markup, line, kXmlEscapeText);
        if (end == std::string_view::npos)
            break;
        markup += "<br>\n";
        start = end + 1;
    }
    return markup;
}

void AddAttachments(const Json& item, TBRFeedItem& parsed) {
    const auto attachments = item.find("attachments");
    if (attachments == item.end() || !attachments->is_array())
        return;
    for (const Json& attachment : *attachments) {
        if (!attachment.is_object())
            continue;
        TBREnclosure enclosure;
        enclosure.url = Text(attachment, "url");
        // An attachment without a string URL is skipped entirely; its type and size are not read.
        if (enclosure.url.empty())
            continue;
        enclosure.type = Text(attachment, "mime_type");
        // Only integer sizes are read; a negative size is raised to 0, and a float or string
        // leaves the length at its default.
        if (const auto size = attachment.find("size_in_bytes");
            size != attachment.end() && (size->is_number_unsigned() || size->is_number_integer()))
            enclosure.length = std::max<std::int64_t>(0, size->get<std::int64_t>());
        parsed.AddEnclosure(std::move(enclosure));
    }
}

// Each field falls back in order. The description comes from content_html, then content_text, then
// summary, the last two escaped by TextAsMarkup. The date comes from date_published, then
// date_modified.
void ParseItem(const Json& item, TBRFeed& feed, TBRFeedItem& parsed) {
    parsed.itemGuid = Identity(item);
    parsed.permalink = Text(item, "url");
    // A link post names the article it is about; it stands in when the post has no page.
    if (parsed.permalink.empty())
        parsed.permalink = Text(item, "external_url");
    parsed.title = Text(item, "title");
    parsed.description = Text(item, "content_html");
    if (parsed.description.empty())
        parsed.description = TextAsMarkup(Text(item, "content_text"));
    if (parsed.description.empty())
        parsed.description = TextAsMarkup(Text(item, "summary"));
    parsed.rawPublishedDate = Text(item, "date_published");
    if (parsed.rawPublishedDate.empty())
        parsed.rawPublishedDate = Text(item, "date_modified");
    parsed.author = AuthorNames(item);
    // feed.author is filled before the item loop in ParseJsonFeed, so an item without authors
    // takes the feed's.
    if (parsed.author.empty())
        parsed.author = feed.author;
    parsed.subject = Tags(item);
    // The item's main image goes with its attachments, where it is offered for opening.
    if (std::string image = Text(item, "image"); !image.empty()) {
        TBREnclosure enclosure;
        enclosure.url = std::move(image);
        parsed.AddEnclosure(std::move(enclosure));
    }
    AddAttachments(item, parsed);
}

// Builds the label for ReportDropped. Item 3 titled "Hi" in feed "News" gives: the rest of item 3
// "Hi" of "News". item is null when Create itself threw.
std::string DroppedItemDescription(int number, const TBRFeedItem* item, const TBRFeed& feed) {
    std::string text = "the rest of item " + std::to_string(number);
    if (item != nullptr && !item->title.empty())
        text += " \"" + item->title + "\"";
    if (!feed.title.empty())
        text += " of \"" + feed.title + "\"";
    return text;
}

// Runs the address pass when the parse is over, also when it is cut short.
class TAddressPass {
public:
    // base_ copies feed.uri when the pass is created, and the destructor resolves against that
    // copy.
    explicit TAddressPass(TBRFeed& feed) : feed_(feed), base_(feed.uri) {}
    // Runs both on normal return and during unwinding, including when the missing "items" check
    // throws.
    ~TAddressPass() { KeepOnlyOpenableAddresses(feed_, base_); }
    TAddressPass(const TAddressPass&) = delete;
    TAddressPass& operator=(const TAddressPass&) = delete;

private:
    TBRFeed& feed_;
    std::string base_;
};

} // namespace

bool LooksLikeJsonObject(std::string_view text) {
    text = WithoutByteOrderMark(text);
    for (char c : text) {
        if (IsJsonBlank(c))
            continue;
        // The first non-blank character decides: "  {" is true, "[" or "<" false; empty or
        // all-blank text is false.
        return c == '{';
    }
    return false;
}

std::shared_ptr<const TBRJsonFeedDocument> LoadJsonFeed(std::string_view text) {
    text = WithoutByteOrderMark(text);
    // The size is tested after the byte-order mark is removed. The message gives the limit in
    // whole megabytes, which is 50 for the current constant.
    if (text.size() > kMaxJsonFeedBytes)
        throw EFeedParseError("Problem parsing JSON feed: the document is larger than " +
                              std::to_string(kMaxJsonFeedBytes / (1024 * 1024)) + " MB");
    // The limit is checked as each object or array opens, so a hostile document never grows
    // deeper than the limit in memory.
    const Json::parser_callback_t limitDepth = [](int depth, Json::parse_event_t event, Json&) {
        // The throw comes from inside the parse callback at the opening of a container too deep,
        // so the tree never grows past the limit.
        if ((event == Json::parse_event_t::object_start ||
             event == Json::parse_event_t::array_start) &&
            depth >= kMaxJsonFeedDepth)
            throw EFeedParseError("Problem parsing JSON feed: nesting deeper than " +
                                  std::to_string(kMaxJsonFeedDepth) + " levels");
        // Returning true keeps every value; the callback only guards depth.
        return true;
    };
    Json root;
    try {
        root = Json::parse(text.begin(), text.end(), limitDepth);
    } catch (const Json::exception& e) {
        // nlohmann's text begins with its own tag ("[json.exception.parse_error.101] "), which
        // means nothing to a reader.
        std::string reason = e.what();
        if (const std::size_t tagEnd = reason.find("] "); tagEnd != std::string::npos)
            reason.erase(0, tagEnd + 2);
        throw EFeedParseError("Problem parsing JSON feed: " + reason);
    }
    // Valid JSON that is not an object, or whose version is missing or not a jsonfeed.org address,
    // gives nullptr, meaning no JSON Feed rather than a parse failure.
    if (!root.is_object())
        return nullptr;
    const std::string version = Text(root, "version");
    bool known = false;
    // The version is matched by prefix only, so both ".../version/1" and ".../version/1.1" pass.
    for (std::string_view prefix : kVersionPrefixes)
        known = known || version.starts_with(prefix);
    if (!known)
        return nullptr;
    return std::make_shared<const TBRJsonFeedDocument>(std::move(root));
}

void ParseJsonFeed(const TBRJsonFeedDocument& document, TBRFeed& feed,
                   const TBRParseOptions& options) {
    // Declared first, so its destructor runs after every item has been appended, and also when the
    // items check just below throws.
    const TAddressPass addressPass(feed);
    const Json& root = document.root;
    const auto items = root.find("items");
    if (items == root.end() || !items->is_array())
        throw EFeedParseError("Problem parsing JSON feed: it has no \"items\" list");

    feed.title = Text(root, "title");
    feed.homePage = Text(root, "home_page_url");
    feed.description = Text(root, "description");
    // An icon is preferred over a favicon; imageLink and imageTitle are set only when one of them
    // gave an image address.
    feed.imageUrl = Text(root, "icon");
    if (feed.imageUrl.empty())
        feed.imageUrl = Text(root, "favicon");
    if (!feed.imageUrl.empty()) {
        feed.imageLink = feed.homePage;
        feed.imageTitle = feed.title;
    }
    feed.author = AuthorNames(root);
    // Titles are trimmed and fields capped before the item loop, so drop reports quote the
    // trimmed, capped feed title.
    TrimParsedFeedTitles(feed);
    CapParsedFeedFields(feed);

    int itemNumber = 0;
    for (const Json& item : *items) {
        ++itemNumber;
        // A non-object entry is reported and skipped without an item, but it still counts in
        // itemNumber, so report numbers match array positions.
        if (!item.is_object()) {
            ReportDropped("item " + std::to_string(itemNumber) +
                              (feed.title.empty() ? "" : " of \"" + feed.title + "\""),
                          "it is no JSON object");
            continue;
        }
        std::shared_ptr<TBRFeedItem> parsed;
        std::optional<std::string> fault;
        try {
            // Create is inside the try block, so a failure to create the item is caught like a
            // parse fault and leaves parsed null.
            parsed = TBRFeedItem::Create(&feed);
            ParseItem(item, feed, *parsed);
            FinishParsedItem(*parsed);
        } catch (const std::exception& e) {
            fault = e.what();
        }
        // Capping runs even when the parse threw, keeping the fields already filled within their
        // limits.
        if (parsed)
            CapParsedItemFields(*parsed);
        if (fault)
            ReportDropped(DroppedItemDescription(itemNumber, parsed.get(), feed), *fault);
        // Pauses after each object entry, faulty or not; non-object entries skip the pause through
        // continue.
        PauseBetweenItems(options.pacingMilliseconds);
    }
}

// Returns feed_url only when it is a string, as written; no resolution against any base happens
// here.
std::string JsonFeedSelfAddress(const TBRJsonFeedDocument& document) {
    return Text(document.root, "feed_url");
}

} // namespace brontle
