// JSON Feed 1.0 and 1.1: the format's own example feeds, every field a reader shows, hostile
// documents (wrong types, deep nesting, a body past the size cap, addresses that are no web
// addresses) and the choice between XML and JSON by content.
#include "ParserTestSupport.h"

#include "retrieval/BRFeedParserJson.h"
#include "retrieval/BRFeedSniff.h"
#include "retrieval/BRFieldLimits.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace brontle {
namespace {

using test::FieldOf;
using test::FixturePath;
using test::ReadFile;
using ::testing::HasSubstr;
using ::testing::StartsWith;

std::unique_ptr<TBRFeed> ParseJson(const std::string& text, const std::string& address = {}) {
    return ParseFeedBody(text, "", TBRParseOptions{0}, address);
}

std::unique_ptr<TBRFeed> ParseFixture(const std::string& name, const std::string& address = {}) {
    return ParseJson(ReadFile(FixturePath("parsers/jsonfeed/" + name)), address);
}

// A JSON Feed 1.1 document with the given members of its one item.
std::string OneItem(const std::string& itemMembers) {
    return R"({"version":"https://jsonfeed.org/version/1.1","title":"T","items":[{)" + itemMembers +
           "}]}";
}

// The message EFeedParseError carries for the text; empty when the parse succeeds.
std::string ParseError(const std::string& text) {
    try {
        ParseJson(text);
    } catch (const EFeedParseError& e) {
        return e.what();
    }
    return {};
}

struct FieldCase {
    std::string fixture;
    std::string field;
    std::string expected;
};

TEST(JsonFeed, ExampleFeedsOfTheFormatParse) {
    const FieldCase cases[] = {
        {"simple-1.1.json", "title", "My Example Feed"},
        {"simple-1.1.json", "homePage", "https://example.org/"},
        {"simple-1.1.json", "items", "2"},
        {"simple-1.1.json", "item.guid", "2"},
        {"simple-1.1.json", "item.permalink", "https://example.org/second-item"},
        {"simple-1.1.json", "item.description", "This is a second item."},
        // No title: the text of the content stands in, as for an RSS item.
        {"simple-1.1.json", "item.title", "This is a second item."},
        {"simple-1.1.json", "item2.description", "<p>Hello, world!</p>"},
        {"simple-1.1.json", "item2.title", "Hello, world!"},
        {"podcast-1.0.json", "title", "The Record"},
        {"podcast-1.0.json", "item.title", "Special #1 - Chris Parrish"},
        // content_html wins over content_text and summary.
        {"podcast-1.0.json", "item.description",
         "Chris has worked at <a href=\"http://adobe.com/\">Adobe</a> and as a founder of Rogue "
         "Sheep, which won an Apple Design Award for Postage."},
        {"podcast-1.0.json", "item.rawPublishedDate", "2014-05-09T14:04:00-07:00"},
        {"podcast-1.0.json", "enclosure.url",
         "http://therecord.co/downloads/The-Record-sp1e1-ChrisParrish.m4a"},
        {"podcast-1.0.json", "enclosure.type", "audio/x-m4a"},
        {"podcast-1.0.json", "enclosure.length", "89970236"},
        {"microblog-1.0.json", "author", "Brent Simmons"},
        // The feed's author stands for items that name none.
        {"microblog-1.0.json", "item.author", "Brent Simmons"},
        {"microblog-1.0.json", "item.description",
         "Cats are neat. <br>\n<br>\nhttps://example.org/cats"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.fixture + " " + c.field);
        std::unique_ptr<TBRFeed> feed = ParseFixture(c.fixture);
        ASSERT_TRUE(feed);
        EXPECT_EQ(FieldOf(*feed, c.field), c.expected);
    }
}

TEST(JsonFeed, EveryFieldReachesItsPlace) {
    std::unique_ptr<TBRFeed> feed = ParseFixture("full-1.1.json", "https://blog.example/feed.json");
    ASSERT_TRUE(feed);
    const std::pair<std::string, std::string> expected[] = {
        {"description", "A feed that uses every field a reader shows"},
        // The icon wins over the favicon.
        {"image.url", "https://blog.example/icon-512.png"},
        {"image.link", "https://blog.example/"},
        {"author", "Ann, Bob"},
        // A number as id is read as its text.
        {"item.guid", "42"},
        // Relative addresses stand on the document's address.
        {"item.permalink", "https://blog.example/posts/42"},
        {"item.title", "Fish & <Chips>"},
        // Plain text is escaped so that it shows as written.
        {"item.description", "line one<br>\nline &lt;two&gt; &amp; more"},
        {"item.rawPublishedDate", "2021-03-04T05:06:07Z"},
        {"item.author", "Cy"},
        {"item.subject", "food, uk"},
        // The image, then the attachments; one without an address is none.
        {"item.enclosures", "2"},
        {"enclosure.url", "https://blog.example/images/42.jpg"},
        {"enclosure2.url", "https://blog.example/42.mp3"},
        {"enclosure2.type", "audio/mpeg"},
        {"enclosure2.length", "1234"},
        // A link post without a page of its own: the article it links to, its summary, and
        // the modification date when no publication date is given.
        {"item2.permalink", "https://elsewhere.example/other"},
        {"item2.description", "Only a summary"},
        {"item2.rawPublishedDate", "2021-03-06T00:00:00Z"},
        {"item2.author", "Ann, Bob"},
    };
    for (const auto& [field, value] : expected)
        EXPECT_EQ(FieldOf(*feed, field), value) << field;
}

TEST(JsonFeed, MembersOfTheWrongTypeAreLeftOut) {
    const FieldCase cases[] = {
        {OneItem(R"("title":5,"id":"a")"), "item.title", ""},
        {OneItem(R"("title":"x","id":{"a":1})"), "item.guid", ""},
        {OneItem(R"("title":"x","id":1.5)"), "item.guid", ""},
        {OneItem(R"("title":"x","url":["https://a.example/"])"), "item.permalink", ""},
        {OneItem(R"("title":"x","content_html":{"x":1},"content_text":"t")"), "item.description",
         "t"},
        {OneItem(R"("title":"x","tags":"one")"), "item.subject", ""},
        {OneItem(R"("title":"x","tags":[1,null,"b",["c"]])"), "item.subject", "b"},
        {OneItem(R"("title":"x","authors":{"name":"A"})"), "item.author", ""},
        {OneItem(R"("title":"x","authors":[1,"B",{"name":7},{"name":"C"}])"), "item.author", "C"},
        {OneItem(R"("title":"x","attachments":{"url":"https://a.example/a.mp3"})"),
         "item.enclosures", "0"},
        {OneItem(R"("title":"x","attachments":[1,{"url":5},{"url":"https://a.example/a"}])"),
         "item.enclosures", "1"},
        {OneItem(
             R"("title":"x","attachments":[{"url":"https://a.example/a","size_in_bytes":"9"}])"),
         "enclosure.length", "0"},
        {OneItem(R"("title":"x","attachments":[{"url":"https://a.example/a","size_in_bytes":-9}])"),
         "enclosure.length", "0"},
        {OneItem(R"("title":"x","date_published":20210101)"), "item.rawPublishedDate", ""},
        {R"({"version":"https://jsonfeed.org/version/1","title":["T"],"items":[]})", "title", ""},
        {R"({"version":"https://jsonfeed.org/version/1","title":"T","items":[1,"x",{"title":"ok"}]})",
         "items", "1"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.fixture);
        std::unique_ptr<TBRFeed> feed = ParseJson(c.fixture);
        ASSERT_TRUE(feed);
        EXPECT_EQ(FieldOf(*feed, c.field), c.expected);
    }
}

TEST(JsonFeed, BrokenDocumentsFailWithAClearError) {
    const std::pair<std::string, std::string> cases[] = {
        {R"({"version":"https://jsonfeed.org/version/1.1","title":"T"})", "no \"items\" list"},
        {R"({"version":"https://jsonfeed.org/version/1.1","items":{"a":{}}})", "no \"items\" list"},
        {R"({"version":"https://jsonfeed.org/version/1.1","items":[)", "Problem parsing JSON"},
        {"{\"version\":\"https://jsonfeed.org/version/1.1\",\"title\":\"\xC3\x28\",\"items\":[]}",
         "Problem parsing JSON"},
        {R"({"version":"https://jsonfeed.org/version/1.1","items":[]} trailing)",
         "Problem parsing JSON"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        const std::string error = ParseError(text);
        EXPECT_THAT(error, StartsWith("Problem parsing JSON feed: "));
        EXPECT_THAT(error, HasSubstr(message));
        // The library's own tag means nothing to a reader.
        EXPECT_THAT(error, ::testing::Not(HasSubstr("json.exception")));
    }
}

TEST(JsonFeed, OtherJsonIsNoFeed) {
    const std::string cases[] = {
        R"({"title":"T","items":[]})",
        R"({"version":"1.1","title":"T","items":[]})",
        R"({"version":"https://example.org/version/1","items":[]})",
        R"({"version":7,"items":[]})",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(ParseJson(text));
        EXPECT_FALSE(TextParsesAsFeed(text));
    }
}

TEST(JsonFeed, NestingBeyondTheLimitIsRefused) {
    auto nested = [](int depth) {
        // The extension member a publisher may add holds the nesting.
        return R"({"version":"https://jsonfeed.org/version/1.1","_x":)" + std::string(depth, '[') +
               std::string(depth, ']') + R"(,"items":[{"title":"kept"}]})";
    };
    // The root object counts as one level.
    std::unique_ptr<TBRFeed> feed = ParseJson(nested(kMaxJsonFeedDepth - 1));
    ASSERT_TRUE(feed);
    EXPECT_EQ(FieldOf(*feed, "item.title"), "kept");
    EXPECT_THAT(ParseError(nested(kMaxJsonFeedDepth)), HasSubstr("nesting deeper than 256"));
    // A million levels would take the stack or the memory of a recursive reader.
    EXPECT_THAT(ParseError(nested(1'000'000)), HasSubstr("nesting deeper than 256"));
}

TEST(JsonFeed, BodiesBeyondTheSizeCapAreRefusedAndLargeFieldsAreCut) {
    const std::string head =
        R"({"version":"https://jsonfeed.org/version/1.1","items":[{"title":"big","content_html":")";
    const std::string tail = "\"}]}";
    std::string body = head;
    body.append(kMaxJsonFeedBytes - head.size() - tail.size(), 'x');
    body += tail;
    ASSERT_EQ(body.size(), kMaxJsonFeedBytes);
    std::unique_ptr<TBRFeed> feed = ParseJson(body);
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->items.size(), 1u);
    EXPECT_EQ(feed->items[0]->description.size(), kMaxBodyFieldBytes);

    body.insert(head.size(), "y");
    EXPECT_EQ(ParseError(body), "Problem parsing JSON feed: the document is larger than 50 MB");
}

TEST(JsonFeed, OnlyWebAddressesAreKept) {
    const std::string text = R"json({
        "version": "https://jsonfeed.org/version/1.1",
        "home_page_url": "javascript:alert(1)",
        "icon": "file:///etc/passwd",
        "items": [{
            "id": "data:text/html,<script>alert(1)</script>",
            "url": "  https://ok.example/a b  ",
            "external_url": "file:///etc/shadow",
            "image": "javascript:alert(2)",
            "attachments": [{"url": "ftp://files.example/a.mp3"},
                            {"url": "relative.mp3"},
                            {"url": "vbscript:x"}]
        }, {
            "id": "file:///home/me/secret",
            "external_url": "javascript:alert(3)"
        }]
    })json";
    std::unique_ptr<TBRFeed> feed = ParseJson(text, "https://feeds.example/dir/feed.json");
    ASSERT_TRUE(feed);
    const std::pair<std::string, std::string> expected[] = {
        {"homePage", ""},
        {"image.url", ""},
        {"item.permalink", "https://ok.example/a%20b"},
        {"item.enclosures", "1"},
        {"enclosure.url", "https://feeds.example/dir/relative.mp3"},
        // Neither the id nor the linked article give the second item an address to open.
        {"item2.permalink", ""},
    };
    for (const auto& [field, value] : expected)
        EXPECT_EQ(FieldOf(*feed, field), value) << field;
}

TEST(JsonFeed, ContentDecidesBetweenXmlAndJson) {
    const std::string json = ReadFile(FixturePath("parsers/jsonfeed/simple-1.1.json"));
    // A byte-order mark and blanks before the object change nothing.
    for (const std::string& text : {json, "\xEF\xBB\xBF \r\n\t" + json}) {
        EXPECT_TRUE(TextParsesAsFeed(text));
        TBRFetchedDocument fetched = ParseFetchedBody(text, SniffUtf8Text(text));
        EXPECT_TRUE(fetched.IsFeed());
        EXPECT_FALSE(fetched.parser);
        TBRFeed feed;
        fetched.ParseInto(feed, TBRParseOptions{0});
        EXPECT_EQ(feed.items.size(), 2u);
        EXPECT_EQ(JsonFeedSelfAddress(*fetched.jsonFeed), "https://example.org/feed.json");
    }
    EXPECT_FALSE(LooksLikeJsonObject("<rss/>"));
    EXPECT_FALSE(LooksLikeJsonObject("[{}]"));
    EXPECT_FALSE(LooksLikeJsonObject(""));
    // XML still goes to the XML parsers.
    TBRFetchedDocument rss =
        ParseFetchedBody(R"(<rss version="2.0"><channel><title>x</title></channel></rss>)");
    EXPECT_TRUE(rss.parser);
    EXPECT_FALSE(rss.jsonFeed);
}

} // namespace
} // namespace brontle
