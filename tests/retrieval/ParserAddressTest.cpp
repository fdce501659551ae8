// Every address a feed supplies, in every format, is resolved against the document's address
// and kept only when it is a web address: anything else is stored empty, so no command that
// opens addresses can be handed "javascript:" or "file:" by a feed.
#include "ParserTestSupport.h"
#include "common/BRStringUtils.h"
#include "retrieval/BRProxySettings.h"
#include "retrieval/PRInternetAccess.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brontle {
namespace {

using test::FieldOf;

constexpr const char* kDocumentAddress = "http://example.com/blog/feed.xml";

// Parses a whole document as if it had been fetched from `address`, handing the same string to
// ParseFeedBody as both its bytes and its text. Passing "" or a file address lets a test see what
// happens when there is no web base.
std::unique_ptr<TBRFeed> ParseAt(const std::string& document,
                                 const std::string& address = kDocumentAddress) {
    TBRParseOptions options;
    // Zero turns off the pause after each item that the pacing test measures, so thirteen values
    // through every place cost no sleeping.
    options.pacingMilliseconds = 0;
    return ParseFeedBody(document, document, options, address);
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Feed templates: Place or ReplaceAll puts a body in place of "%s". Each template declares the wfw
// namespace so that the comment elements in the bodies are read in it.
const char* const kRss =
    R"(<rss version="2.0" xmlns:wfw="http://wellformedweb.org/CommentAPI/"><channel>)"
    "<title>F</title>%s</channel></rss>";
// RSS 1.0 keeps items beside the channel rather than inside it, so this template has two slots:
// "%c" inside the channel and "%s" after it. Place fills one and empties the other.
const char* const kRdf =
    R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#")"
    R"( xmlns="http://purl.org/rss/1.0/" xmlns:wfw="http://wellformedweb.org/CommentAPI/">)"
    "<channel><title>F</title>%c</channel>%s</rdf:RDF>";
const char* const kAtom03 = R"(<feed version="0.3" xmlns="http://purl.org/atom/ns#")"
                            R"( xmlns:wfw="http://wellformedweb.org/CommentAPI/">)"
                            "<title>F</title>%s</feed>";
const char* const kAtom10 = R"(<feed xmlns="http://www.w3.org/2005/Atom")"
                            R"( xmlns:wfw="http://wellformedweb.org/CommentAPI/">)"
                            "<title>F</title>%s</feed>";

// One place in one format where a feed writes an address; "@" stands for the address.
struct TAddressPlace {
    // Becomes the test's name suffix through the name generator below, so it must be made of
    // letters, digits and underscores only.
    const char* name;
    // The complete feed, with the "@" placeholder still in it.
    std::string document;
    // The key handed to FieldOf to read the result, such as "homePage" or "item.permalink".
    const char* field;
    // What the field reads when the address is not kept.
    const char* dropped = "";
};

TAddressPlace Place(const char* name, const char* format, const std::string& body,
                    const char* field, const char* dropped = "") {
    std::string document = format;
    // Compares pointers, not text: the RDF split happens only when the caller passes the kRdf
    // constant itself, which every RDF entry of AddressPlaces does.
    if (format == kRdf) {
        // RDF: channel elements go into the channel, items beside it.
        const bool channel = body.rfind("<item", 0) != 0;
        // Both placeholders are always replaced, one of them by nothing, so no "%c" or "%s" is
        // left in the document.
        document = ReplaceAll(document, "%c", channel ? body : "");
        document = ReplaceAll(document, "%s", channel ? "" : body);
    } else {
        document = ReplaceAll(document, "%s", body);
    }
    return {name, document, field, dropped};
}

// Every place where one of the four formats writes an address, paired with the record field the
// test reads back. Enclosure places expect "<no enclosure>" when the address is refused, because a
// refused enclosure address removes the enclosure instead of leaving it with an empty address.
std::vector<TAddressPlace> AddressPlaces() {
    return {
        Place("RssHomePage", kRss, "<link>@</link>", "homePage"),
        Place("RssImageUrl", kRss, "<image><url>@</url></image>", "image.url"),
        Place("RssImageLink", kRss, "<image><link>@</link></image>", "image.link"),
        Place("RssPermalink", kRss, "<item><link>@</link></item>", "item.permalink"),
        Place("RssSourceLink", kRss, R"(<item><source url="@">S</source></item>)",
              "item.permalink"),
        Place("RssGuidAsPermalink", kRss, "<item><guid>@</guid></item>", "item.permalink"),
        Place("RssComments", kRss, "<item><comments>@</comments></item>", "item.commentsUrl"),
        Place("RssCommentFeed", kRss, "<item><wfw:commentRss>@</wfw:commentRss></item>",
              "item.commentsRssUrl"),
        Place("RssCommentPost", kRss, "<item><wfw:comment>@</wfw:comment></item>",
              "item.commentsPostUrl"),
        Place("RssEnclosure", kRss, R"(<item><enclosure url="@" type="audio/mpeg"/></item>)",
              "enclosure.url", "<no enclosure>"),

        Place("RdfHomePage", kRdf, "<link>@</link>", "homePage"),
        Place("RdfImageUrl", kRdf, "<image><url>@</url></image>", "image.url"),
        Place("RdfPermalink", kRdf, "<item><link>@</link></item>", "item.permalink"),
        Place("RdfComments", kRdf, "<item><comments>@</comments></item>", "item.commentsUrl"),
        Place("RdfCommentFeed", kRdf,
              R"(<item><commentRss xmlns="http://wellformedweb.org/CommentAPI/">@</commentRss>)"
              "</item>",
              "item.commentsRssUrl"),
        Place("RdfCommentPost", kRdf, "<item><wfw:comment>@</wfw:comment></item>",
              "item.commentsPostUrl"),
        Place("RdfEnclosure", kRdf, R"(<item><enclosure url="@"/></item>)", "enclosure.url",
              "<no enclosure>"),

        Place("Atom03HomePage", kAtom03, R"(<link rel="alternate" href="@"/>)", "homePage"),
        Place("Atom03ImageLink", kAtom03, "<image><link>@</link></image>", "image.link"),
        Place("Atom03Permalink", kAtom03, R"(<entry><link rel="alternate" href="@"/></entry>)",
              "item.permalink"),
        Place("Atom03Comments", kAtom03, "<entry><comments>@</comments></entry>",
              "item.commentsUrl"),
        Place("Atom03CommentFeed", kAtom03, "<entry><wfw:commentRss>@</wfw:commentRss></entry>",
              "item.commentsRssUrl"),
        Place("Atom03CommentPost", kAtom03, "<entry><wfw:comment>@</wfw:comment></entry>",
              "item.commentsPostUrl"),
        Place("Atom03Enclosure", kAtom03, R"(<entry><enclosure url="@"/></entry>)", "enclosure.url",
              "<no enclosure>"),

        Place("Atom10HomePage", kAtom10, R"(<link href="@"/>)", "homePage"),
        Place("Atom10Logo", kAtom10, "<logo>@</logo>", "image.url"),
        Place("Atom10Permalink", kAtom10, R"(<entry><link href="@"/></entry>)", "item.permalink"),
        Place("Atom10IdAsPermalink", kAtom10, "<entry><id>@</id></entry>", "item.permalink"),
        Place("Atom10RepliesFeed", kAtom10,
              R"(<entry><link rel="replies" type="application/atom+xml" href="@"/></entry>)",
              "item.commentsRssUrl"),
        Place("Atom10RepliesPage", kAtom10,
              R"(<entry><link rel="replies" type="text/html" href="@"/></entry>)",
              "item.commentsUrl"),
        Place("Atom10CommentPost", kAtom10, "<entry><wfw:comment>@</wfw:comment></entry>",
              "item.commentsPostUrl"),
        Place("Atom10Enclosure", kAtom10, R"(<entry><link rel="enclosure" href="@"/></entry>)",
              "enclosure.url", "<no enclosure>"),
    };
}

class FeedAddress : public ::testing::TestWithParam<TAddressPlace> {};

// Writes each value into the place and checks what the field holds after parsing. The first four
// values are web addresses, or relative ones the document's address turns into web addresses; the
// rest must be dropped.
TEST_P(FeedAddress, KeptOnlyAsAWebAddress) {
    const TAddressPlace& place = GetParam();
    struct Value {
        const char* written; // as the document writes it
        const char* kept;    // nullptr: the field reads `place.dropped`
    };
    const std::vector<Value> values = {
        {"https://other.example/p?a=1&amp;b=2", "https://other.example/p?a=1&b=2"},
        {"../posts/1.html", "http://example.com/posts/1.html"},
        {"/img/x.png", "http://example.com/img/x.png"},
        // Character references: attribute values keep their line breaks only so.
        {"&#10;   http://example.com/wrapped&#10;/line  ", "http://example.com/wrapped/line"},
        {"javascript:alert(document.cookie)", nullptr},
        {" JavaScript:alert(1)", nullptr},
        {"java&#10;script:alert(1)", nullptr},
        {"file:///etc/passwd", nullptr},
        {"data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==", nullptr},
        {"vbscript:msgbox(1)", nullptr},
        {"ftp://example.com/x", nullptr},
        {"ssh://x@h/?-oProxyCommand=touch%20/tmp/pwned", nullptr},
        {"http:///etc/passwd", nullptr},
    };
    for (const Value& value : values) {
        // Labels any failure in this pass with the value being tried, since one test body covers
        // all thirteen values.
        SCOPED_TRACE(value.written);
        const std::string document = ReplaceAll(place.document, "@", value.written);
        std::unique_ptr<TBRFeed> feed = ParseAt(document);
        // ASSERT returns from the whole test body, so a document that fails to parse ends the
        // checks for this place at that value.
        ASSERT_TRUE(feed) << document;
        // A null `kept` means the field must read what the place gives for a dropped address.
        EXPECT_EQ(FieldOf(*feed, place.field), value.kept ? value.kept : place.dropped) << document;
    }
}

// The lambda names each instance after its place, for example
// EveryFormat/FeedAddress.KeptOnlyAsAWebAddress/RssHomePage.
INSTANTIATE_TEST_SUITE_P(EveryFormat, FeedAddress, ::testing::ValuesIn(AddressPlaces()),
                         [](const auto& info) { return std::string(info.param.name); });

// A mailto: address is expected to survive only in the comments field. The same kind of address
// used as home page, permalink or comment-post address is stored empty. The "@" in the mail
// addresses stays as written because only "%s" is replaced here.
TEST(FeedAddresses, AMailAddressIsKeptOnlyWhereOneIsMeant) {
    std::unique_ptr<TBRFeed> feed =
        ParseAt(ReplaceAll(kRss, "%s",
                           "<link>mailto:owner@example.com</link><item><title>t</title>"
                           "<link>mailto:a@example.com</link>"
                           "<comments>mailto:a@example.com?subject=Re</comments>"
                           "<wfw:comment>mailto:a@example.com</wfw:comment></item>"));
    ASSERT_TRUE(feed);
    EXPECT_EQ(FieldOf(*feed, "homePage"), "");
    EXPECT_EQ(FieldOf(*feed, "item.permalink"), "");
    EXPECT_EQ(FieldOf(*feed, "item.commentsUrl"), "mailto:a@example.com?subject=Re");
    EXPECT_EQ(FieldOf(*feed, "item.commentsPostUrl"), "");
}

TEST(FeedAddresses, DroppedEnclosuresLeaveTheOthersAndTheFlagTrue) {
    // The second raw string uses a "~" delimiter because its text contains `)"`, from `x()"`,
    // which would end a plain raw string early.
    std::unique_ptr<TBRFeed> feed = ParseAt(ReplaceAll(
        kRss, "%s",
        R"(<item><enclosure url="file:///etc/passwd"/><enclosure url="ep 1.mp3" length="7"/>)"
        R"~(</item><item><enclosure url="javascript:x()"/></item>)~"));
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->items.size(), 2u);
    EXPECT_EQ(FieldOf(*feed, "enclosure.url"), "http://example.com/blog/ep%201.mp3");
    EXPECT_EQ(FieldOf(*feed, "enclosure.length"), "7");
    EXPECT_EQ(FieldOf(*feed, "item.enclosures"), "1");
    EXPECT_EQ(FieldOf(*feed, "item.containsEnclosures"), "true");
    EXPECT_EQ(feed->items[1]->enclosures.size(), 0u);
    EXPECT_FALSE(feed->items[1]->containsEnclosures);
}

TEST(FeedAddresses, RelativeAddressesStandOnTheRootsXmlBaseAndNeedAWebBase) {
    const std::string atom = R"(<feed xmlns="http://www.w3.org/2005/Atom" xml:base="/news/">)"
                             R"(<title>F</title><link href="index.html"/>)"
                             R"(<entry><link href="2024/a.html"/></entry></feed>)";
    std::unique_ptr<TBRFeed> feed = ParseAt(atom);
    ASSERT_TRUE(feed);
    EXPECT_EQ(FieldOf(*feed, "homePage"), "http://example.com/news/index.html");
    EXPECT_EQ(FieldOf(*feed, "item.permalink"), "http://example.com/news/2024/a.html");

    // A local file and an unknown origin give relative references nothing to stand on; an
    // xml:base of another scheme is no base either.
    for (const char* address : {"", "file:///tmp/feed.xml"}) {
        SCOPED_TRACE(address);
        // With no address, or a file: address, there is no web base, so both relative links are
        // expected to be stored empty.
        feed = ParseAt(atom, address);
        ASSERT_TRUE(feed);
        EXPECT_EQ(FieldOf(*feed, "homePage"), "");
        EXPECT_EQ(FieldOf(*feed, "item.permalink"), "");
    }
    // A file: xml:base is not used as a base. "index.html" therefore falls back to the document's
    // address and replaces feed.xml within /blog/.
    feed = ParseAt(ReplaceAll(atom, "/news/", "file:///etc/"));
    ASSERT_TRUE(feed);
    EXPECT_EQ(FieldOf(*feed, "homePage"), "http://example.com/blog/index.html");
}

// The refresh and the comment refresh parse what they fetch through the same walk, with the
// fetched address as the base.
TEST(FeedAddresses, AFetchedFeedResolvesAgainstItsOwnAddress) {
    // A local HTTP server serves the feed, so the base the parse must use is the server's own URL
    // for /feeds/rss.xml.
    test::LocalHttpServer server;
    server.Get("/feeds/rss.xml", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(ReplaceAll(kRss, "%s",
                                        "<link>../home.html</link><item><title>t</title>"
                                        "<link>file:///etc/passwd</link>"
                                        "<comments>c/1</comments></item>"),
                             "application/rss+xml");
    });
    // The refresh thread's parse: the fetched body through the feed parsers.
    const TFeedBodyParser parse = [](const std::string& bytes, const std::string& text,
                                     TBRFeed& feed) {
        // The lambda is given only the body, not its address. The checks below still expect
        // addresses resolved against the fetched URL: "../home.html" climbs out of /feeds/ to
        // /home.html, and "c/1" gives /feeds/c/1.
        TBRFetchedDocument fetched = ParseFetchedBody(bytes, text);
        // Returning false reports that no parser recognised the fetched document.
        if (!fetched.parser)
            return false;
        fetched.parser->Parse(fetched.root, feed, TBRParseOptions{0});
        return true;
    };
    THttpOptions options;
    // A direct connection, so no configured proxy stands between the fetch and the local server.
    options.proxyOption = kProxyDirect;
    std::unique_ptr<TBRFeed> feed =
        FetchAndParseFeed(server.Url("/feeds/rss.xml"), "", "", "", "", false, parse, options);
    ASSERT_TRUE(feed);
    // Checked first, so that a failed fetch is not mistaken for an address that was dropped.
    ASSERT_EQ(feed->errorMessage, "");
    EXPECT_EQ(feed->homePage, server.Url("/home.html"));
    ASSERT_EQ(feed->items.size(), 1u);
    // The file: permalink is dropped even though the relative links around it resolve.
    EXPECT_EQ(feed->items[0]->permalink, "");
    EXPECT_EQ(feed->items[0]->commentsUrl, server.Url("/feeds/c/1"));
}

// Items are told apart by their link or guid as the feed wrote it, even when that is no web
// address: two items of one title with "urn:" guids stay two items, and keep the identity they
// had when such guids were still stored as permalinks, so nothing stored before comes back twice.
TEST(FeedAddresses, ANameThatIsNoAddressStillIdentifiesItsItem) {
    // Both items share a title and carry only "urn:" guids, which are not web addresses.
    const std::string document = "<rss version=\"2.0\"><channel><title>F</title>"
                                 "<item><title>Same</title><guid>urn:uuid:1</guid></item>"
                                 "<item><title>Same</title><guid>urn:uuid:2</guid></item>"
                                 "</channel></rss>";
    const auto feed = ParseAt(document);
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->items.size(), 2u);
    // The guid is not kept as a permalink, because it is no web address.
    EXPECT_EQ(feed->items[0]->permalink, "");
    // The identity hashes still differ, so the two items are not merged into one.
    EXPECT_NE(feed->items[0]->GetPermalinkTitleHash(), feed->items[1]->GetPermalinkTitleHash());
    // The hash is Md5Hex of the guid as written followed by the title: "urn:uuid:2" plus "Same"
    // gives "urn:uuid:2Same".
    EXPECT_EQ(feed->items[1]->GetPermalinkTitleHash(), Md5Hex("urn:uuid:2Same"));
}

} // namespace
} // namespace brontle
