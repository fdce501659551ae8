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
    const std::string inner = "t & u<br ><BR >c<raw>data<y ></y><z  k=\"v\">in</z>ent\xC3\xA9";
    // Two blanks before the first attribute, one before ">" without attributes, no end tag for
    // br in any case, nothing escaped, no delimiters around comments, CDATA and instructions.
    EXPECT_EQ(NodeToHtml(document.DocumentElement(), false),
              "<x  a=\"1\" b=\"&\"\">" + inner + "</x>");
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

} // namespace
} // namespace brontle
