/*
 * Tests feed discovery in page markup. Separate passes look at RSS, Atom and JSON Feed link
 * elements and at anchors, and each appends address and title pairs to a flat list, with an empty
 * title where none is given. DiscoverFeeds runs these passes, resolves relative addresses against
 * the page address and drops schemes it does not offer. PageTextIsFeed and FlattenXmlViewText
 * decide whether the page text is itself a feed. The subscribe menu functions turn a list that
 * starts with the page address, followed by the pairs, into menu entries and hints.
 */
#include "common/BRFeedDiscovery.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace brontle;
using brontle::test::FixturePath;
using brontle::test::ReadFile;
using List = std::vector<std::string>;

namespace {

// Fixtures for these tests are kept in the discovery subfolder.
std::string Fixture(const std::string& name) {
    return ReadFile(FixturePath("discovery/" + name));
}

// The fixture holds four RSS link elements, and the pass lists them in page order with their
// addresses made absolute. The Atom link in the same fixture is not taken here.
TEST(FeedDiscovery, RssPassFindsAlternateLinksOnly) {
    List list;
    DiscoverRssLinks("http://example.com/blog/", Fixture("rss_links.html"), list);
    EXPECT_EQ(list,
              (List{"http://example.com/feed.xml", "Posts", "http://example.com/blog/comments.rss",
                    "Comments", "http://example.com/bare.rss", "",
                    // "&amp;" in the attribute is the "&" of the address
                    "http://example.com/tag.rss?a=1&b=2", ""}));
}

// Each row holds a single link element. The list starts with a "kept" pair to show that the pass
// appends and never clears. The rows show that attribute order, quote style and the case of rel do
// not matter and that unquoted values are read. They also show that rel must be exactly
// "alternate", that a link without href gives nothing, and that rdf+xml is not an RSS type here.
TEST(FeedDiscovery, RssPassOnSingleLinks) {
    struct Row {
        const char* markup;
        List expected;
    };
    const std::vector<Row> table = {
        {R"(<link rel="alternate" type="application/rss+xml" href="/feed.xml" title="Posts">)",
         {"http://example.com/feed.xml", "Posts"}},
        {R"(<link title='Posts' href='/feed.xml' type='application/rss+xml' rel='Alternate'/>)",
         {"http://example.com/feed.xml", "Posts"}},
        {R"(<link rel=alternate type=application/rss+xml href=http://other.org/rss>)",
         {"http://other.org/rss", ""}},
        {R"(<link rel="stylesheet" type="application/rss+xml" href="/feed.xml">)", {}},
        {R"(<link rel="alternate stylesheet" type="application/rss+xml" href="/f.xml">)", {}},
        {R"(<link rel="alternate" type="application/rss+xml" title="No address">)", {}},
        {R"(<link rel="alternate" type="application/rdf+xml" href="/rss.rdf">)", {}},
        {"", {}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.markup);
        List list{"kept", ""};
        DiscoverRssLinks("http://example.com/blog/", row.markup, list);
        List expected{"kept", ""};
        expected.insert(expected.end(), row.expected.begin(), row.expected.end());
        EXPECT_EQ(list, expected);
    }
}

// The same fixture gives nothing to the RSS pass, so Atom links are never taken for RSS.
TEST(FeedDiscovery, AtomPassAcceptsServiceFeedButNotServicePost) {
    List list;
    DiscoverAtomLinks("http://example.org/blog/index.html", Fixture("atom_links.html"), list);
    EXPECT_EQ(list, (List{"https://example.org/feeds/all.atom.xml", "Atom 1.0",
                          "http://example.org/blog/atom/feed", "Service feed"}));

    List rss;
    DiscoverRssLinks("http://example.org/blog/index.html", Fixture("atom_links.html"), rss);
    EXPECT_TRUE(rss.empty());
}

// Every anchor is checked against each test separately, so one that passes two tests appears
// twice. Anchor pairs always have an empty title.
TEST(FeedDiscovery, AnchorPassListsAnAnchorOncePerPassingTest) {
    List list;
    DiscoverAnchorLinks("http://example.net/site/page.html", Fixture("anchors.html"), list);
    EXPECT_EQ(
        list,
        (List{// "RSS XML" -> index.xml passes the RSS and the XML test
              "http://example.net/site/index.xml", "", "http://example.net/site/index.xml", "",
              // text with markup inside the anchor
              "http://example.net/atom.xml", "", "http://example.net/backend.php?site=1&fmt=rss",
              "", "http://other.example/news.rdf", ""}));
}

// The words the anchor pass looks for are matched as patterns, so a "." in a word stands for any
// character.
TEST(FeedDiscovery, AnchorWordsArePatterns) {
    List list;
    // "backend.php" matches any character in place of its ".".
    DiscoverAnchorLinks("http://h/", R"(<a href="/backendXphp">Syndicate</a>)", list);
    EXPECT_EQ(list, (List{"http://h/backendXphp", ""}));
}

// The link passes come first, in the order RSS, then Atom, and the anchor pass runs only if they
// found nothing. For the first fixture that gives 4 RSS pairs (8 entries) plus the Atom pair at
// indices 8 and 9, and none of its anchors. A page with no feeds gives an empty list without the
// page address.
TEST(FeedDiscovery, DiscoverFeedsRunsTheAnchorPassOnlyWhenLinksFoundNothing) {
    List found = DiscoverFeeds("http://example.com/blog/", Fixture("rss_links.html"));
    ASSERT_EQ(found.size(), 10u); // four RSS links, then the Atom link; no anchor
    EXPECT_EQ(found[8], "http://example.com/atom.xml");
    EXPECT_EQ(found[9], "Atom");

    List anchors = DiscoverFeeds("http://example.net/site/page.html", Fixture("anchors.html"));
    EXPECT_EQ(anchors.size(), 10u);

    EXPECT_TRUE(DiscoverFeeds("http://h/", "<html><body>nothing</body></html>").empty());
}

// The page address "page.html" has no scheme or host, so there is nothing to resolve "feed.xml"
// against. That link is dropped, and the absolute one is kept.
TEST(FeedDiscovery, UnresolvableLinksAreLeftOut) {
    // A page known only by a relative name: relative links cannot be made absolute.
    std::string markup =
        R"(<link rel="alternate" type="application/rss+xml" href="feed.xml" title="Relative">)"
        R"(<link rel="alternate" type="application/rss+xml" href="http://h/abs.xml" title="Abs">)";
    EXPECT_EQ(DiscoverFeeds("page.html", markup), (List{"http://h/abs.xml", "Abs"}));
}

// On a web page, only http, https and feed addresses pass, so javascript:, file: and data: links
// are dropped. Because the links still found the feed: one, the anchor pass never runs for the
// first call.
TEST(FeedDiscovery, OnlyWebAndFeedAddressesAreOffered) {
    std::string links =
        R"x(<link rel="alternate" type="application/rss+xml" href="javascript:alert(1)" title="J">)x"
        R"x(<link rel="alternate" type="application/rss+xml" href="file:///etc/rss.xml" title="F">)x"
        R"x(<link rel="alternate" type="application/rss+xml" href="feed://h/f.xml" title="Feed">)x"
        R"x(<link rel="alternate" type="application/atom+xml" href="data:,atom.xml" title="D">)x";
    EXPECT_EQ(DiscoverFeeds("http://h/", links), (List{"http://h/f.xml", "Feed"}));

    std::string anchors = R"x(<a href="javascript:alert('rss.xml')">RSS</a>)x"
                          R"x(<a href="file:///tmp/rss.xml">RSS</a>)x"
                          R"x(<a href="/news/rss.xml">RSS</a>)x";
    // With no links, the anchor pass runs. The javascript and file anchors are dropped, and the
    // relative one resolves to the page's https host.
    EXPECT_EQ(DiscoverFeeds("https://h/page", anchors), (List{"https://h/news/rss.xml", ""}));

    // A local page may name the files beside it, and only those.
    EXPECT_EQ(DiscoverFeeds("file:///home/u/page.html", links + anchors),
              (List{"file:///etc/rss.xml", "F", "http://h/f.xml", "Feed"}));
}

// The third argument of DiscoverFeeds is the page's text view. When that text is a feed, the
// result is just the page address with an empty title, even though the markup is empty. Without a
// parser, the pattern needs an XML declaration and a feed root, so html, a missing declaration,
// empty text and blank text all give false.
TEST(FeedDiscovery, PageItselfIsAFeed) {
    std::string view = Fixture("xml_view.txt");
    EXPECT_TRUE(PageTextIsFeed(view, {}));
    EXPECT_EQ(DiscoverFeeds("http://h/feed", "<html></html>", view), (List{"http://h/feed", ""}));

    EXPECT_TRUE(PageTextIsFeed("<?xml version=\"1.0\"?><feed xmlns=\"x\">", {}));
    EXPECT_FALSE(PageTextIsFeed("<?xml version=\"1.0\"?><html><body/></html>", {}));
    EXPECT_FALSE(PageTextIsFeed("<rss version=\"2.0\">", {})); // no declaration
    EXPECT_FALSE(PageTextIsFeed("", {}));
    EXPECT_FALSE(PageTextIsFeed(" \r\n ", {}));

    // A declaration written "version =" goes to the parser, whose word decides for documents
    // the pattern cannot tell (RDF).
    std::string rdf = "<?xml version =\"1.0\"?>\n- <rdf:RDF>\n  </rdf:RDF>";
    // The parser receives the flattened text, not the raw text. Here the "- " after the first line
    // break and both line breaks are removed.
    std::string parsed;
    EXPECT_TRUE(PageTextIsFeed(rdf, [&](const std::string& text) {
        parsed = text;
        return true;
    }));
    EXPECT_EQ(parsed, "<?xml version =\"1.0\"?> <rdf:RDF>  </rdf:RDF>");
    // For a document the pattern cannot place, the parser alone decides. A false result, an
    // exception or no parser at all means the page is not a feed.
    EXPECT_FALSE(PageTextIsFeed(rdf, [](const std::string&) { return false; }));
    EXPECT_FALSE(PageTextIsFeed(
        rdf, [](const std::string&) -> bool { throw std::runtime_error("not well-formed"); }));
    EXPECT_FALSE(PageTextIsFeed(rdf, {}));
    // A parser refusal leaves the pattern its say.
    EXPECT_TRUE(PageTextIsFeed("<?xml version =\"1.0\"?><rss version=\"2.0\">",
                               [](const std::string&) { return false; }));
}

// Line breaks are removed together with a "-" that follows one, and the outer blanks are trimmed.
// Blanks inside are kept, and a "-" before a line break stays.
TEST(FeedDiscovery, FlattenXmlViewText) {
    const std::vector<std::pair<std::string, std::string>> table = {
        {"  <a>\r\n- <b>\r\n  </b>\n</a>  ", "<a> <b>  </b></a>"},
        {"\n-x", "x"},
        {"a-\nb", "a-b"},
        {"", ""},
    };
    for (const auto& [input, flat] : table)
        EXPECT_EQ(FlattenXmlViewText(input), flat) << input;
}

// The page address is put in front only when something was found, so an empty list stays empty and
// a filled one gains an odd length.
TEST(SubscribeMenu, PageAddressGoesFirst) {
    List list{"http://h/a.xml", "A", "http://h/b.xml", ""};
    InsertPageAddress(list, "http://h/");
    EXPECT_EQ(list, (List{"http://h/", "http://h/a.xml", "A", "http://h/b.xml", ""}));
    List empty;
    InsertPageAddress(empty, "http://h/");
    EXPECT_TRUE(empty.empty());
}

// An empty list disables the menu and gives it a fixed hint and no entries.
TEST(SubscribeMenu, NothingToSubscribe) {
    TSubscribeMenu menu = BuildSubscribeMenu({});
    EXPECT_FALSE(menu.enabled);
    EXPECT_EQ(menu.hint, "Nothing to subscribe.");
    EXPECT_TRUE(menu.entries.empty());
}

// The list holds the page address and 12 pairs, 25 entries in all. The hint names the first feed,
// and only the first 10 feeds get entries, numbered from 1. A caption uses the title when there is
// one and otherwise "Feed: " plus the file name.
TEST(SubscribeMenu, TwelveFeedsOfferTenEntries) {
    List list{"http://h/page.html"};
    for (int k = 1; k <= 12; ++k) {
        list.push_back("http://h/feed" + std::to_string(k) + ".xml");
        list.push_back(k == 2 ? "Second" : "");
    }
    TSubscribeMenu menu = BuildSubscribeMenu(list);
    EXPECT_TRUE(menu.enabled);
    EXPECT_EQ(menu.hint, "Subscribe to feed: http://h/feed1.xml");
    EXPECT_EQ(FeedAddressFromHint(menu.hint), "http://h/feed1.xml");
    ASSERT_EQ(menu.entries.size(), 10u);
    EXPECT_EQ(menu.entries[0].name, "blbSubscribeDropdownItem1");
    EXPECT_EQ(menu.entries[0].caption, "Feed: feed1.xml");
    EXPECT_EQ(menu.entries[1].caption, "Second");
    EXPECT_EQ(menu.entries[9].name, "blbSubscribeDropdownItem10");
    EXPECT_EQ(menu.entries[9].hint, "Subscribe to feed: http://h/feed10.xml");
    EXPECT_EQ(FeedAddressFromHint(menu.entries[9].hint), "http://h/feed10.xml");

    // Nine feeds (19 entries) show all nine; ten (21 entries) show ten.
    EXPECT_EQ(BuildSubscribeMenu(List(list.begin(), list.begin() + 19)).entries.size(), 9u);
    EXPECT_EQ(BuildSubscribeMenu(List(list.begin(), list.begin() + 21)).entries.size(), 10u);
    EXPECT_EQ(BuildSubscribeMenu(List(list.begin(), list.begin() + 3)).entries.size(), 1u);
}

// The columns are address, title, entry number and expected caption. Without a title, the last
// path segment is cut to 20 characters: "a-very-long-feed-file-name.xml" becomes
// "a-very-long-feed-fil". An address ending in "/" has no segment, so the entry number is used
// instead. Multi-byte characters count as one each toward the 20.
TEST(SubscribeMenu, CaptionRule) {
    const std::vector<std::tuple<std::string, std::string, int, std::string>> table = {
        {"http://h/rss.xml", "My Title", 1, "My Title"},
        {"http://h/rss.xml", "", 1, "Feed: rss.xml"},
        {"http://h/a-very-long-feed-file-name.xml", "", 2, "Feed: a-very-long-feed-fil"},
        {"http://h/feeds/", "", 3, "Feed: 3"},
        // Cut by characters, never inside one.
        {"http://h/\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3"
         "\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "xyz",
         "", 4,
         "Feed: \xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
    };
    for (const auto& [address, title, k, caption] : table)
        EXPECT_EQ(SubscribeMenuCaption(address, title, k), caption) << address;
}

// The address is the text after the first colon, less the blank that follows it, so later colons
// stay in the address. With no colon, or nothing after it, the result is empty.
TEST(SubscribeMenu, FeedAddressFromHint) {
    EXPECT_EQ(FeedAddressFromHint("Subscribe to feed: feed://h/x?a=b:c"), "feed://h/x?a=b:c");
    EXPECT_EQ(FeedAddressFromHint("no colon"), "");
    EXPECT_EQ(FeedAddressFromHint("x:"), "");
}

} // namespace

namespace {

// The JSON Feed pass takes application/feed+json with rel alternate, in any case and either quote
// style, and turns "&amp;" into "&". The older application/json type passes only for the feed-like
// addresses in these rows, not for the REST API path. A javascript: address is refused even though
// it ends in ".json".
TEST(FeedDiscovery, JsonFeedLinks) {
    struct Row {
        const char* markup;
        List expected;
    };
    const std::vector<Row> table = {
        {R"(<link rel="alternate" type="application/feed+json" href="/feed.json" title="J">)",
         {"http://example.com/feed.json", "J"}},
        {R"(<LINK TYPE='application/feed+json' REL='Alternate' HREF='/f?format=json&amp;x=1'/>)",
         {"http://example.com/f?format=json&x=1", ""}},
        // The older media type, for an address that says it is a feed.
        {R"(<link rel="alternate" type="application/json" href="/blog/feed.json">)",
         {"http://example.com/blog/feed.json", ""}},
        {R"(<link rel="alternate" type="application/json" href="/feeds/main">)",
         {"http://example.com/feeds/main", ""}},
        // A REST API's record of the page is no feed.
        {R"(<link rel="alternate" type="application/json" href="/wp-json/wp/v2/posts/12">)", {}},
        {R"(<link rel="stylesheet" type="application/feed+json" href="/feed.json">)", {}},
        {R"(<link rel="alternate" type="application/feed+json" href="javascript:x()//.json">)", {}},
    };
    for (const Row& row : table) {
        SCOPED_TRACE(row.markup);
        List list;
        DiscoverJsonFeedLinks("http://example.com/", row.markup, list);
        EXPECT_EQ(list, row.expected);
    }
    // The whole discovery lists them after RSS and Atom, and they keep the anchors out.
    const std::string page =
        R"(<link rel="alternate" type="application/feed+json" href="/feed.json" title="J">)"
        R"(<link rel="alternate" type="application/rss+xml" href="/rss.xml" title="R">)"
        R"(<a href="/other.xml">RSS</a>)";
    EXPECT_EQ(DiscoverFeeds("http://example.com/", page),
              (List{"http://example.com/rss.xml", "R", "http://example.com/feed.json", "J"}));
}

// The fourth argument of DiscoverFeeds is the parser. The JSON text contains "\n-", which
// flattening would have changed, so checking that it arrives unchanged shows it was not flattened.
// With no XML declaration, a refusing parser, a throwing parser or no parser all give false.
TEST(FeedDiscovery, PageItselfIsAJsonFeed) {
    // The text goes to the parser as it is: JSON has no layout to flatten.
    const std::string json = "{\n  \"version\": \"https://jsonfeed.org/version/1.1\",\n"
                             "  \"title\": \"a\\n-b\",\n  \"items\": []\n}";
    std::string parsed;
    auto parser = [&](const std::string& text) {
        parsed = text;
        return true;
    };
    EXPECT_EQ(DiscoverFeeds("http://h/feed.json", "", json, parser),
              (List{"http://h/feed.json", ""}));
    EXPECT_EQ(parsed, json);
    EXPECT_FALSE(PageTextIsFeed(json, [](const std::string&) { return false; }));
    EXPECT_FALSE(PageTextIsFeed(json, [](const std::string&) -> bool {
        throw std::runtime_error("Problem parsing JSON");
    }));
    EXPECT_FALSE(PageTextIsFeed(json, {}));
}

} // namespace
