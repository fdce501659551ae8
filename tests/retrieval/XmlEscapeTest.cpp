// What a broken document's repair writes out must read back as the same characters: the strict
// parser normalises line breaks in text and every blank in attribute values.
#include "retrieval/BRXmlDocument.h"
#include "retrieval/BRXmlForgiving.h"
#include "retrieval/BRXmlUtils.h"

#include <gtest/gtest.h>

namespace brontle {
namespace {

TEST(XmlEscapeTest, RepairedDocumentKeepsBlanksQuotesAndMarkupCharacters) {
    // The bare "&" and the missing end tag of the root make the strict parse fail.
    const std::string value = "1\t2\n3\r4\"5<6>7&8'9";
    const std::string text = "x\ry & z <kept> \"q\"";
    const std::string broken = "<r><e a='1\t2\n3\r4\"5&lt;6>7&amp;8&apos;9'>x\ry &amp; z "
                               "&lt;kept&gt; \"q\"</e>&";
    TForgivingXmlParser forgiving;
    ASSERT_TRUE(forgiving.LoadText(broken));
    for (const std::string& written : {forgiving.Serialize(), forgiving.SerializeFlat()}) {
        TBRXmlDocument reread = TBRXmlDocument::FromText(written);
        const TBRXmlNode e = reread.SelectSingleNode("/r/e");
        ASSERT_TRUE(e) << written;
        EXPECT_EQ(e.AttributeValue("a"), value) << written;
        EXPECT_EQ(e.Text(), text) << written;
    }
    EXPECT_EQ(TBRXmlDocument::FromText(broken).SelectSingleNode("/r/e").AttributeValue("a"), value);
}

TEST(XmlEscapeTest, EachWriterEscapesOnlyItsOwnSet) {
    const std::string all = "&<>\"\t\n\r'";
    struct Case {
        unsigned escapes;
        std::string expected;
    } cases[] = {
        {0, all},
        {kXmlEscapeText, "&amp;&lt;&gt;\"\t\n\r'"},
        {kXmlEscapeText | xeQuote, "&amp;&lt;&gt;&quot;\t\n\r'"},
        {xeQuote | xeAmpersand, "&amp;<>&quot;\t\n\r'"},
        {xeTab | xeLineFeed | xeCarriageReturn, "&<>\"&#9;&#10;&#13;'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(XmlEscaped(all, c.escapes), c.expected) << c.escapes;
        std::string appended = "kept ";
        AppendXmlEscaped(appended, "a" + all + "b", c.escapes);
        EXPECT_EQ(appended, "kept a" + c.expected + "b") << c.escapes;
    }
    EXPECT_EQ(XmlEncode(all), XmlEscaped(all, kXmlEscapeText | xeQuote));
}

} // namespace
} // namespace brontle
