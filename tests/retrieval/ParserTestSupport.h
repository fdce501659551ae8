#pragma once
// Helpers of the feed parser tests: parse a text or a file the way a fetch hands it over, and
// read one field of the result by name.
#include "retrieval/BRFeedParser.h"
#include "retrieval/PRInternetAccess.h"
#include "support/TestSupport.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brontle::test {

// Parses bytes as a fetched body (text when they are recognisably UTF-8), without pacing.
inline std::unique_ptr<TBRFeed> ParseBytes(const std::string& bytes) {
    TBRParseOptions options;
    options.pacingMilliseconds = 0;
    return ParseFeedBody(bytes, SniffUtf8Text(bytes), options);
}

inline std::unique_ptr<TBRFeed> ParseFile(const std::filesystem::path& path) {
    return ParseBytes(ReadFile(path));
}

// "title", "homePage", "description", "author", "image.url" ... for the feed; "item.title",
// "item.permalink" ... for the first item ("item2." for the second); "enclosure.url",
// "enclosure.type", "enclosure.length" for the first item's first enclosure ("enclosure2." for
// its second); "items" for the number of items.
inline std::string FieldOf(const TBRFeed& feed, std::string_view field) {
    if (field == "items")
        return std::to_string(feed.items.size());
    if (field == "title")
        return feed.title;
    if (field == "homePage")
        return feed.homePage;
    if (field == "description")
        return feed.description;
    if (field == "author")
        return feed.author;
    if (field == "image.url")
        return feed.imageUrl;
    if (field == "image.title")
        return feed.imageTitle;
    if (field == "image.link")
        return feed.imageLink;
    if (field == "image.width")
        return feed.imageWidth;
    if (field == "image.height")
        return feed.imageHeight;

    std::size_t index = 0;
    std::string_view rest;
    bool enclosure = false;
    if (field.rfind("item.", 0) == 0) {
        rest = field.substr(5);
    } else if (field.rfind("item2.", 0) == 0) {
        index = 1;
        rest = field.substr(6);
    } else if (field.rfind("enclosure.", 0) == 0) {
        enclosure = true;
        rest = field.substr(10);
    } else if (field.rfind("enclosure2.", 0) == 0) {
        enclosure = true;
        index = 1;
        rest = field.substr(11);
    } else {
        throw std::invalid_argument("unknown field " + std::string(field));
    }
    if (enclosure) {
        if (feed.items.empty() || feed.items[0]->enclosures.size() <= index)
            return "<no enclosure>";
        const TBREnclosure& e = feed.items[0]->enclosures[index];
        if (rest == "url")
            return e.url;
        if (rest == "type")
            return e.type;
        if (rest == "length")
            return std::to_string(e.length);
        throw std::invalid_argument("unknown field " + std::string(field));
    }
    if (feed.items.size() <= index)
        return "<no item>";
    const TBRFeedItem& item = *feed.items[index];
    if (rest == "title")
        return item.title;
    if (rest == "description")
        return item.description;
    if (rest == "permalink")
        return item.permalink;
    if (rest == "guid")
        return item.itemGuid;
    if (rest == "author")
        return item.author;
    if (rest == "subject")
        return item.subject;
    if (rest == "rawPublishedDate")
        return item.rawPublishedDate;
    if (rest == "commentsUrl")
        return item.commentsUrl;
    if (rest == "commentsRssUrl")
        return item.commentsRssUrl;
    if (rest == "commentsPostUrl")
        return item.commentsPostUrl;
    if (rest == "commentCount")
        return std::to_string(item.commentCount);
    if (rest == "containsEnclosures")
        return item.containsEnclosures ? "true" : "false";
    if (rest == "enclosures")
        return std::to_string(item.enclosures.size());
    throw std::invalid_argument("unknown field " + std::string(field));
}

} // namespace brontle::test
