// The render's XPath cache against libxml2's own evaluation (TBRXmlDocument::SelectNodes): paths
// of plain child steps are followed without XPath, and must select exactly the same nodes.
#include "RenderTestSupport.h"
#include "render/BRMicrocontent.h"
#include "render/BRXPathCache.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace brontle::test {
namespace {

// The data mixes titles nested inside comments, a prefixed item in another namespace, an item
// under a default namespace, and names containing a dot and a hyphen. The paths below therefore
// test whether each step stops at direct children with matching names.
constexpr const char* kData =
    "<feed><item><title>a</title><comment><title>c1</title></comment><title>b</title></item>"
    "<x:item xmlns:x=\"urn:x\"><title>no</title></x:item>"
    "<item><comment><title>c2</title><title>c3</title></comment></item>"
    "<other xmlns=\"urn:o\"><item><title>in a namespace</title></item></other>"
    "<item.v2><title-x>d</title-x></item.v2></feed>";

// For each path the cache must return the same nodes, in the same order, as the document's own
// XPath evaluation. SelectSingleNode must give the first of them, or an empty node. The list also
// includes paths that are not plain child steps (descendant, predicate, wildcard, leading slash,
// function, space), and these must agree too.
TEST(XPathCacheTest, ChildStepsSelectWhatXPathSelects) {
    const TBRXmlDocument document = TBRXmlDocument::FromText(kData);
    TBRXPathCache cache;
    for (const char* path :
         {"feed", "feed/item", "feed/item/title", "feed/item/comment/title", "feed/other/item",
          "feed/item.v2/title-x", "feed/nothing", "item", "feed//title", "feed/item[2]/comment",
          "feed/*/title", "/feed/item", "count(feed)", "feed/ item"}) {
        SCOPED_TRACE(path);
        TBRXmlNodeList expected;
        try {
            expected = document.SelectNodes(path);
        } catch (const EXmlError&) {
            EXPECT_THROW(cache.SelectNodes(document, path), EXmlError);
            continue;
        }
        const TBRXmlNodeList selected = cache.SelectNodes(document, path);
        EXPECT_EQ(cache.SelectSingleNode(document, path),
                  expected.empty() ? TBRXmlNode() : expected.front());
        // ASSERT_EQ ends the whole test on a count mismatch, so the remaining paths are not
        // checked.
        ASSERT_EQ(selected.size(), expected.size());
        for (std::size_t i = 0; i < selected.size(); ++i)
            EXPECT_EQ(selected[i], expected[i]);
    }
}

TEST(XPathCacheTest, ChildStepsFromANodeTreatItAsTheRoot) {
    const TBRXmlDocument document = TBRXmlDocument::FromText(kData);
    TBRXPathCache cache;
    const TBRXmlNodeList items = document.SelectNodes("feed/item");
    ASSERT_EQ(items.size(), 2u);
    // Starting from a node, the first step must name that node itself: "item/..." matches
    // items[1], while "feed/item" yields an empty list. A path that is not plain child steps
    // yields no value at all.
    const auto titles = cache.SelectChildSteps(items[1], "item/comment/title");
    ASSERT_TRUE(titles.has_value());
    ASSERT_EQ(titles->size(), 2u);
    EXPECT_EQ((*titles)[0].Text(), "c2");
    EXPECT_EQ((*titles)[1].Text(), "c3");
    EXPECT_EQ(cache.SelectFirstChildStep(items[1], "item/comment/title"), (*titles)[0]);
    // Here the item has no direct title child, so a plain path that selects nothing gives an empty
    // node, not an absent result.
    EXPECT_EQ(cache.SelectFirstChildStep(items[1], "item/title"), TBRXmlNode());
    EXPECT_FALSE(cache.SelectFirstChildStep(items[1], "item/comment[1]").has_value());
    EXPECT_EQ(cache.SelectChildSteps(items[1], "item")->front(), items[1]);
    EXPECT_TRUE(cache.SelectChildSteps(items[1], "feed/item")->empty());
    EXPECT_FALSE(cache.SelectChildSteps(items[1], "item//title").has_value());
}

// Items that cannot be followed in place (here: in a namespace, with a prefix the copy drops)
// are repeated over as copies of their own.
TEST(XPathCacheTest, RepeatedNodesInANamespaceStillRender) {
    TempDir folder;
    const std::string page =
        RenderBody(folder.path(),
                   "<p mc:repeat=\"i feed/x:item\"><b mc:content=\"i::item/t\"/>"
                   "<s mc:content=\"structure i::item/t\"/><u mc:content=\"i::*/t\"/></p>",
                   "<feed xmlns:x=\"urn:x\"><x:item><t>one</t></x:item><x:item><t>two</t>"
                   "</x:item></feed>");
    // The three children are repeated once per x:item in document order, each resolving t from
    // that item.
    EXPECT_EQ(page, "<p><b>one</b><s>one</s><u>one</u><b>two</b><s>two</s><u>two</u></p>");
}

} // namespace
} // namespace brontle::test
