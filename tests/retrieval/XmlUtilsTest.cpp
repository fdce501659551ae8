// The free node helpers, entity encode/decode and the digits rule for dates.
#include "retrieval/BRXmlDocument.h"
#include "retrieval/BRXmlUtils.h"

#include <gtest/gtest.h>

namespace brontle {
namespace {

TEST(XmlUtilsTest, EncodeAndDecode) {
    EXPECT_EQ(XmlEncode("a & b < c > d \"e\" 'f'"), "a &amp; b &lt; c &gt; d &quot;e&quot; 'f'");
    EXPECT_EQ(XmlDecode("&lt;p&gt; &quot;x&quot; &amp;amp;"), "<p> \"x\" &amp;");
    // &amp; is decoded last, so an encoded "&lt;" stays "&lt;".
    EXPECT_EQ(XmlDecode("&amp;lt;"), "&lt;");
    for (const char* text : {"", "plain", "<&>\"", "&amp;&lt;"})
        EXPECT_EQ(XmlDecode(XmlEncode(text)), text);
}

TEST(XmlUtilsTest, InnerXml) {
    TBRXmlDocument doc = TBRXmlDocument::FromText(
        "<r><description><p>Hi</p></description><title>x</title><d>a\n<d2>b</d2></d>"
        "<e attr=\"1\">only</e><empty/></r>");
    EXPECT_EQ(InnerXml(doc.SelectSingleNode("/r/description")), "<p>Hi</p>");
    EXPECT_EQ(InnerXml(doc.SelectSingleNode("/r/title")), "x");
    EXPECT_EQ(InnerXml(doc.SelectSingleNode("/r/e")), "only");
    EXPECT_EQ(InnerXml(doc.SelectSingleNode("/r/empty")), "");
    // Start tags of other elements whose names begin with the same letters go too (their end
    // tags stay).
    EXPECT_EQ(InnerXml(doc.SelectSingleNode("/r/d")), "a\nb</d2>");
    EXPECT_EQ(InnerXml(TBRXmlNode()), "");
}

TEST(XmlUtilsTest, FindNodeByNameAndQualifiedAttribute) {
    TBRXmlDocument doc = TBRXmlDocument::FromText(
        R"(<opml xmlns:b="urn:b"><body><outline text="t" b:type="ns" type="plain"/>)"
        R"(<dc:x xmlns:dc="urn:dc"/><x/></body></opml>)");
    TBRXmlNodeList children = doc.SelectSingleNode("/opml/body").ChildNodes();
    EXPECT_EQ(FindNodeByName(children, "x"), doc.SelectSingleNode("/opml/body/x"));
    EXPECT_EQ(FindNodeByName(children, "dc:x").LocalName(), "x");
    EXPECT_FALSE(FindNodeByName(children, "X"));

    TBRXmlNode outline = doc.SelectSingleNode("//outline");
    EXPECT_EQ(GetQualifiedAttribute(outline, "type", "").Value(), "plain");
    EXPECT_EQ(GetQualifiedAttribute(outline, "type", "urn:b").Value(), "ns");
    EXPECT_EQ(GetQualifiedAttribute(outline, "text", "").Value(), "t");
    EXPECT_FALSE(GetQualifiedAttribute(outline, "missing", ""));
    EXPECT_FALSE(GetQualifiedAttribute(outline, "text", "urn:b"));
}

TEST(XmlUtilsTest, DigitsRule) {
    // Day 0 is 30 December 1899.
    auto day = [](double days, int h, int m, int s, int ms) {
        return days + ((h * 3600 + m * 60 + s) * 1000 + ms) / 86400000.0;
    };
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"2005-03-04T10:20:30", true, day(38415, 10, 20, 30, 0)},
        {"2005-03-04", true, day(38415, 0, 0, 0, 0)},
        {"2005", true, day(38353, 0, 0, 0, 0)}, // 1 January 2005
        {"20050304T102030.250", true, day(38415, 10, 20, 30, 250)},
        // Time-zone digits land in the millisecond field, modulo 1000.
        {"2005-03-04T10:20:30+11:00", true, day(38415, 10, 20, 30, 100)},
        {"2005-03-04T10:20:30.1234567+11:00", true, day(38415, 10, 20, 30, 671)},
        {"1899-12-30", true, 0},
        {"1899-12-29T06:00", true, -1.25},
        {"2004-02-29", true, day(38046, 0, 0, 0, 0)},
        {"123", false, 0},
        {"no digits", false, 0},
        {"2005-02-29", false, 0},
        {"2005-13-01", false, 0},
        {"2005-03-04T24:00", false, 0},
        {"0000-01-01", false, 0},
    };
    for (const Case& c : cases) {
        double value = -99;
        EXPECT_EQ(DigitsToDateTime(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_NEAR(value, c.value, 1e-9) << c.text;
        } else {
            EXPECT_EQ(value, -99) << c.text;
        }
    }
}

} // namespace
} // namespace brontle
