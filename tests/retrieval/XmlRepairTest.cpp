// The forgiving second parse: broken feeds load, and the items after a fault keep their place.
// Hostile documents (external entities, entity bombs, deep nesting) are refused or defused
// quickly.
#include "retrieval/BRXmlDocument.h"
#include "retrieval/BRXmlForgiving.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>

namespace brontle {
namespace {

using test::TempDir;
using test::WriteFile;

std::string Feed(const std::string& firstItem) {
    return "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>T</title>\n" + firstItem +
           "\n<item><title>Second</title><link>http://example.com/2</link></item>"
           "\n<item><title>Third</title><link>http://example.com/3</link></item>"
           "\n</channel></rss>";
}

struct RepairCase {
    const char* name;
    std::string firstItem;
    std::string firstTitle; // text of the first item's title after repair
};

class XmlRepairTest : public ::testing::TestWithParam<RepairCase> {};

TEST_P(XmlRepairTest, ItemsAfterTheFaultKeepTheirPlace) {
    const RepairCase& c = GetParam();
    const std::string text = Feed(c.firstItem);
    TBRXmlDocument doc = TBRXmlDocument::FromText(text);
    TBRXmlNodeList items = doc.SelectNodes("/rss/channel/item");
    ASSERT_EQ(items.size(), 3u) << doc.Xml();
    EXPECT_EQ(doc.SelectSingleNode("/rss/channel/item[1]/title").Text(), c.firstTitle) << doc.Xml();
    EXPECT_EQ(doc.SelectSingleNode("/rss/channel/item[2]/title").Text(), "Second");
    EXPECT_EQ(doc.SelectSingleNode("/rss/channel/item[3]/link").Text(), "http://example.com/3");
    // Each item keeps its own children: nothing of the fault leaks into the next item.
    EXPECT_EQ(doc.SelectNodes("/rss/channel/item[2]/*").size(), 2u) << doc.Xml();

    // The same bytes through a file take the same road.
    TempDir dir;
    WriteFile(dir / "feed.xml", text);
    TBRXmlDocument fromFile = TBRXmlDocument::FromLocation((dir / "feed.xml").string());
    EXPECT_EQ(fromFile.SelectNodes("/rss/channel/item").size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    BrokenFeeds, XmlRepairTest,
    ::testing::Values(
        RepairCase{"BareAmpersand", "<item><title>Fish & Chips</title></item>", "Fish & Chips"},
        RepairCase{"AmpersandInLink", "<item><title>Q</title><link>http://x/?a=1&b=2</link></item>",
                   "Q"},
        RepairCase{"UndefinedHtmlEntities",
                   "<item><title>Caf&eacute;&nbsp;&hellip; &copy;</title></item>",
                   "Caf\xC3\xA9\xC2\xA0\xE2\x80\xA6 \xC2\xA9"},
        RepairCase{"UnknownEntity", "<item><title>a &whatever; b</title></item>", "a &whatever; b"},
        RepairCase{"InlineTagLeftOpenInTitle", "<item><title>Big <b>news</title></item>",
                   "Big news"},
        RepairCase{"InlineTagsLeftOpenInDescription",
                   "<item><title>D</title><description>a <p>b <i>c <br> d</description></item>",
                   "D"},
        RepairCase{"MismatchedEndTag",
                   "<item><title>M</title><description>x <b>y</i> z</b></description></item>", "M"},
        RepairCase{"StrayEndTag", "<item><title>S</title><description>a</p> b</description></item>",
                   "S"},
        RepairCase{"ItemLeftOpen", "<item><title>Open</title><description>d", "Open"},
        RepairCase{"UnquotedAttributes",
                   "<item><title>U</title><enclosure url=http://x/a.mp3 length=5 type=audio/mpeg>"
                   "</item>",
                   "U"},
        RepairCase{"LessThanInText", "<item><title>1 < 2</title></item>", "1 < 2"},
        RepairCase{"Latin1BytesInUtf8", "<item><title>caf\xE9 \x93q\x94</title></item>",
                   "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D"},
        RepairCase{"ControlCharacters",
                   "<item><title>a\x01\x0B"
                   "b</title></item>",
                   "ab"},
        RepairCase{"UndeclaredAndDuplicateAttributes",
                   "<item a=\"1\" a=\"2\"><title x:y=\"1\">dup</title></item>", "dup"}),
    [](const ::testing::TestParamInfo<RepairCase>& info) { return info.param.name; });

TEST(XmlRepairDetailTest, OpenInlineTagIsClosedInsideItsParent) {
    TBRXmlDocument doc = TBRXmlDocument::FromText(
        Feed("<item><title>Big <b>news</title><link>http://example.com/1</link></item>"));
    TBRXmlNode title = doc.SelectSingleNode("/rss/channel/item[1]/title");
    EXPECT_EQ(title.Xml(), "<title>Big <b>news</b></title>");
    EXPECT_EQ(doc.SelectSingleNode("/rss/channel/item[1]/link").Text(), "http://example.com/1");
}

TEST(XmlRepairDetailTest, TextCutOffInsideAnItemIsRefused) {
    // Closing what is open would store the last item half-filled.
    for (const char* text : {"<rss version=\"2.0\"><channel><item>",
                             "<rss><channel><item><title>A</title></item><item><title>Hal",
                             "<feed version=\"0.3\"><entry><title>x</title><content>a & b"}) {
        EXPECT_THROW(TBRXmlDocument::FromText(text), ECreateXmlDocumentError) << text;
    }
    // Only the closing tags after the last complete item are missing: that loads.
    TBRXmlDocument doc = TBRXmlDocument::FromText(
        "<rss><channel><item><title>A &amp; B</title></item><item><title>C</title></item>");
    EXPECT_EQ(doc.SelectNodes("/rss/channel/item").size(), 2u);
}

TEST(XmlRepairDetailTest, AttributesAreRepairedToo) {
    TBRXmlDocument doc = TBRXmlDocument::FromText(
        "<r><e url=http://x/a?b=1&c=2 checked title='it&apos;s &eacute;'></e></r>");
    TBRXmlNode e = doc.SelectSingleNode("/r/e");
    EXPECT_EQ(e.AttributeValue("url"), "http://x/a?b=1&c=2");
    EXPECT_EQ(e.AttributeValue("checked"), "checked");
    EXPECT_EQ(e.AttributeValue("title"), "it's \xC3\xA9");
}

TEST(XmlRepairDetailTest, CDataSurvivesAndIsWrittenBack) {
    TBRXmlDocument doc =
        TBRXmlDocument::FromText("<r><d><![CDATA[<b>x</b> & ]]></d><d>& <![CDATA[y]]></d></r>");
    TBRXmlNodeList ds = doc.SelectNodes("/r/d");
    ASSERT_EQ(ds.size(), 2u);
    EXPECT_EQ(ds[0].Text(), "<b>x</b> & ");
    EXPECT_EQ(ds[0].FirstChild().Type(), TBRXmlNodeType::CData);
    EXPECT_EQ(ds[1].Text(), "& y");
}

TEST(XmlRepairDetailTest, FlatSerialisationWritesContentThenChildren) {
    TForgivingXmlParser parser;
    ASSERT_TRUE(parser.LoadText("<a x='1\"'>t1<b>in</b>t2<![CDATA[c]]></a>"));
    EXPECT_EQ(parser.Serialize(), "<a x=\"1&quot;\">t1<b>in</b>t2<![CDATA[c]]></a>");
    EXPECT_EQ(parser.SerializeFlat(), "<a x=\"1&quot;\"><![CDATA[t1t2c]]><b>in</b></a>");
    EXPECT_FALSE(parser.LoadText("no markup at all"));
    EXPECT_EQ(parser.Serialize(), "");
}

TEST(XmlRepairDetailTest, DecodesDeclaredEncodings) {
    EXPECT_EQ(DecodeXmlBytesToUtf8("<?xml version='1.0' encoding='iso-8859-1'?><a>\xE9\x80</a>"),
              "<?xml version='1.0' encoding='iso-8859-1'?><a>\xC3\xA9\xE2\x82\xAC</a>");
    EXPECT_EQ(DecodeXmlBytesToUtf8(std::string("\xFF\xFE<\0a\0/\0>\0", 10)), "<a/>");
    EXPECT_EQ(DecodeXmlBytesToUtf8("\xEF\xBB\xBF<a/>"), "<a/>");
    // An encoding iconv does not know: read as UTF-8, stray bytes as Windows-1252.
    EXPECT_EQ(DecodeXmlBytesToUtf8("<?xml encoding=\"x-nonsense\"?><a>\x96</a>"),
              "<?xml encoding=\"x-nonsense\"?><a>\xE2\x80\x93</a>");
}

// --- hostile documents -----------------------------------------------------------------------

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(XmlSafetyTest, ExternalEntitiesAreNeverRead) {
    TempDir dir;
    WriteFile(dir / "secret.txt", "TOP-SECRET-CONTENT");
    WriteFile(dir / "evil.dtd", "<!ENTITY leak \"TOP-SECRET-CONTENT\">");
    const std::string secret = "file://" + (dir / "secret.txt").string();
    const std::string dtd = "file://" + (dir / "evil.dtd").string();
    const std::string documents[] = {
        "<!DOCTYPE r [<!ENTITY xxe SYSTEM \"" + secret + "\">]><r>&xxe;</r>",
        "<!DOCTYPE r [<!ENTITY xxe SYSTEM \"" + secret + "\">]><r a=\"&xxe;\">x</r>",
        "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + dtd + "\"> %p;]><r>&leak;</r>",
        "<!DOCTYPE r SYSTEM \"" + dtd + "\"><r>&leak;</r>",
        "<r xmlns:xi=\"http://www.w3.org/2001/XInclude\"><xi:include href=\"" + secret +
            "\" parse=\"text\"/></r>",
    };
    for (const std::string& text : documents) {
        std::string seen;
        try {
            TBRXmlDocument doc = TBRXmlDocument::FromText(text);
            seen = doc.Xml() + doc.DocumentElement().Text();
            for (const TBRXmlNode& a : doc.DocumentElement().Attributes())
                seen += a.Value();
        } catch (const ECreateXmlDocumentError& e) {
            seen = e.what();
        }
        EXPECT_EQ(seen.find("TOP-SECRET"), std::string::npos) << text << "\n" << seen;
        // Through a file as well.
        WriteFile(dir / "doc.xml", text);
        TBRXmlDocument viaUri = TBRXmlDocument::FromUri("file://" + (dir / "doc.xml").string());
        seen = viaUri.Xml() + (viaUri.DocumentElement() ? viaUri.DocumentElement().Text() : "");
        EXPECT_EQ(seen.find("TOP-SECRET"), std::string::npos) << text << "\n" << seen;
    }
}

TEST(XmlSafetyTest, EntityBombIsDefusedQuickly) {
    std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    bomb += "<!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n";
    for (int i = 2; i <= 9; ++i) {
        std::string prev = "&lol" + std::to_string(i - 1) + ";";
        std::string body;
        for (int k = 0; k < 10; ++k)
            body += prev;
        bomb += "<!ENTITY lol" + std::to_string(i) + " \"" + body + "\">\n";
    }
    bomb += "]>\n<lolz>&lol9;</lolz>";
    const auto start = Clock::now();
    size_t textSize = 0;
    try {
        TBRXmlDocument doc = TBRXmlDocument::FromText(bomb);
        if (doc.DocumentElement())
            textSize = doc.DocumentElement().Text().size();
    } catch (const ECreateXmlDocumentError&) {
    }
    EXPECT_LT(textSize, 1000u);
    EXPECT_LT(SecondsSince(start), 5.0);
}

TEST(XmlSafetyTest, DeepNestingIsRefusedQuickly) {
    for (const std::string& tag : {std::string("a"), std::string("div")}) {
        std::string deep;
        for (int i = 0; i < 100000; ++i)
            deep += "<" + tag + ">";
        const auto start = Clock::now();
        // Closed properly or left open: both are refused.
        std::string closed = deep;
        for (int i = 0; i < 100000; ++i)
            closed += "</" + tag + ">";
        for (const std::string* text : {&deep, &closed}) {
            try {
                TBRXmlDocument doc = TBRXmlDocument::FromText(*text);
                ADD_FAILURE() << "a document 100000 levels deep was accepted";
            } catch (const ECreateXmlDocumentError& e) {
                EXPECT_NE(std::string(e.what()).find("depth"), std::string::npos) << e.what();
                EXPECT_EQ(std::string(e.what()).find("XML_PARSE"), std::string::npos) << e.what();
            }
        }
        EXPECT_LT(SecondsSince(start), 5.0);
    }
    // Nesting within the bound still loads.
    std::string ok;
    for (int i = 0; i < 200; ++i)
        ok += "<a>";
    for (int i = 0; i < 200; ++i)
        ok += "</a>";
    EXPECT_NO_THROW(TBRXmlDocument::FromText(ok));
}

TEST(XmlSafetyTest, AttributeFloodsLoadQuickly) {
    // libxml2 checks an element's attributes pairwise: 100,000 of them would take minutes.
    std::string many = "<a";
    for (int i = 0; i < 100000; ++i)
        many += " b" + std::to_string(i) + "=\"1\"";
    many += "/>";
    // Attribute defaults declared once are copied into every element that names them.
    std::string defaults = "<!DOCTYPE r [<!ATTLIST a";
    for (int i = 0; i < 60000; ++i)
        defaults += " b" + std::to_string(i) + " CDATA \"1\"";
    defaults += ">]><r>";
    for (int i = 0; i < 50; ++i)
        defaults += "<a/>";
    defaults += "</r>";
    // The same through a parameter entity whose text hides the keyword.
    std::string hidden = "<!DOCTYPE r [<!ENTITY % x \"&#60;!&#65;TTLIST a";
    for (int i = 0; i < 60000; ++i)
        hidden += " b" + std::to_string(i) + " CDATA 'c'";
    hidden += ">\"> %x;]><r>";
    for (int i = 0; i < 50; ++i)
        hidden += "<a/>";
    hidden += "</r>";
    // Namespace declarations by the thousand.
    std::string prefixes = "<r>";
    for (int i = 0; i < 50000; ++i)
        prefixes += "<e xmlns:p" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"/>";
    prefixes += "</r>";

    const auto start = Clock::now();
    TBRXmlDocument flood = TBRXmlDocument::FromText(many);
    EXPECT_LE(flood.DocumentElement().Attributes().size(), TForgivingXmlParser::kMaxAttributes);
    EXPECT_EQ(flood.DocumentElement().AttributeValue("b0"), "1");

    for (const std::string* text : {&defaults, &hidden}) {
        TBRXmlDocument withDefaults = TBRXmlDocument::FromText(*text);
        EXPECT_EQ(withDefaults.SelectNodes("/r/a").size(), 50u);
    }

    TBRXmlDocument declared = TBRXmlDocument::FromText(prefixes);
    EXPECT_EQ(declared.Namespaces().size(), 50000u);

    // UTF-16 bytes are scanned as characters, not bytes.
    std::string wide = "\xFF\xFE";
    for (char c : many) {
        wide += c;
        wide += '\0';
    }
    TempDir dir;
    WriteFile(dir / "wide.xml", wide);
    TBRXmlDocument fromFile = TBRXmlDocument::FromLocation((dir / "wide.xml").string());
    EXPECT_LE(fromFile.DocumentElement().Attributes().size(), TForgivingXmlParser::kMaxAttributes);
    EXPECT_LT(SecondsSince(start), 10.0);
}

TEST(XmlSafetyTest, HugeAttributeAndTextDoNotHang) {
    const std::string many(2'000'000, '&');
    const auto start = Clock::now();
    TBRXmlDocument doc = TBRXmlDocument::FromText("<r>" + many + "</r>");
    EXPECT_EQ(doc.DocumentElement().Text().size(), many.size());
    std::string openTags;
    for (int i = 0; i < 200000; ++i)
        openTags += "<br><b>";
    EXPECT_THROW(TBRXmlDocument::FromText("<r>" + openTags), ECreateXmlDocumentError);
    EXPECT_LT(SecondsSince(start), 10.0);
}

} // namespace
} // namespace brontle
