// What a parse does with a broken item (keeps the rest of the feed, reports what it lost) and
// with oversized fields (cuts each to its limit on a character boundary).
#include "common/BRDropReport.h"
#include "retrieval/BRFeedParserRSS.h"
#include "retrieval/BRFieldLimits.h"
#include "retrieval/ParserTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace brontle {
namespace {

// RSS whose items fail at an element the format does not know how to read: the way a mapping
// that raises (a conversion, a resource limit) ends an item half-way.
class TBrittleRssParser : public TBRFeedParserRSS {
public:
    // Raises before the base mapping sees the element, so elements after a fault in the same item
    // are never read, while those before it are already stored on the item.
    void ParseItemElement(TBRFeed& feed, const TBRXmlNode& node, TBRFeedItem& item) override {
        if (node.Name() == "fault")
            throw std::runtime_error("cannot read " + node.Text());
        TBRFeedParserRSS::ParseItemElement(feed, node, item);
    }
};

// Copies of the two views a sink receives, kept so the assertions can read them after the callback
// has returned.
struct Report {
    std::string what;
    std::string why;
};

TEST(ParserFaultTest, ABrokenItemKeepsWhatWasReadAndIsReported) {
    const std::string text = "<rss version=\"2.0\"><channel><title>News</title>"
                             "<item><title>First</title><link>http://h/1</link></item>"
                             "<item><title>Second</title><fault>the date</fault>"
                             "<link>http://h/2</link></item>"
                             "<item><title>Third</title><link>http://h/3</link></item>"
                             "</channel></rss>";
    std::vector<Report> reports;
    // Replaces the default report target for the life of this object; each dropped piece arrives
    // here as a what/why pair instead of on standard error.
    TScopedDropSink sink([&](std::string_view what, std::string_view why) {
        reports.push_back({std::string(what), std::string(why)});
    });

    TBRXmlDocument document = TBRXmlDocument::FromText(text);
    TBrittleRssParser parser;
    TBRFeed feed;
    TBRParseOptions options;
    options.pacingMilliseconds = 0;
    parser.Parse(document.DocumentElement(), feed, options);

    // The faulting item is still kept in place, so the feed holds three items and the third is
    // read normally after the failure.
    ASSERT_EQ(feed.items.size(), 3u);
    EXPECT_EQ(feed.items[0]->permalink, "http://h/1");
    EXPECT_EQ(feed.items[1]->title, "Second");
    // The link follows the fault element inside item 2, so it is never mapped; the title, read
    // earlier, survives.
    EXPECT_EQ(feed.items[1]->permalink, "") << "read after the fault";
    EXPECT_EQ(feed.items[2]->permalink, "http://h/3");
    ASSERT_EQ(reports.size(), 1u);
    // Items are counted from 1, and the report names the item's title and the feed's title; the
    // raised exception's message becomes the reason.
    EXPECT_EQ(reports[0].what, "the rest of item 2 \"Second\" of \"News\"");
    EXPECT_EQ(reports[0].why, "cannot read the date");

    // A feed without faults reports nothing.
    reports.clear();
    TBRFeed clean;
    // The document is a temporary that lives until the end of this full expression, so the element
    // handed to Parse stays valid for the whole call.
    TBRFeedParserRSS().Parse(
        TBRXmlDocument::FromText("<rss version=\"2.0\"><channel><item><title>a</title></item>"
                                 "</channel></rss>")
            .DocumentElement(),
        clean, options);
    EXPECT_EQ(clean.items.size(), 1u);
    EXPECT_TRUE(reports.empty());
}

TEST(DropReportTest, WithoutASinkReportsGoToStandardErrorAsOneLine) {
    int counted = 0;
    {
        TScopedDropSink sink([&](std::string_view, std::string_view) { ++counted; });
        ReportDropped("item 1", "counted");
    }
    // The scoped sink is gone: the default is back.
    testing::internal::CaptureStderr();
    // With no sink installed, the report is written to standard error as "Dropped <what>: <why>"
    // followed by a newline.
    ReportDropped("the rest of item 4 \"T\"", "bad date");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Dropped the rest of item 4 \"T\": bad date\n");
    // The second report did not reach the lambda, so the destroyed sink no longer receives
    // anything.
    EXPECT_EQ(counted, 1);
}

TEST(FieldLimitTest, CutsFallOnCharacterBoundaries) {
    const std::string euro = "\xE2\x82\xAC";      // 3 bytes
    const std::string emoji = "\xF0\x9F\x99\x82"; // 4 bytes
    const std::string eAcute = "\xC3\xA9";        // 2 bytes
    struct Case {
        std::string text;
        std::size_t maxBytes;
        std::size_t maxCharacters;
        std::string expected;
    };
    // Both limits apply at once and the tighter one wins; a character is kept only if all its
    // bytes fit. With "a", the 3-byte euro and "b" under 3 bytes, the euro would end at byte 4, so
    // only "a" remains. With three eAcute under 5 bytes and 3 characters, the byte limit stops
    // after two.
    const Case cases[] = {
        {"abcdef", 4, SIZE_MAX, "abcd"},
        {"abc", 3, SIZE_MAX, "abc"},
        {"a" + euro + "b", 3, SIZE_MAX, "a"},
        {"a" + euro + "b", 4, SIZE_MAX, "a" + euro},
        {emoji + emoji, 7, SIZE_MAX, emoji},
        {emoji, 1, SIZE_MAX, ""},
        {eAcute + eAcute + eAcute, SIZE_MAX, 2, eAcute + eAcute},
        {"ab" + euro + "c", SIZE_MAX, 3, "ab" + euro},
        {eAcute + eAcute + eAcute, 5, 3, eAcute + eAcute},
        {"", 0, 0, ""},
    };
    for (const Case& c : cases) {
        std::string text = c.text;
        CutUtf8(text, c.maxBytes, c.maxCharacters);
        EXPECT_EQ(text, c.expected) << c.text << " / " << c.maxBytes << " / " << c.maxCharacters;
    }
}

TEST(FieldLimitTest, EveryFieldOfAParsedFeedIsCutToItsLimit) {
    const std::string euro = "\xE2\x82\xAC";
    std::string longDescription = "d";
    // A 1-byte "d" followed by 3-byte characters means a cut lands between characters only at 1 +
    // 3k bytes.
    while (longDescription.size() < 3 * kMaxBodyFieldBytes)
        longDescription += euro;
    const std::string longTitle(200000, 't');
    std::string manyAccents;
    for (int i = 0; i < 400; ++i)
        manyAccents += "\xC3\xA9";
    const std::string longAddress = "http://example.test/" + std::string(100000, 'p');
    const std::string text =
        "<rss version=\"2.0\"><channel><title>" + longTitle + "</title><description>" +
        longDescription + "</description><item><title>" + longTitle + "</title><description>" +
        longDescription + "</description><author>" + manyAccents + "</author><category>" +
        manyAccents + "</category><link>" + longAddress + "</link><enclosure url=\"" + longAddress +
        "\" type=\"" + manyAccents + "\" length=\"1\"/></item></channel></rss>";

    std::unique_ptr<TBRFeed> feed = test::ParseBytes(text);
    ASSERT_TRUE(feed);
    ASSERT_EQ(feed->items.size(), 1u);
    const TBRFeedItem& item = *feed->items[0];

    // Bodies: 1 MiB, cut before the character that would cross it.
    const std::size_t bodyCut = 1 + (kMaxBodyFieldBytes - 1) / 3 * 3;
    EXPECT_EQ(feed->description.size(), bodyCut);
    EXPECT_EQ(item.description.size(), bodyCut);
    EXPECT_EQ(item.description.substr(bodyCut - 3), euro);
    // Titles and addresses: 64 KiB.
    EXPECT_EQ(feed->title, longTitle.substr(0, kMaxLongFieldBytes));
    EXPECT_EQ(item.title, longTitle.substr(0, kMaxLongFieldBytes));
    EXPECT_EQ(item.permalink, longAddress.substr(0, kMaxLongFieldBytes));
    ASSERT_EQ(item.enclosures.size(), 1u);
    EXPECT_EQ(item.enclosures[0].url, longAddress.substr(0, kMaxLongFieldBytes));
    // Short text: 255 characters.
    EXPECT_EQ(item.author, manyAccents.substr(0, 2 * kMaxShortFieldCharacters));
    EXPECT_EQ(item.subject, manyAccents.substr(0, 2 * kMaxShortFieldCharacters));
    EXPECT_EQ(item.enclosures[0].type, manyAccents.substr(0, 2 * kMaxShortFieldCharacters));
}

} // namespace
} // namespace brontle
