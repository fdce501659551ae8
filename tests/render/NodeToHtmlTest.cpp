// The markup writer for values taken as markup and for feed content.
#include "render/BRNodeToHtml.h"
#include "retrieval/BRXmlDocument.h"

#include <gtest/gtest.h>

namespace brontle {
namespace {

TEST(NodeToHtmlTest, WritesElementsAsTagsAndEverythingElseRaw) {
    const TBRXmlDocument document = TBRXmlDocument::FromText(
        "<!DOCTYPE x [<!ENTITY e \"ent\">]>"
        "<x a=\"1\" b=\"&amp;&quot;\">t &amp; u<br/><BR/><!--c--><![CDATA[<raw>]]><?pi data?>"
        "<y/><z k=\"v\">in</z>&e;&#233;</x>");
    const std::string inner = "t & u<br><BR>c<raw>data<y></y><z  k=\"v\">in</z>ent\xC3\xA9";
    // Two blanks before the first attribute, none before ">" without attributes, no end tag for
    // br in any case, text not escaped, no delimiters around comments, CDATA and instructions;
    // only the values inside a tag are escaped.
    EXPECT_EQ(NodeToHtml(document.DocumentElement(), false),
              "<x  a=\"1\" b=\"&amp;&quot;\">" + inner + "</x>");
    EXPECT_EQ(NodeToHtml(document.DocumentElement(), true), inner);
    EXPECT_EQ(NodeToHtml(document.SelectSingleNode("x/@b"), false), "&\"");
    EXPECT_EQ(NodeToHtml(document.SelectSingleNode("x/text()"), false), "t & u");
    // The document node writes nothing, and neither does a none handle.
    EXPECT_EQ(NodeToHtml(document.SelectSingleNode("/"), true), "");
    EXPECT_EQ(NodeToHtml(TBRXmlNode(), false), "");
}

TEST(NodeToHtmlTest, NamespaceDeclarationsAreAttributes) {
    const TBRXmlDocument document = TBRXmlDocument::FromText(
        "<c><div xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:x=\"urn:x\" x:a=\"1\">t</div></c>");
    EXPECT_EQ(NodeToHtml(document.DocumentElement(), true),
              "<div  xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:x=\"urn:x\" x:a=\"1\">t</div>");
}

TEST(NodeToHtmlTest, AttributeValuesCannotAddAttributes) {
    // A quote inside a value would otherwise end it and turn the rest into attributes of the
    // feed's choosing; an ampersand would start a reference the feed did not write.
    const TBRXmlDocument document = TBRXmlDocument::FromText(
        "<c><a xmlns:q='urn:\"q' title='x\" onclick=\"steal()' href='p?a=1&amp;lt=2'>t</a></c>");
    const std::string html = NodeToHtml(document.DocumentElement(), true);
    EXPECT_EQ(html, "<a  xmlns:q=\"urn:&quot;q\" title=\"x&quot; onclick=&quot;steal()\" "
                    "href=\"p?a=1&amp;lt=2\">t</a>");
    // Read back, the element has exactly the attributes it had, with the same values.
    const TBRXmlNode a = TBRXmlDocument::FromText("<r>" + html + "</r>").SelectSingleNode("/r/a");
    ASSERT_TRUE(a) << html;
    EXPECT_EQ(a.Attributes().size(), 2u) << html;
    EXPECT_FALSE(a.HasAttribute("onclick")) << html;
    EXPECT_EQ(a.AttributeValue("title"), "x\" onclick=\"steal()");
    EXPECT_EQ(a.AttributeValue("href"), "p?a=1&lt=2");
}

} // namespace
} // namespace brontle
