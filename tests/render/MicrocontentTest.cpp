// The template language: directives, expressions, paths and the page file.
#include "RenderTestSupport.h"

#include "render/BRContentSecurity.h"
#include "retrieval/BRXmlDocument.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace brontle::test {
namespace {

// Item 1 carries one field for each case: title and description are marked markup="html", so their
// text goes in as markup; empty has no content; holder holds only an empty child; the two c
// elements feed the nested repeat; plain holds <, >, &, " and ' as text; box mixes a plain child
// with a markup child. Item 2 has only an id, so a path like feed/item/title finds its value in
// item 1, while repeats over feed/item run twice.
const std::string kData = R"(<feed>
<item><id>1</id><title markup="html">First &amp; best</title><description markup="html">&lt;p&gt;Hi&lt;/p&gt;</description><empty/><holder><inner/></holder><c>a</c><c>b</c><plain>a &lt;b&gt; &amp; "c" 'd'</plain><box><t>x&lt;/p&gt;</t><m markup="html">&lt;i&gt;m&lt;/i&gt;</m></box></item>
<item><id>2</id></item>
</feed>)";

// One row of the table: name becomes the test's name, body is the template body rendered against
// kData, and expected is the exact string RenderBody must return.
struct DirectiveCase {
    const char* name;
    const char* body;
    const char* expected;
};

// The fixture gives each case its own TempDir, so the files one case renders never sit next to
// another case's.
class DirectiveTest : public ::testing::TestWithParam<DirectiveCase> {
protected:
    TempDir folder;
};

// The whole rendered body is compared, so an extra blank or a changed escape fails the case just
// as wrong content does.
TEST_P(DirectiveTest, RendersAsDocumented) {
    EXPECT_EQ(RenderBody(folder.path(), GetParam().body, kData), GetParam().expected);
}

// Some cases trace less plainly. In RepeatSameNameNestedRestoresOuter the inner repeat rebinds i,
// and after it the outer binding is back, so b shows 1 and then 2. In AxisSplitsAsVariable the
// "::" of the axis splits the path as if following-sibling were a variable; that variable is
// unknown, so "old" stays. In AttributesDoubleSemicolon ";;" yields one literal semicolon. In
// AttributesPartWithoutBlank a part without a blank takes its first character as the attribute
// name, so "hz" sets h to "z".
const DirectiveCase kDirectiveCases[] = {
    // condition: evaluated as markup, so an element holding only an empty child counts.
    {"ConditionTrue", R"(<p mc:condition="feed/item/title">x</p>)", "<p>x</p>"},
    {"ConditionNoNode", R"(<p mc:condition="feed/nothing">x<b>y</b></p>)", ""},
    {"ConditionNot", R"(<p mc:condition="not:feed/nothing">x</p>)", "<p>x</p>"},
    {"ConditionNotNot", R"(<p mc:condition="not:not:feed/nothing">x</p>)", ""},
    {"ConditionEmptyElement", R"(<p mc:condition="feed/item/empty">x</p>)", ""},
    {"ConditionEmptyChildIsMarkup", R"(<p mc:condition="feed/item/holder">x</p>)", "<p>x</p>"},
    // content and replace: the text of a markup field is inserted as it is.
    {"ContentText", R"(<p mc:content="feed/item/title">old</p>)", "<p>First & best</p>"},
    {"ContentMarkupFromText", R"(<p mc:content="feed/item/description">old</p>)",
     "<p><p>Hi</p></p>"},
    {"ContentEmptyKeepsChildren", R"(<p mc:content="feed/nothing">old <b>kept</b></p>)",
     "<p>old <b>kept</b></p>"},
    {"ContentStructure", R"(<p mc:content="structure feed/item/holder">old</p>)",
     "<p><inner></inner></p>"},
    {"ContentTextOfElement", R"(<p mc:content="feed/item/holder">old</p>)", "<p>old</p>"},
    {"Replace", R"(<p class="k" mc:replace="feed/item/title">old</p>)", "First & best"},
    {"ReplaceEmptyDropsElement", R"(<p mc:replace="feed/nothing">old</p>)", ""},
    {"ReplaceDiscardsRepeat",
     R"(<ul mc:repeat="i feed/item" mc:replace="feed/item/id"><li>x</li></ul>)", "1"},
    // repeat: the children repeat inside one element.
    {"Repeat", R"(<ul mc:repeat="i feed/item"><li mc:content="i::item/id">?</li></ul>)",
     "<ul><li>1</li><li>2</li></ul>"},
    {"RepeatNoMatch", R"(<ul mc:repeat="i feed/none"><li>x</li></ul>)", ""},
    {"RepeatEmptyValueDoesNothing", R"(<ul mc:repeat=""><li>x</li></ul>)", "<ul><li>x</li></ul>"},
    {"RepeatEmptyOutputRendersChildrenUnbound",
     R"(<ul mc:repeat="i feed/item"><li mc:condition="not:i::item/id">unbound</li></ul>)",
     "<ul><li>unbound</li></ul>"},
    {"RepeatNested",
     R"(<div mc:repeat="i feed/item"><ul mc:repeat="c i::item/c"><li mc:content="c::c">?</li></ul></div>)",
     "<div><ul><li>a</li><li>b</li></ul></div>"},
    {"RepeatSameNameNestedRestoresOuter",
     R"(<div mc:repeat="i feed/item"><ul mc:repeat="i feed/item"></ul><b mc:content="i::item/id">?</b></div>)",
     "<div><ul></ul><b>1</b><ul></ul><b>2</b></div>"},
    {"RepeatContentAfterRepeatOutput",
     R"(<ul mc:repeat="i feed/item" mc:content="feed/item/id"><li>x</li></ul>)",
     "<ul><li>x</li><li>x</li>1</ul>"},
    // expressions
    {"Placeholders", R"(<p mc:content="Item ${feed/item/id} is ${feed/item/title}!">old</p>)",
     "<p>Item 1 is First & best!</p>"},
    {"EqualPlaceholders", R"(<p mc:content="${feed/item/id}-${feed/item/id}">old</p>)",
     "<p>1-1</p>"},
    {"PlaceholderWithoutValue", R"(<p mc:content="[${feed/none}]">old</p>)", "<p>[]</p>"},
    {"PathOneAndZeroAreEmpty", R"(<p mc:content="1">a</p><p mc:content="0">b</p>)",
     "<p>a</p><p>b</p>"},
    {"AxisSplitsAsVariable", R"(<p mc:content="feed/item/following-sibling::item/id">old</p>)",
     "<p>old</p>"},
    {"UnknownVariable", R"(<p mc:content="nobody::feed/item/id">old</p>)", "<p>old</p>"},
    {"BadXPathIsEmpty", R"(<p mc:content="feed/item[">old</p>)", "<p>old</p>"},
    {"DefaultVariableByName", R"(<p mc:content="defaultMicrocontent::feed/item/id">old</p>)",
     "<p>1</p>"},
    // attributes: only existing attributes change.
    {"Attributes",
     R"(<a href="x" title="t" mc:attributes="href feed/item/id; title feed/item/title">y</a>)",
     R"(<a href="1" title="First &amp; best">y</a>)"},
    {"AttributesNeverCreate", R"(<a href="x" mc:attributes="title feed/item/title">y</a>)",
     R"(<a href="x">y</a>)"},
    {"AttributesEmptyValueIsExpressionText", R"(<a href="x" mc:attributes="href feed/none">y</a>)",
     R"(<a href="feed/none">y</a>)"},
    {"AttributesDoubleSemicolon", R"(<a href="x" mc:attributes="href a;;b">y</a>)",
     R"(<a href="a;b">y</a>)"},
    {"AttributesPartWithoutBlank", R"(<a h="x" mc:attributes="hz">y</a>)", R"(<a h="z">y</a>)"},
    {"AttributesPlaceholders",
     R"(<a href="x" mc:attributes="href item-${feed/item/id}.html">y</a>)",
     R"(<a href="item-1.html">y</a>)"},
    // omit-tag
    {"OmitTagOne", R"(<b mc:omit-tag="1">x<i>y</i></b>)", "x<i>y</i>"},
    {"OmitTagEmpty", R"(<b mc:omit-tag="">x</b>)", "<b>x</b>"},
    {"OmitTagZero", R"(<b mc:omit-tag="0">x</b>)", "<b>x</b>"},
    {"OmitTagStringZero", R"(<b mc:omit-tag="string:0">x</b>)", "<b>x</b>"},
    {"OmitTagStringText", R"(<b mc:omit-tag="string:yes">x</b>)", "x"},
    {"OmitTagPath", R"(<b mc:omit-tag="feed/item/title">x</b>)", "x"},
    {"OmitTagKeepsContentValue", R"(<b mc:omit-tag="1" mc:content="feed/item/id">x</b>)", "1"},
    {"OmitTagInRepeatSeesRepeatedNode",
     R"(<ul mc:repeat="i feed/item"><b mc:omit-tag="item/title">[<span mc:replace="i::item/id"/>]</b></ul>)",
     "<ul>[1]<b>[2]</b></ul>"},
    // What the engine writes is escaped for where it goes; only markup fields are markup.
    {"ContentPlainTextIsEscaped", R"(<p mc:content="feed/item/plain">old</p>)",
     R"(<p>a &lt;b&gt; &amp; "c" 'd'</p>)"},
    {"ReplacePlainTextIsEscaped", R"(<p mc:replace="feed/item/plain">old</p>)",
     R"(a &lt;b&gt; &amp; "c" 'd')"},
    {"PlaceholdersEscapeEachValue",
     R"(<p mc:content="[${feed/item/plain}|${feed/item/title}]">o</p>)",
     R"(<p>[a &lt;b&gt; &amp; "c" 'd'|First & best]</p>)"},
    {"StructureEscapesTextOutsideMarkupFields", R"(<p mc:content="structure feed/item/box">o</p>)",
     R"(<p><t>x&lt;/p&gt;</t><m  markup="html"><i>m</i></m></p>)"},
    {"AttributesAreEscaped",
     R"(<a href="x" title="t" mc:attributes="href feed/item/plain; title feed/item/description">y</a>)",
     R"(<a href="a &lt;b&gt; &amp; &quot;c&quot; &#39;d&#39;" title="Hi">y</a>)"},
    {"TemplateAttributesAreEscaped", R"(<a title="&quot;q&quot; &amp; &lt;'&gt;">y</a>)",
     R"(<a title="&quot;q&quot; &amp; &lt;&#39;&gt;">y</a>)"},
    // the writer
    {"OtherTemplateAttributesAreOrdinary", R"(<p mc:other="v">x</p>)", R"(<p mc:other="v">x</p>)"},
    {"NeverSelfClosing", "<br/><img src=\"a\"/>", R"(<br></br><img src="a"></img>)"},
    {"TextEscapedCommentsKept", "<p>a &amp; b &lt; c</p><!-- note -->",
     "<p>a &amp; b &lt; c</p><!-- note -->"},
    {"AnyPrefixOfTheNamespace",
     R"(<p xmlns:t="http://brontle-reader.org/ns/microcontent" t:content="feed/item/id">old</p>)",
     R"(<p xmlns:t="http://brontle-reader.org/ns/microcontent">1</p>)"},
    {"OtherNamespaceIsNotADirective", R"(<p xmlns:o="urn:other" o:content="feed/item/id">old</p>)",
     R"(<p xmlns:o="urn:other" o:content="feed/item/id">old</p>)"},
};

// The generator makes each case's name the test's name, so names in the table must be unique and
// use only letters, digits and underscores, as GoogleTest requires of parameter names.
INSTANTIATE_TEST_SUITE_P(Directives, DirectiveTest, ::testing::ValuesIn(kDirectiveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The same markup field goes in through both content and replace. The fourth argument of
// RenderBody turns the unsafe-markup filter on or off. With it on, the whole script element,
// content included, is gone and only "ab" is left. With it off, the text goes in unchanged, down
// to the upper-case end tag.
TEST(MicrocontentTest, UnsafeHtmlIsStrippedFromInsertedValuesOnlyWhenAsked) {
    TempDir folder;
    const std::string data =
        R"(<feed><item><d markup="html">a&lt;script src="x.js"&gt;evil()&lt;/SCRIPT&gt;b</d></item></feed>)";
    const std::string body = R"(<p mc:content="feed/item/d">t</p><i mc:replace="feed/item/d"/>)";
    EXPECT_EQ(RenderBody(folder.path(), body, data, true), "<p>ab</p>ab");
    EXPECT_EQ(RenderBody(folder.path(), body, data, false),
              R"(<p>a<script src="x.js">evil()</SCRIPT>b</p>a<script src="x.js">evil()</SCRIPT>b)");
}

// The template starts with an XML declaration, a doctype and a comment, all outside the root. Of
// these the page keeps only the doctype, followed by CRLF and the content-security meta element;
// the declaration and the comment are dropped. The é goes in and comes out as the same UTF-8
// bytes, so the check holds only if the page file's encoding is read back to those bytes.
TEST(MicrocontentTest, PageFileHasDoctypeButNoXmlDeclarationAndIsUtf16) {
    TempDir folder;
    const std::string page = RenderTemplate(folder.path(),
                                            "<?xml version=\"1.0\"?>\n<!DOCTYPE html>\n<!-- "
                                            "outside -->\n<html><body>\xC3\xA9</body></html>",
                                            "<feed/>");
    EXPECT_EQ(page, "<!DOCTYPE html>\r\n" + ContentSecurityMetaElement(kTestNonce) +
                        "<html><body>\xC3\xA9</body></html>");
}

// Each kind picks its template file from the folder by name. The number 7 gets the multifeed
// template as well.
TEST(MicrocontentTest, ChoosesTheTemplateByKind) {
    TempDir folder;
    WriteFile(folder / "feed.html", "<p>feed</p>");
    WriteFile(folder / "item.html", "<p>item</p>");
    WriteFile(folder / "multifeed.html", "<p>multi</p>");
    const std::pair<int, std::string> cases[] = {
        {PageKindFeed, "feed"}, {PageKindItem, "item"}, {PageKindMultiFeed, "multi"}, {7, "multi"}};
    for (const auto& [kind, expected] : cases) {
        const auto page = folder / ("page" + std::to_string(kind) + ".html");
        // A new renderer is built for each kind, because a renderer renders only once. The "n" in
        // its options is the nonce that the expected meta element carries.
        TMicrocontent renderer(TBRXmlDocument::FromText("<feed/>"), {false, folder.str(), "n"});
        renderer.Render(page.string(), kind);
        EXPECT_EQ(ReadPageFile(page), ContentSecurityMetaElement("n") + "<p>" + expected + "</p>")
            << kind;
    }
}

// The second Render on the same renderer writes no file. The options give an empty nonce, yet
// ScriptNonce still returns 24 characters.
TEST(MicrocontentTest, OnlyTheFirstRenderDoesAnything) {
    TempDir folder;
    WriteFile(folder / "item.html", "<p>x</p>");
    TMicrocontent renderer(TBRXmlDocument::FromText("<feed/>"), {false, folder.str(), ""});
    renderer.Render((folder / "first.html").string(), PageKindItem);
    renderer.Render((folder / "second.html").string(), PageKindItem);
    EXPECT_TRUE(std::filesystem::exists(folder / "first.html"));
    EXPECT_FALSE(std::filesystem::exists(folder / "second.html"));
    EXPECT_EQ(renderer.ScriptNonce().size(), 24u);
}

// <feed/> has no item, so the condition on the root element is false. The whole page is then
// dropped, and RenderTemplate returns an empty string.
TEST(MicrocontentTest, FalseConditionOnTheRootWritesNoFile) {
    TempDir folder;
    EXPECT_EQ(RenderTemplate(folder.path(),
                             "<!DOCTYPE html><html xmlns:mc=\"" + std::string(kTemplateNamespace) +
                                 "\" mc:condition=\"feed/item\"><body/></html>",
                             "<feed/>"),
              "");
}

// Both failures still produce a page that starts with the meta element. For the missing template,
// the page must also hold something past that element.
TEST(MicrocontentTest, TemplateFailuresBecomeThePage) {
    TempDir folder;
    // No template at all.
    TMicrocontent missing(TBRXmlDocument::FromText("<feed/>"), {false, folder.str(), "n"});
    missing.Render((folder / "missing.html").string(), PageKindFeed);
    ASSERT_TRUE(std::filesystem::exists(folder / "missing.html"));
    const std::string missingPage = ReadPageFile(folder / "missing.html");
    // rfind with a start of 0 matches only at position 0, so this is a starts-with check.
    EXPECT_EQ(missingPage.rfind(ContentSecurityMetaElement("n"), 0), 0u);
    EXPECT_GT(missingPage.size(), ContentSecurityMetaElement("n").size());

    // A template that is not well-formed: the parser's reason, as text that cannot become markup.
    const std::string broken = RenderTemplate(folder.path(), "<p><b>x</p><script>", "<feed/>");
    ASSERT_FALSE(broken.empty());
    EXPECT_EQ(broken.rfind(ContentSecurityMetaElement(kTestNonce), 0), 0u);
    // Neither the template's <p> nor its <script> may appear as a tag, so any markup the parser
    // quotes in its message must come out escaped.
    EXPECT_EQ(broken.find("<p>", 1), std::string::npos) << broken;
    EXPECT_EQ(broken.find("<script"), std::string::npos) << broken;
}

TEST(MicrocontentTest, EveryRepetitionStartsFromTheTemplate) {
    // Rendering consumes directives: a repeat renders copies, so every repetition starts from
    // the template's own attributes.
    TempDir folder;
    // Item 1's copy gets href="1". If the repeat rendered the template itself, item 2's copy would
    // find the directive already used up and keep that "1", so "2" shows that each copy starts
    // fresh.
    EXPECT_EQ(
        RenderBody(
            folder.path(),
            R"(<ul mc:repeat="i feed/item"><a href="#" mc:attributes="href i::item/id">x</a></ul>)",
            kData),
        R"(<ul><a href="1">x</a><a href="2">x</a></ul>)");
}

} // namespace
} // namespace brontle::test
