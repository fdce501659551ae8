// FetchAndParseFeed: how each outcome of the GET becomes a parsed feed, an error record or none.
#include "retrieval/PRInternetAccess.h"
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRFeedItems.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace brontle {
namespace {

using test::LocalHttpServer;

// Minimal RSS document, which the fixture's parser accepts because it contains <rss.
const std::string kRss = "<?xml version=\"1.0\"?><rss><channel><title>T</title></channel></rss>";

// Fixture that runs FetchAndParseFeed against a local server with a recording parser, so a test
// can tell whether the parser was called and with what.
class HttpFetchAndParseTest : public ::testing::Test {
protected:
    HttpFetchAndParseTest() {
        options.proxyOption = kProxyDirect;
        // Accepts any RSS document and notes what it was given.
        parse = [this](const std::string& bytes, const std::string& text, TBRFeed& feed) {
            ++parseCalls;
            seenBytes = bytes;
            seenText = text;
            // Anything without an <rss tag is refused, as a page that is no feed.
            if (bytes.find("<rss") == std::string::npos)
                return false;
            feed.title = "parsed";
            return true;
        };
    }

    std::unique_ptr<TBRFeed> Fetch(const std::string& address, const std::string& eTag = "",
                                   const std::string& lastModified = "") {
        // Passes on the address and validators with the fixture's parser and options. The other
        // arguments are left empty or false.
        return FetchAndParseFeed(address, eTag, lastModified, "", "", false, parse, options);
    }

    LocalHttpServer server;
    THttpOptions options;
    TFeedBodyParser parse;
    int parseCalls = 0;
    std::string seenBytes;
    std::string seenText;
};

// A 301 leads to the feed. The record must carry the address after the redirect, plus the ETag and
// Last-Modified of the final response.
TEST_F(HttpFetchAndParseTest, ParsedFeedCarriesTheFinalAddressAndValidators) {
    server.Get("/old", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(server.Url("/rss.xml"), 301);
    });
    server.Get("/rss.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("ETag", "\"abc\"");
        res.set_header("Last-Modified", "Wed, 03 Jan 2024 08:00:00 GMT");
        res.set_content(kRss, "application/rss+xml");
    });
    const double before = DatabaseNow();
    auto feed = Fetch(server.Url("/old"));
    ASSERT_TRUE(feed);
    EXPECT_TRUE(feed->isNew);
    EXPECT_EQ("parsed", feed->title);
    EXPECT_EQ(server.Url("/rss.xml"), feed->uri);
    EXPECT_EQ("\"abc\"", feed->eTag);
    EXPECT_EQ("Wed, 03 Jan 2024 08:00:00 GMT", feed->lastModified);
    // lastChecked is set during the fetch, so it lies between the times read before and after it.
    EXPECT_GE(feed->lastChecked, before);
    EXPECT_LE(feed->lastChecked, DatabaseNow());
    EXPECT_TRUE(feed->errorMessage.empty());
    // For this ASCII-only document the parser receives identical bytes and text.
    EXPECT_EQ(kRss, seenBytes);
    EXPECT_EQ(kRss, seenText);
}

TEST_F(HttpFetchAndParseTest, NothingToParseGivesNoRecordAndNoError) {
    // 304 means unchanged, so there is no record and the parser is not called.
    server.Get("/same.xml",
               [](const httplib::Request&, httplib::Response& res) { res.status = 304; });
    server.Get("/empty.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("", "application/rss+xml");
    });
    server.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>not a feed</body></html>", "text/html");
    });
    // Sends validators the way a refresh of a known feed would.
    EXPECT_EQ(nullptr, Fetch(server.Url("/same.xml"), "\"abc\"", "yesterday"));
    // An empty body also gives no record, without calling the parser.
    EXPECT_EQ(nullptr, Fetch(server.Url("/empty.xml")));
    EXPECT_EQ(0, parseCalls);
    // The HTML page reaches the parser, which refuses it. The count rises to 1 and still no record
    // comes back.
    EXPECT_EQ(nullptr, Fetch(server.Url("/page.html")));
    EXPECT_EQ(1, parseCalls);
}

TEST_F(HttpFetchAndParseTest, FailuresBecomeARecordWithOnlyTheMessage) {
    // Each error status serves a valid RSS body, and none of it may be parsed.
    for (int status : {404, 410, 500, 502}) {
        SCOPED_TRACE(status);
        server.Get("/broken.xml", [status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(kRss, "application/rss+xml");
        });
        auto feed = Fetch(server.Url("/broken.xml"));
        ASSERT_TRUE(feed);
        EXPECT_EQ(HttpStatusErrorMessage(status), feed->errorMessage);
        EXPECT_EQ(server.Url("/broken.xml"), feed->uri);
        EXPECT_TRUE(feed->title.empty());
        // lastChecked stays 0 on a failed fetch, unlike the parsed case above.
        EXPECT_EQ(0, feed->lastChecked);
    }
    EXPECT_EQ(0, parseCalls);

    // A transfer failure gives its full text.
    server.Get("/huge.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(5000, 'x'), "application/octet-stream");
    });
    // 1000 bytes against a 5000-byte body.
    options.maxFeedSizeBytes = 1000;
    auto feed = Fetch(server.Url("/huge.xml"));
    ASSERT_TRUE(feed);
    // The size error's own text becomes the record's message.
    EXPECT_EQ("The response is larger than the limit of 1000 bytes.", feed->errorMessage);
}

TEST_F(HttpFetchAndParseTest, AbortAndParserErrorsReachTheCaller) {
    server.Get("/rss.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kRss, "application/rss+xml");
    });
    // An abort check that is always true ends the fetch with EHttpAborted rather than a record.
    EXPECT_THROW(FetchAndParseFeed(server.Url("/rss.xml"), "", "", "", "", false, parse, options,
                                   [] { return true; }),
                 EHttpAborted);

    TFeedBodyParser failing = [](const std::string&, const std::string&, TBRFeed&) -> bool {
        throw std::runtime_error("bad document");
    };
    // A parser's exception passes through unchanged.
    EXPECT_THROW(FetchAndParseFeed(server.Url("/rss.xml"), "", "", "", "", false, failing, options),
                 std::runtime_error);
}

// The refresh's own fetch: settings from the data folder, the real feed parsers.
TEST(FetchAndParseWithParsersTest, BodiesReachTheParsersInTheirEncoding) {
    // Options come from an isolated data folder recreated for this test. Pacing of 0 ms and a
    // direct connection keep the fetches to the local server quick.
    test::IsolatedUserFolders folders;
    RecreateOptions();
    Options().SetPacingMilliseconds(0);
    Options().SetProxyOption(kProxyDirect);

    LocalHttpServer server;
    server.Get("/utf8.xml", [](const httplib::Request&, httplib::Response& res) {
        // Sent gzip-compressed by the server, as the client accepts it.
        res.set_content(
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?><rss version=\"2.0\">"
            "<channel><title>Caf\xC3\xA9</title><item><title>One</title>"
            "<link>http://example.org/1</link></item></channel></rss>",
            "application/xml");
    });
    server.Get("/latin1.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss version=\"2.0\">"
                        "<channel><title>Caf\xE9</title><item><title>Cr\xE8me</title></item>"
                        "</channel></rss>",
                        "application/rss+xml");
    });
    server.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body><p>no feed</p></body></html>", "text/html");
    });

    // Without a parser argument the real feed parsers run. This body starts with a byte-order mark
    // and arrives gzip-compressed.
    auto utf8 = FetchAndParseFeed(server.Url("/utf8.xml"), "", "", "", "", false);
    ASSERT_TRUE(utf8);
    EXPECT_EQ("Caf\xC3\xA9", utf8->title);
    ASSERT_EQ(1u, utf8->items.size());
    EXPECT_EQ("One", utf8->items[0]->title);
    EXPECT_EQ("gzip", server.LastRequest("/utf8.xml").Header("Accept-Encoding"));

    auto latin1 = FetchAndParseFeed(server.Url("/latin1.xml"), "", "", "", "", false);
    ASSERT_TRUE(latin1);
    // The Latin-1 title comes out as the same UTF-8 bytes as the UTF-8 feed's title, so the bytes
    // are converted by their declared encoding.
    EXPECT_EQ("Caf\xC3\xA9", latin1->title);
    ASSERT_EQ(1u, latin1->items.size());
    EXPECT_EQ("Cr\xC3\xA8me", latin1->items[0]->title);

    // An HTML page gives no record.
    EXPECT_EQ(nullptr, FetchAndParseFeed(server.Url("/page.html"), "", "", "", "", false));
}

} // namespace
} // namespace brontle
