// The page-is-a-feed test that feed discovery gets from the feed parsers.
#include "common/BRFeedDiscovery.h"
#include "retrieval/BRFeedSniff.h"

#include <gtest/gtest.h>

#include <string>

namespace brontle {
namespace {

const std::string kRss = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         "<rss version=\"2.0\"><channel><title>R</title>"
                         "<item><title>caf\xC3\xA9</title></item></channel></rss>";
const std::string kRdf = "<?xml version=\"1.0\"?>\n"
                         "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
                         "xmlns=\"http://purl.org/rss/1.0/\">"
                         "<channel rdf:about=\"http://example.org/\"><title>D</title></channel>"
                         "<item rdf:about=\"http://example.org/1\"><title>One</title></item>"
                         "</rdf:RDF>";
const std::string kAtom10 = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                            "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>A</title>"
                            "<entry><title>E</title></entry></feed>";
const std::string kHtml = "<!DOCTYPE html>\n<html><head><title>Home</title>"
                          "<link rel=\"stylesheet\" href=\"s.css\"></head>"
                          "<body><p>Our feed: <code>&lt;rss version=\"2.0\"&gt;</code></p>"
                          "</body></html>";

TEST(FeedSniff, FeedsAreTakenAndOtherTextsAreNot) {
    struct Case {
        const char* name;
        std::string text;
        bool feed;
    };
    const Case cases[] = {
        {"rss 2.0", kRss, true},
        {"rdf", kRdf, true},
        {"atom 1.0", kAtom10, true},
        {"rss without declaration", "<rss version=\"0.91\"><channel/></rss>", true},
        // Bytes in the encoding they declare, as a fetched body.
        {"latin-1 rss",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss version=\"2.0\"><channel>"
         "<title>caf\xE9</title></channel></rss>",
         true},
        {"utf-8 bom atom", "\xEF\xBB\xBF" + kAtom10, true},
        // Broken markup is repaired by the forgiving parser, as for a refresh.
        {"rss with a stray ampersand", "<rss version=\"2.0\"><channel><title>A & B</title>", true},
        {"html page", kHtml, false},
        {"xhtml page",
         "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body/></html>",
         false},
        {"opml", "<?xml version=\"1.0\"?><opml version=\"1.1\"><body/></opml>", false},
        {"feed element outside the atom namespace", "<feed><title>x</title></feed>", false},
        {"empty", "", false},
        {"plain text", "just some words", false},
        {"binary", std::string("\xFF\xFE\x00<\x00r\x00", 8), false},
    };
    for (const Case& c : cases) {
        bool result = !c.feed;
        EXPECT_NO_THROW(result = TextParsesAsFeed(c.text)) << c.name;
        EXPECT_EQ(result, c.feed) << c.name;
    }
}

TEST(FeedSniff, DiscoveryListsAnRdfPageOnlyWithTheParser) {
    // A browser's XML view of an RDF feed: its pattern test knows only RSS and Atom roots, so the
    // page is found to be a feed by the parser alone.
    const std::string view = "  <?xml version =\"1.0\" ?> \n" + kRdf.substr(kRdf.find('<', 1));
    const std::string page = "http://example.org/index.rdf";
    EXPECT_TRUE(DiscoverFeeds(page, view, view).empty());
    const std::vector<std::string> found = DiscoverFeeds(page, view, view, TextParsesAsFeed);
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], page);
    EXPECT_EQ(found[1], "");
    // An HTML page stays no feed with the parser too.
    EXPECT_TRUE(DiscoverFeeds("http://example.org/", kHtml, kHtml, TextParsesAsFeed).empty());
}

} // namespace
} // namespace brontle
