// The element mappings and shared rules of the feed parsers, one small document per case.
#include "ParserTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace brontle {
namespace {

using test::FieldOf;
using test::ParseBytes;

// Declares the dc, content, slash, wfw and atom prefixes on the root, so prefixed elements in the
// cases resolve to those namespaces; an undeclared prefix would leave the document not
// namespace-well-formed.
constexpr const char* kRssOpen = R"(<rss version="2.0" xmlns:dc="http://purl.org/dc/elements/1.1/")"
                                 R"( xmlns:content="http://purl.org/rss/1.0/modules/content/")"
                                 R"( xmlns:slash="http://purl.org/rss/1.0/modules/slash/")"
                                 R"( xmlns:wfw="http://wellformedweb.org/CommentAPI/")"
                                 R"( xmlns:atom="http://www.w3.org/2005/Atom"><channel>)";
constexpr const char* kRssClose = "</channel></rss>";

// Wraps channel content in the RSS 2.0 root above; anything passed here sits directly under
// channel, items included.
std::string Rss(const std::string& channel) {
    return kRssOpen + channel + kRssClose;
}
// Gives the channel the title F and a single item holding the given elements, for the cases that
// read item fields.
std::string RssItem(const std::string& item) {
    return Rss("<title>F</title><item>" + item + "</item>");
}

// RDF root with the RSS 1.0 namespace as default, so unprefixed channel, item and commentRss
// elements are in that namespace. The wfw prefix is declared too, which is what lets
// RdfPrefixedCommentRssIsNotRead tell the two spellings apart.
std::string Rdf(const std::string& body) {
    return R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#")"
           R"( xmlns="http://purl.org/rss/1.0/" xmlns:dc="http://purl.org/dc/elements/1.1/")"
           R"( xmlns:content="http://purl.org/rss/1.0/modules/content/")"
           R"( xmlns:wfw="http://wellformedweb.org/CommentAPI/">)" +
           body + "</rdf:RDF>";
}

// Atom 0.3 root: version attribute 0.3 and the older Atom namespace, with wfw declared for the
// comment extension.
std::string Atom03(const std::string& body) {
    return R"(<feed version="0.3" xmlns="http://purl.org/atom/ns#")"
           R"( xmlns:wfw="http://wellformedweb.org/CommentAPI/">)" +
           body + "</feed>";
}

// Atom 1.0 root, recognised by its namespace rather than a version attribute, with the comment,
// thread and media prefixes used by the entry cases.
std::string Atom10(const std::string& body) {
    return R"(<feed xmlns="http://www.w3.org/2005/Atom")"
           R"( xmlns:wfw="http://wellformedweb.org/CommentAPI/")"
           R"( xmlns:slash="http://purl.org/rss/1.0/modules/slash/")"
           R"( xmlns:thr="http://purl.org/syndication/thread/1.0")"
           R"( xmlns:media="http://search.yahoo.com/mrss/">)" +
           body + "</feed>";
}
// One entry inside a feed titled F, the Atom 1.0 counterpart of RssItem.
std::string Atom10Entry(const std::string& entry) {
    return Atom10("<title>F</title><entry>" + entry + "</entry>");
}

// One table row. name becomes the test's suffix and document is the whole input. field is a path
// that FieldOf resolves on the parsed feed, and expected is that field as text, so numbers and
// flags are compared as "12" or "true".
struct TRuleCase {
    const char* name;
    std::string document;
    const char* field;
    std::string expected;
};

// 150 characters, longer than the 100 characters kept when a title is taken from a description.
const std::string kLongText(150, 'x');

// Each row parses one document and checks one field. A title derived from a description keeps 100
// characters, not bytes, and adds "..." only when more follow. content:encoded beats description
// in either order. A guid becomes the permalink only when it is a web address, and a link beats
// it. Counts and lengths that are no number read as 0. Atom 0.3 lets a later date or content
// overwrite an earlier one, while Atom 1.0 prefers published over updated and content over summary
// whatever their order.
const TRuleCase kRuleCases[] = {
    // --- RSS channel ---
    {"RssTitleLinkDescription",
     Rss("<title>T</title><link>http://h/</link><description>D &amp; more</description>"),
     "description", "D & more"},
    {"RssVersion2Accepted", R"(<rss version="2"><channel><title>Two</title></channel></rss>)",
     "title", "Two"},
    {"RssVersion091Accepted", R"(<rss version="0.91"><channel><title>Old</title></channel></rss>)",
     "title", "Old"},
    {"RssImageBeforeItems",
     Rss("<image><url>http://i/a.png</url><title>I</title>"
         "<link>http://h/</link><width>88</width><height>31</height>"
         "</image><item><title>a</title></item>"),
     "image.width", "88"},
    {"RssImageAfterFirstItemIsNotRead",
     Rss("<item><title>a</title></item><image><url>http://i/a.png</url></image>"), "image.url", ""},
    {"RssChannelElementsAfterFirstItemAreNotRead",
     Rss("<title>Before</title><item><title>a</title></item><title>After</title>"), "title",
     "Before"},
    {"RssFirstManagingEditorIsAuthor",
     Rss("<managingEditor>first@h</managingEditor><managingEditor>second@h</managingEditor>"),
     "author", "first@h"},
    {"RssWebMasterWhenNoEditor", Rss("<webMaster>web@h</webMaster>"), "author", "web@h"},
    {"RssEditorBeatsItemCreator",
     Rss("<managingEditor>ed@h</managingEditor><item><dc:creator>Ann</dc:creator></item>"),
     "author", "ed@h"},
    {"RssItemCreatorBecomesFeedAuthor", RssItem("<dc:creator>Ann</dc:creator>"), "author", "Ann"},
    {"RssAtomSelfLinkKeepsHomePage",
     Rss(R"(<link>http://h/</link><atom:link href="http://h/feed" rel="self"/>)"), "homePage",
     "http://h/"},
    // --- RSS item ---
    {"RssContentEncodedAfterDescriptionWins",
     RssItem("<description>plain</description>"
             "<content:encoded><![CDATA[<p>rich</p>]]></content:encoded>"),
     "item.description", "<p>rich</p>"},
    {"RssContentEncodedBeforeDescriptionWins",
     RssItem("<content:encoded><![CDATA[<p>rich</p>]]></content:encoded>"
             "<description>plain</description>"),
     "item.description", "<p>rich</p>"},
    {"RssEscapedDescriptionBecomesMarkup",
     RssItem("<description>&lt;b&gt;hi&lt;/b&gt;</description>"), "item.description", "<b>hi</b>"},
    {"RssNakedMarkupDescription",
     RssItem(R"(<description><b>hi</b> <a href="u" title="say &quot;x&quot;">t</a><BR/>end)"
             "</description>"),
     "item.description", R"(<b>hi</b> <a  href="u" title="say &quot;x&quot;">t</a><BR>end)"},
    {"RssEmptyDescription", RssItem("<description/><title>t</title>"), "item.description", ""},
    {"RssGuidBecomesPermalink", RssItem("<guid>http://h/g/1</guid>"), "item.permalink",
     "http://h/g/1"},
    // A permalink is opened, so a guid that is no web address stays out of it.
    {"RssGuidThatIsNoWebAddressIsNoPermalink", RssItem("<guid>urn:x:1</guid>"), "item.permalink",
     ""},
    {"RssLinkBeatsGuid", RssItem("<guid>urn:x:1</guid><link>http://h/1</link>"), "item.permalink",
     "http://h/1"},
    {"RssSourceUrlIsPermalink", RssItem(R"(<source url="http://s/1">S</source>)"), "item.permalink",
     "http://s/1"},
    {"RssAtomLinkInItemIsNotPermalink",
     RssItem(R"(<link>http://h/1</link><atom:link href="http://h/other"/>)"), "item.permalink",
     "http://h/1"},
    {"RssTitleFromLongDescription", RssItem("<description>" + kLongText + "</description>"),
     "item.title", std::string(100, 'x') + "..."},
    {"RssTitleFromExactly100Characters",
     RssItem("<description>" + std::string(100, 'y') + "</description>"), "item.title",
     std::string(100, 'y')},
    {"RssTitleFromDescriptionCountsCharactersNotBytes",
     RssItem("<description>" + std::string(99, 'z') + "\xC3\xA9\xC3\xA9</description>"),
     "item.title", std::string(99, 'z') + "\xC3\xA9..."},
    {"RssTitleFromMarkup",
     RssItem("<description><![CDATA[<p>Hello &amp; <b>world</b></p>\r\n<!-- <b>c</b> -->"
             "next&nbsp;&quot;q&quot;]]></description>"),
     "item.title", "Hello & world next \"q\""},
    {"RssAuthor", RssItem("<author>a@h (A)</author>"), "item.author", "a@h (A)"},
    {"RssDates", RssItem("<pubDate>Fri, 04 Mar 2005 10:20:30 GMT</pubDate>"),
     "item.rawPublishedDate", "Fri, 04 Mar 2005 10:20:30 GMT"},
    {"RssDcDate", RssItem("<dc:date>2005-03-04T10:20:30Z</dc:date>"), "item.rawPublishedDate",
     "2005-03-04T10:20:30Z"},
    {"RssCategoryIsSubject", RssItem("<category>News</category>"), "item.subject", "News"},
    {"RssComments", RssItem("<comments>http://h/c</comments>"), "item.commentsUrl", "http://h/c"},
    {"RssSlashCommentsIsCount", RssItem("<slash:comments> 12 </slash:comments>"),
     "item.commentCount", "12"},
    {"RssSlashCommentsIsNotCommentsPage",
     RssItem("<comments>http://h/c</comments><slash:comments>12</slash:comments>"),
     "item.commentsUrl", "http://h/c"},
    {"RssSlashCommentsNotANumber", RssItem("<slash:comments>many</slash:comments>"),
     "item.commentCount", "0"},
    {"RssWfwComment", RssItem("<wfw:comment>http://h/post</wfw:comment>"), "item.commentsPostUrl",
     "http://h/post"},
    {"RssWfwCommentRss", RssItem("<wfw:commentRss>http://h/c.rss</wfw:commentRss>"),
     "item.commentsRssUrl", "http://h/c.rss"},
    {"RssEnclosureUrl",
     RssItem(R"(<enclosure url="http://h/a.mp3" type="audio/mpeg" length="1234"/>)"),
     "enclosure.url", "http://h/a.mp3"},
    {"RssEnclosureType",
     RssItem(R"(<enclosure url="http://h/a.mp3" type="audio/mpeg" length="1234"/>)"),
     "enclosure.type", "audio/mpeg"},
    {"RssEnclosureLength", RssItem(R"(<enclosure url="http://h/a.mp3" length="5000000000"/>)"),
     "enclosure.length", "5000000000"},
    {"RssEnclosureLengthNotANumber", RssItem(R"(<enclosure url="http://h/a" length="big"/>)"),
     "enclosure.length", "0"},
    {"RssEnclosureSetsFlag", RssItem(R"(<enclosure url="http://h/a"/>)"), "item.containsEnclosures",
     "true"},
    {"RssEnclosureWithoutUrlIsIgnored", RssItem(R"(<enclosure type="audio/mpeg"/>)"),
     "item.containsEnclosures", "false"},
    {"RssItemsInDocumentOrder", Rss("<item><title>1</title></item><item><title>2</title></item>"),
     "item2.title", "2"},
    // --- RDF ---
    {"RdfChannel",
     Rdf("<channel><title>R</title><link>http://h/</link><description>D</description></channel>"),
     "homePage", "http://h/"},
    {"RdfItemsBesideChannel",
     Rdf("<channel><title>R</title></channel><item><title>1</title></item>"
         "<item><title>2</title></item>"),
     "items", "2"},
    {"RdfSeparateImageIsNotRead",
     Rdf(R"(<channel><title>R</title><image rdf:resource="http://i/a.png"/></channel>)"
         R"(<image><url>http://i/a.png</url></image>)"),
     "image.url", ""},
    {"RdfCreatorIsFeedAuthor",
     Rdf("<channel><title>R</title></channel><item><dc:creator>Bea</dc:creator></item>"), "author",
     "Bea"},
    {"RdfDcSubject", Rdf("<channel/><item><dc:subject>Sci</dc:subject></item>"), "item.subject",
     "Sci"},
    {"RdfDcDate", Rdf("<channel/><item><dc:date>2005-03-04T10:20:30+11:00</dc:date></item>"),
     "item.rawPublishedDate", "2005-03-04T10:20:30+11:00"},
    {"RdfContentEncodedWins",
     Rdf("<channel/><item><content:encoded>&lt;i&gt;c&lt;/i&gt;</content:encoded>"
         "<description>d</description></item>"),
     "item.description", "<i>c</i>"},
    {"RdfUnprefixedCommentRss", Rdf("<channel/><item><commentRss>http://h/c</commentRss></item>"),
     "item.commentsRssUrl", "http://h/c"},
    {"RdfPrefixedCommentRssIsNotRead",
     Rdf("<channel/><item><wfw:commentRss>http://h/c</wfw:commentRss></item>"),
     "item.commentsRssUrl", ""},
    // --- Atom 0.3 ---
    {"Atom03Feed", Atom03(R"(<title>A</title><tagline>Tag</tagline>)"), "description", "Tag"},
    {"Atom03LastFeedLinkWins",
     Atom03(
         R"(<link rel="alternate" href="http://h/1"/><link rel="service.post" href="http://h/2"/>)"
         R"(<link rel="x"/>)"),
     "homePage", "http://h/2"},
    {"Atom03FeedAuthorName", Atom03("<author><name>Cy</name><email>c@h</email></author>"), "author",
     "Cy"},
    {"Atom03ServiceEditLinkGivesNoPermalink",
     Atom03(R"(<entry><link rel="service.edit" href="http://h/edit"/></entry>)"), "item.permalink",
     ""},
    {"Atom03AlternateAfterOtherLink",
     Atom03(R"(<entry><link rel="service.edit" href="http://h/edit"/>)"
            R"(<link rel="alternate" href="http://h/1"/></entry>)"),
     "item.permalink", "http://h/1"},
    {"Atom03EntryAuthorIsFeedAuthor", Atom03("<entry><author><name>Di</name></author></entry>"),
     "author", "Di"},
    {"Atom03LaterDateOverwrites",
     Atom03("<entry><issued>2004-01-01T00:00:00Z</issued>"
            "<created>2004-01-02T00:00:00Z</created></entry>"),
     "item.rawPublishedDate", "2004-01-02T00:00:00Z"},
    {"Atom03EscapedContent",
     Atom03(R"(<entry><content type="text/html" mode="escaped">&lt;p&gt;x&lt;/p&gt;</content>)"
            "</entry>"),
     "item.description", "<p>x</p>"},
    {"Atom03LaterContentOverwrites",
     Atom03("<entry><content>c</content><summary>s</summary></entry>"), "item.description", "s"},
    {"Atom03WrappedIssuedAndSummary",
     Atom03(R"(<entry><x:meta xmlns:x="urn:x"><issued>2004-05-06T07:08:09Z</issued>)"
            "<summary>wrapped</summary></x:meta></entry>"),
     "item.description", "wrapped"},
    {"Atom03WfwComment", Atom03("<entry><wfw:comment>http://h/p</wfw:comment></entry>"),
     "item.commentsPostUrl", "http://h/p"},
    // --- Atom 1.0 ---
    {"Atom10FeedFields",
     Atom10(R"(<title>A</title><subtitle>Sub</subtitle><link rel="self" href="http://h/feed"/>)"
            R"(<link href="http://h/"/><logo>http://h/logo.png</logo>)"),
     "homePage", "http://h/"},
    {"Atom10LogoBeatsIcon",
     Atom10("<icon>http://h/favicon.ico</icon><logo>http://h/logo.png</logo>"), "image.url",
     "http://h/logo.png"},
    {"Atom10HtmlTitleIsPlainText",
     Atom10Entry(R"(<title type="html">&lt;b&gt;Bold&lt;/b&gt; &amp;amp; more</title>)"),
     "item.title", "Bold & more"},
    {"Atom10ForeignTitleIsIgnored", Atom10Entry("<title>Real</title><media:title>M</media:title>"),
     "item.title", "Real"},
    {"Atom10LinkWithoutRelIsAlternate", Atom10Entry(R"(<link href="http://h/1"/>)"),
     "item.permalink", "http://h/1"},
    {"Atom10FirstAlternateWins",
     Atom10Entry(R"(<link rel="edit" href="http://h/e"/><link rel="alternate" href="http://h/1"/>)"
                 R"(<link href="http://h/2"/>)"),
     "item.permalink", "http://h/1"},
    {"Atom10IdIsGuidAndPermalinkFallback", Atom10Entry("<id>https://h/2024/1</id>"),
     "item.permalink", "https://h/2024/1"},
    {"Atom10TagIdIsGuidOnly", Atom10Entry("<id>tag:h,2024:1</id>"), "item.guid", "tag:h,2024:1"},
    {"Atom10EnclosureLink",
     Atom10Entry(R"(<link rel="enclosure" href="http://h/a.ogg" type="audio/ogg" length="77"/>)"),
     "enclosure.length", "77"},
    {"Atom10RepliesIsCommentFeed",
     Atom10Entry(R"(<link rel="replies" type="application/atom+xml" href="http://h/c.atom"/>)"),
     "item.commentsRssUrl", "http://h/c.atom"},
    {"Atom10HtmlRepliesIsCommentsPage",
     Atom10Entry(R"(<link rel="replies" type="text/html" href="http://h/c.html"/>)"),
     "item.commentsUrl", "http://h/c.html"},
    {"Atom10PublishedBeatsLaterUpdated",
     Atom10Entry("<published>2024-01-01T00:00:00Z</published>"
                 "<updated>2024-02-01T00:00:00Z</updated>"),
     "item.rawPublishedDate", "2024-01-01T00:00:00Z"},
    {"Atom10PublishedBeatsEarlierUpdated",
     Atom10Entry("<updated>2024-02-01T00:00:00Z</updated>"
                 "<published>2024-01-01T00:00:00Z</published>"),
     "item.rawPublishedDate", "2024-01-01T00:00:00Z"},
    {"Atom10UpdatedWithoutPublished", Atom10Entry("<updated>2024-02-01T00:00:00Z</updated>"),
     "item.rawPublishedDate", "2024-02-01T00:00:00Z"},
    {"Atom10TextContentIsEscaped", Atom10Entry("<content>a &lt; b &amp; c</content>"),
     "item.description", "a &lt; b &amp; c"},
    {"Atom10HtmlContent", Atom10Entry(R"(<content type="html">&lt;p&gt;x&lt;/p&gt;</content>)"),
     "item.description", "<p>x</p>"},
    {"Atom10XhtmlContentWithoutItsDiv",
     Atom10Entry(R"(<content type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml">)"
                 R"(<p>x<br/>y</p></div></content>)"),
     "item.description", "<p>x<br>y</p>"},
    {"Atom10ContentBeatsLaterSummary", Atom10Entry("<content>c</content><summary>s</summary>"),
     "item.description", "c"},
    {"Atom10ContentBeatsEarlierSummary", Atom10Entry("<summary>s</summary><content>c</content>"),
     "item.description", "c"},
    {"Atom10OutOfLineContent", Atom10Entry(R"(<content type="video/mp4" src="http://h/v.mp4"/>)"),
     "item.description", ""},
    {"Atom10FirstCategoryTerm", Atom10Entry(R"(<category term="one"/><category term="two"/>)"),
     "item.subject", "one"},
    {"Atom10EntryAuthorIsFeedAuthor", Atom10Entry("<author><name>Eve</name></author>"), "author",
     "Eve"},
    {"Atom10CommentExtensions",
     Atom10Entry("<wfw:commentRss>http://h/c.rss</wfw:commentRss><thr:total>4</thr:total>"),
     "item.commentCount", "4"},
    {"Atom10SlashComments", Atom10Entry("<slash:comments>9</slash:comments>"), "item.commentCount",
     "9"},
};

// Parameterized fixture with no state of its own; each instance gets one TRuleCase through
// GetParam.
class ParserRule : public ::testing::TestWithParam<TRuleCase> {};

// Parses the row's document with whichever parser accepts it and compares the named field as text.
TEST_P(ParserRule, Field) {
    const TRuleCase& c = GetParam();
    // A null result means no parser accepted the root, which the next assertion reports together
    // with the document.
    std::unique_ptr<TBRFeed> feed = ParseBytes(c.document);
    ASSERT_TRUE(feed) << "no parser for " << c.document;
    // The document is streamed on failure because the case name alone does not show the input.
    EXPECT_EQ(FieldOf(*feed, c.field), c.expected) << c.document;
}

// Names each generated test after its row's name field, so names must be unique identifiers; gtest
// rejects two rows with the same name.
INSTANTIATE_TEST_SUITE_P(Mappings, ParserRule, ::testing::ValuesIn(kRuleCases),
                         [](const ::testing::TestParamInfo<TRuleCase>& info) {
                             return std::string(info.param.name);
                         });

// RSS is accepted for version 2.0, 2 and 0.91 but not for 1.0, 0.93 or no version. An Atom-shaped
// root in another namespace is refused too. Each refusal gives a null result rather than an error.
TEST(ParserRules, FormatsAreTakenByTheirRootOnly) {
    // Version 1.0 is RDF's, and RDF is known by its root's name only.
    EXPECT_FALSE(ParseBytes(R"(<rss version="1.0"><channel><title>x</title></channel></rss>)"));
    EXPECT_FALSE(ParseBytes(R"(<rss version="0.93"><channel/></rss>)"));
    EXPECT_FALSE(ParseBytes(R"(<rss><channel/></rss>)"));
    EXPECT_FALSE(ParseBytes(R"(<html><body>not a feed</body></html>)"));
    EXPECT_FALSE(
        ParseBytes(R"(<feed xmlns="http://example.com/not-atom"><title>x</title></feed>)"));
    // The element name plays no part in the version tests.
    auto odd =
        ParseBytes(R"(<anything version="2.0"><channel><title>Odd</title></channel></anything>)");
    ASSERT_TRUE(odd);
    EXPECT_EQ(odd->title, "Odd");
    // RDF, by contrast, is recognised from its rdf:RDF root without any version attribute.
    auto rdf = ParseBytes(Rdf("<channel><title>R</title></channel>"));
    ASSERT_TRUE(rdf);
    EXPECT_EQ(rdf->title, "R");
}

// Once a parser accepts the root, a document lacking the structure that parser needs raises
// EFeedParseError with a message naming the format, instead of returning null.
TEST(ParserRules, DocumentsWithoutTheirShapeFailWithTheirMessage) {
    const std::pair<std::string, std::string> cases[] = {
        {R"(<rss version="2.0"><item><title>x</title></item></rss>)",
         "The document does not seem to be a valid RSS document."},
        {Rdf("<item><title>x</title></item>"),
         "The document does not seem to be a valid RDF document."},
        {R"(<notfeed version="0.3"><entry/></notfeed>)",
         "The document does not seem to be a valid ATOM 0.3 document."},
        // Atom 0.3 is asked first, so its version wins over an RDF root.
        {R"(<rdf:RDF version="0.3" xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"/>)",
         "The document does not seem to be a valid ATOM 0.3 document."},
    };
    // A different exception type is not caught here and escapes to gtest, which fails the test
    // with it; a return without any throw is flagged by ADD_FAILURE.
    for (const auto& [document, message] : cases) {
        try {
            ParseBytes(document);
            // Reached only when ParseBytes returned without raising.
            ADD_FAILURE() << "no error for " << document;
        } catch (const EFeedParseError& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
    // Input that is not XML at all, the empty string included, fails earlier, when the XML
    // document is built, with ECreateXmlDocumentError.
    EXPECT_THROW(ParseBytes("this is not XML at all"), ECreateXmlDocumentError);
    EXPECT_THROW(ParseBytes(""), ECreateXmlDocumentError);
}

// Titles arrive indented and on lines of their own; what is stored is the title alone, in every
// format (a comment feed's title starting with a line break showed as "..." in the tree).
TEST(ParserRules, TitlesLoseTheWhiteSpaceAroundThem) {
    // A newline, a tab and two spaces, placed on both sides of every title and author below.
    const std::string ws = "\n\t  ";
    // The same feed in four formats. The JSON Feed text carries its white space as \n and \t
    // escapes inside JSON strings, so trimming is checked there after unescaping.
    const std::pair<const char*, std::string> documents[] = {
        {"RSS",
         Rss("<title>" + ws + "Comments on Gulls" + ws + "</title><item><title>" + ws + "First" +
             ws + "</title><author>" + ws + "ann@example.org" + ws + "</author></item>")},
        {"RDF", Rdf("<channel><title>" + ws + "Comments on Gulls" + ws +
                    "</title></channel>"
                    "<item><title>" +
                    ws + "First" + ws + "</title><dc:creator>" + ws + "ann@example.org" + ws +
                    "</dc:creator></item>")},
        {"Atom 0.3", Atom03("<title>" + ws + "Comments on Gulls" + ws + "</title><entry><title>" +
                            ws + "First" + ws + "</title><author><name>" + ws + "ann@example.org" +
                            ws + "</name></author></entry>")},
        {"JSON Feed", "{\"version\": \"https://jsonfeed.org/version/1.1\", \"title\": \"\\n  "
                      "Comments on Gulls \\t\", \"items\": [{\"id\": \"1\", \"title\": \" "
                      "First\\n\", \"authors\": [{\"name\": \"\\tann@example.org \"}]}]}"},
    };
    // Each format must yield the same trimmed feed title, a single item, and a trimmed item title
    // and author; the format name is streamed so a failure shows which one broke.
    for (const auto& [format, document] : documents) {
        auto feed = ParseBytes(document);
        ASSERT_TRUE(feed) << format;
        EXPECT_EQ(feed->title, "Comments on Gulls") << format;
        ASSERT_EQ(feed->items.size(), 1u) << format;
        EXPECT_EQ(feed->items[0]->title, "First") << format;
        EXPECT_EQ(feed->items[0]->author, "ann@example.org") << format;
    }
    // A title of blanks only is no title: the description stands in, as for a missing one.
    auto blank = ParseBytes(RssItem("<title> \n </title><description>Gulls fly</description>"));
    // The blank title is trimmed to nothing and then treated as missing, so the description
    // supplies the item title.
    ASSERT_TRUE(blank);
    EXPECT_EQ(blank->items[0]->title, "Gulls fly");
}

// A fresh parse flags the feed as new and gives each item -1 as id, a pointer back to the parsed
// feed, and the unread status.
TEST(ParserRules, ParsedItemsBelongToTheirNewFeed) {
    auto feed = ParseBytes(Rss("<item><title>1</title></item><item><title>2</title></item>"));
    ASSERT_TRUE(feed);
    EXPECT_TRUE(feed->isNew);
    ASSERT_EQ(feed->items.size(), 2u);
    for (const auto& item : feed->items) {
        EXPECT_EQ(item->id, -1);
        // The pointer must be the very object owned by feed, so each item stays tied to the feed
        // it was parsed into.
        EXPECT_EQ(item->feed, feed.get());
        EXPECT_EQ(item->status, fisUnread);
    }
}

// An element's first attribute follows two spaces, and values are rewritten in double quotes with
// quote and ampersand escaped. Text goes out unescaped. Comments and processing instructions give
// only their contents, and CDATA its raw text. br in any letter case gets no closing tag, while
// other empty elements get one.
TEST(ParserRules, NodeToMarkupWritesEveryKindOfNode) {
    TBRXmlDocument doc = TBRXmlDocument::FromText(
        R"(<d><p class="a" data-x='1 "2" &amp; 3'>t&lt;b&gt;<!-- note --><?pi data?>)"
        R"(<![CDATA[<i>c</i>]]><br/><Br></Br><e/></p></d>)");
    // The p element, the one child of d.
    TBRXmlNode p = doc.DocumentElement().FirstChild();
    EXPECT_EQ(
        NodeToMarkup(p, false),
        R"(<p  class="a" data-x="1 &quot;2&quot; &amp; 3">t<b> note data<i>c</i><br><Br><e></e></p>)");
    // With true, only the children are written, without p's own tags.
    EXPECT_EQ(NodeToMarkup(p, true), R"(t<b> note data<i>c</i><br><Br><e></e>)");
    // The document node itself is no element and writes nothing.
    EXPECT_EQ(NodeToMarkup(doc.Document(), false), "");
}

// A parser whose item mapping fails on one element, to see what the walk does with the failure.
class TFailingItemParser : public TBRFeedParser {
public:
    // Accepts only roots whose local name is list.
    bool CanParse(const TBRXmlNode& root) const override { return HasLocalName(root, "list"); }
    void Prepare(const TBRXmlNode&) override {}
    // The walk starts at the root's first child, so the title and the items are all siblings
    // directly under list.
    TBRXmlNode FirstChannelNode(const TBRXmlNode& root) override { return root.FirstChild(); }
    bool IsItem(const TBRXmlNode& node) const override { return HasLocalName(node, "item"); }
    // Anything that is not an item counts as channel content, which is how the title element
    // reaches ParseChannelElement; the null test keeps a missing node from being asked for its
    // name.
    bool IsChannelNode(const TBRXmlNode& node) const override {
        return node && !HasLocalName(node, "item");
    }
    void ParseChannelElement(TBRFeed& feed, const TBRXmlNode& node) override {
        if (HasLocalName(node, "title"))
            feed.title = node.Text();
    }
    // Elements are mapped one at a time in document order: a title before boom is stored, the
    // raise then ends the item, and a guid after it is never seen.
    void ParseItemElement(TBRFeed&, const TBRXmlNode& node, TBRFeedItem& item) override {
        if (HasLocalName(node, "boom"))
            throw std::runtime_error("broken item");
        if (HasLocalName(node, "title"))
            item.title = node.Text();
        if (HasLocalName(node, "guid"))
            item.itemGuid = node.Text();
    }
    // Format code reported by this parser; the tests here never compare it.
    int FormatCode() const override { return 99; }
};

// The exception from item two does not end the parse: its title stays, its guid is lost, and item
// three is still read.
TEST(ParserRules, AFailingItemKeepsWhatItHadAndTheWalkGoesOn) {
    TBRXmlDocument doc =
        TBRXmlDocument::FromText("<list><title>L</title><item><title>one</title></item>"
                                 "<item><title>two</title><boom/><guid>g2</guid></item>"
                                 "<item><title>three</title></item></list>");
    TFailingItemParser parser;
    TBRFeed feed;
    // Parses straight into the local feed, with options built from a single zero.
    parser.Parse(doc.DocumentElement(), feed, TBRParseOptions{0});
    EXPECT_EQ(feed.title, "L");
    ASSERT_EQ(feed.items.size(), 3u);
    // Item one, which comes before the failing item, is unaffected.
    EXPECT_EQ(feed.items[0]->title, "one");
    EXPECT_EQ(feed.items[1]->title, "two");
    // Empty because the guid follows boom in the same item.
    EXPECT_EQ(feed.items[1]->itemGuid, "");
    EXPECT_EQ(feed.items[2]->title, "three");
}

} // namespace
} // namespace brontle
