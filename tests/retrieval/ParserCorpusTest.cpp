// The feed parsers against feedparser's test corpus: cases whose expectation means the same in
// our records, and every file of the corpus read without a crash.
#include "ParserTestSupport.h"

#include "retrieval/BRXmlDocument.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace brontle {
namespace {

using test::CorporaPath;
using test::FieldOf;
using test::ParseFile;

// One expectation: a file under wellformed/, a FieldOf key, and the text that field must hold.
struct TCorpusCase {
    const char* file; // under wellformed/
    const char* field;
    const char* expected;
};

// From the "Expect" line of each file. Where our records differ in form, not in meaning, the
// expected value is written in ours: an Atom 1.0 plain-text construct is kept as HTML, so its
// brackets are escaped; element markup is written with a blank before ">".
const TCorpusCase kCorpusCases[] = {
    {"rss/channel_title.xml", "title", "Example feed"},
    {"rss/channel_title_apos.xml", "title", "Mark's title"},
    {"rss/channel_title_gt.xml", "title", "2 > 1"},
    {"rss/channel_title_lt.xml", "title", "1 < 2"},
    {"rss/channel_image_title_conflict.xml", "title", "Real title"},
    {"rss/channel_textInput_title_conflict.xml", "title", "Real title"},
    {"rss/channel_link.xml", "homePage", "http://example.com/"},
    {"rss/channel_image_link_conflict.xml", "homePage", "http://channel.example.com/"},
    {"rss/channel_textInput_link_conflict.xml", "homePage", "http://channel.example.com/"},
    {"rss/channel_description.xml", "description", "Example description"},
    {"rss/channel_description_escaped_markup.xml", "description", "<p>Example description</p>"},
    {"rss/channel_description_shorttag.xml", "description", ""},
    {"rss/channel_textInput_description_conflict.xml", "description", "Real description"},
    {"rss/channel_managingEditor.xml", "author", "Example editor"},
    {"rss/channel_image_url.xml", "image.url", "http://example.org/url"},
    {"rss/channel_image_title.xml", "image.title", "Sample image"},
    {"rss/channel_image_link.xml", "image.link", "http://example.org/link"},
    {"rss/channel_image_width.xml", "image.width", "80"},
    {"rss/channel_image_height.xml", "image.height", "15"},
    {"rss/item_title.xml", "item.title", "Item 1 title"},
    {"rss/item_link.xml", "item.permalink", "http://example.com/"},
    {"rss/item_guid.xml", "item.guid", "http://guid.example.com/"},
    {"rss/item_guid_map_link.xml", "item.permalink", "http://guid.example.com/"},
    {"rss/item_guid_conflict_link.xml", "item.permalink", "http://link.example.com/"},
    {"rss/item_guid_not_permalink_not_url.xml", "item.guid", "abc"},
    {"rss/entity_in_doctype.xml", "item.guid", "tag:example.com,2006-05-04:/blog/"},
    {"rss/item_author.xml", "item.author", "Example editor"},
    {"rss/item_dc_creator.xml", "item.author", "Example editor"},
    {"rss/item_category.xml", "item.subject", "Example category"},
    {"rss/item_comments.xml", "item.commentsUrl", "http://example.com/"},
    {"rss/item_pubDate.xml", "item.rawPublishedDate", "Thu, 01 Jan 2004 19:48:21 GMT"},
    {"rss/item_dc_date.xml", "item.rawPublishedDate", "2003-12-31T10:14:55Z"},
    {"rss/item_description.xml", "item.description", "Example description"},
    {"rss/item_description_escaped_markup.xml", "item.description", "<p>Example description</p>"},
    {"rss/item_description_code_br.xml", "item.description", "<code>&lt;br /></code>"},
    {"rss/item_enclosure_length.xml", "enclosure.length", "100000"},
    {"rss/item_enclosure_type.xml", "enclosure.type", "image/jpeg"},
    {"rss/item_enclosure_multiple.xml", "enclosure2.url", "http://example.com/2"},
    {"rss/item_enclosure_multiple.xml", "enclosure2.length", "200000"},
    {"rdf/rdf_channel_title.xml", "title", "Example feed"},
    {"rdf/rdf_channel_link.xml", "homePage", "http://example.com/"},
    {"rdf/rdf_channel_description.xml", "description", "Example description"},
    {"rdf/rdf_item_title.xml", "item.title", "Example title"},
    {"rdf/rdf_item_link.xml", "item.permalink", "http://example.com/1"},
    {"rdf/rdf_item_description.xml", "item.description", "Example description"},
    {"rdf/rss090_item_title.xml", "item.title", "Item title"},
    {"atom/feed_title.xml", "title", "Example Atom"},
    {"atom/feed_title_escaped_markup.xml", "title", "Example <b>Atom</b>"},
    {"atom/feed_tagline.xml", "description", "Example Atom"},
    {"atom/feed_link_alternate_map_link.xml", "homePage", "http://www.example.com/"},
    {"atom/feed_author_map_author_2.xml", "author", "Example author"},
    {"atom/entry_title.xml", "item.title", "Example Atom"},
    {"atom/entry_title_text_plain_brackets.xml", "item.title", "History of the <blink> tag"},
    {"atom/entry_author_map_author_2.xml", "item.author", "Example author"},
    {"atom/entry_issued.xml", "item.rawPublishedDate", "Thu, 01 Jan 2004 19:48:21 GMT"},
    {"atom/entry_link_alternate_map_link.xml", "item.permalink", "http://www.example.com/"},
    {"atom/entry_link_rel_enclosure_no_href.xml", "item2.permalink",
     "http://www.example.com/alternate"},
    {"atom/entry_summary_escaped_markup.xml", "item.description", "Example <b>Atom</b>"},
    {"atom10/feed_title.xml", "title", "Example Atom"},
    {"atom10/feed_subtitle.xml", "description", "Example Atom"},
    {"atom10/feed_subtitle_escaped_markup.xml", "description", "Example <b>Atom</b>"},
    {"atom10/feed_link_alternate_map_link_2.xml", "homePage", "http://www.example.com/"},
    {"atom10/feed_author_map_author_2.xml", "author", "Example author"},
    {"atom10/feed_logo.xml", "image.url", "http://example.com/logo.jpg"},
    {"atom10/feed_icon.xml", "image.url", "http://example.com/favicon.ico"},
    {"atom10/entry_title.xml", "item.title", "Example Atom"},
    {"atom10/entry_title_text_plain_brackets.xml", "item.title", "History of the <blink> tag"},
    {"atom10/entry_id.xml", "item.guid", "http://example.com/"},
    {"atom10/entry_id_no_normalization_6.xml", "item.guid", "http://www.example.com/%7ebob"},
    {"atom10/entry_author_map_author_2.xml", "item.author", "Example author"},
    {"atom10/entry_category_term.xml", "item.subject", "atom10"},
    {"atom10/entry_link_alternate_map_link_3.xml", "item.permalink",
     "http://www.example.com/alternate"},
    {"atom10/entry_link_rel_enclosure_no_href.xml", "item2.permalink",
     "http://www.example.com/alternate"},
    {"atom10/entry_link_rel_enclosure_map_enclosure_url.xml", "enclosure.url",
     "http://www.example.com/movie.mp4"},
    {"atom10/entry_link_rel_enclosure_map_enclosure_type.xml", "enclosure.type", "video/mpeg4"},
    {"atom10/entry_link_rel_enclosure_map_enclosure_length.xml", "enclosure.length", "42301"},
    {"atom10/entry_summary_escaped_markup.xml", "item.description", "Example <b>Atom</b>"},
    {"atom10/entry_summary_text_plain.xml", "item.description", "Example Atom"},
    {"atom10/entry_content_text_plain_brackets.xml", "item.description",
     "History of the &lt;blink&gt; tag"},
    {"atom10/entry_content_inline_markup.xml", "item.description", "Example <b>Atom</b>"},
};

// Each entry of kCorpusCases becomes one test instance, named by CaseName.
class ParserCorpusCase : public ::testing::TestWithParam<TCorpusCase> {};

// Parses the corpus file as it is and compares one field of the resulting record with the expected
// text.
TEST_P(ParserCorpusCase, FieldMatchesFeedparserExpectation) {
    BRONTLE_NEED_CORPUS("feedparser/wellformed");
    const TCorpusCase& c = GetParam();
    const auto path = CorporaPath("feedparser/wellformed") / c.file;
    std::unique_ptr<TBRFeed> feed = ParseFile(path);
    // A null feed means no parser recognised the file's root.
    ASSERT_TRUE(feed) << c.file << ": no parser accepted it";
    EXPECT_EQ(FieldOf(*feed, c.field), c.expected) << c.file << " " << c.field;
}

// Prefixes the case's index, which keeps names unique where one file appears twice
// (item_enclosure_multiple.xml). Every character that is not a letter or digit becomes '_' so the
// name is accepted as a test name: case 0 becomes "0_rss_channel_title_xml".
std::string CaseName(const ::testing::TestParamInfo<TCorpusCase>& info) {
    std::string name = std::to_string(info.index) + "_" + info.param.file;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Feedparser, ParserCorpusCase, ::testing::ValuesIn(kCorpusCases), CaseName);

// Every file of the corpus, broken ones included: a feed, no parser, or one of the two errors
// with a message; never another exception, and (under AddressSanitizer) never a memory fault.
TEST(ParserCorpus, EveryFileParsesOrFailsClearly) {
    BRONTLE_NEED_CORPUS("feedparser");
    const auto root = CorporaPath("feedparser");
    // Totals over all files, and separately over those under wellformed/, for the two checks after
    // the loop.
    int files = 0, feeds = 0, wellformedFeeds = 0, wellformedFiles = 0;
    // Walks every subfolder, so the broken-feed folders are read alongside the well-formed ones.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file())
            continue;
        ++files;
        const std::string path = entry.path().string();
        // Decided by the path text, so only files below a folder named wellformed count as
        // well-formed.
        const bool wellformed = path.find("/wellformed/") != std::string::npos;
        // The bool adds 1 for a well-formed file and 0 for any other.
        wellformedFiles += wellformed;
        try {
            std::unique_ptr<TBRFeed> feed = ParseFile(entry.path());
            // A null feed with no exception counts as "no parser", which is allowed.
            if (feed) {
                ++feeds;
                wellformedFeeds += wellformed;
                for (const auto& item : feed->items) {
                    // Every item's date also goes through the date code, so odd corpus dates are
                    // exercised too. Each item must point back at the feed that owns it.
                    ComputePublishedDate(*item);
                    EXPECT_EQ(item->feed, feed.get());
                }
            }
        } catch (const ECreateXmlDocumentError& e) {
            // An XML error must carry this prefix, showing it came from reading the document.
            EXPECT_NE(std::string(e.what()).find("Problem parsing XML: "), std::string::npos)
                << path;
        } catch (const EFeedParseError& e) {
            // A document that is XML but not a valid feed must say so in its message.
            EXPECT_NE(std::string(e.what()).find("does not seem to be a valid"), std::string::npos)
                << path;
        } catch (const std::exception& e) {
            // Any other exception fails the test for that file, but the loop goes on to the
            // remaining files.
            ADD_FAILURE() << path << ": unexpected " << e.what();
        }
    }
    // More than 2000 files shows that the whole corpus was found, not just a part of it.
    EXPECT_GT(files, 2000);
    // Most well-formed test files are RSS 2.0 or Atom documents we read; the rest use versions
    // or roots (RSS 0.93, CDF, no version) that no parser takes.
    EXPECT_GT(wellformedFeeds, wellformedFiles * 8 / 10) << feeds << " of " << files;
}

} // namespace
} // namespace brontle
