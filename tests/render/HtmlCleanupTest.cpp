// The unsafe-markup filter and the relative-link fixer.
#include "render/BRHtmlCleanup.h"
#include "render/BRRelativeHtmlFixer.h"

#include <gtest/gtest.h>

namespace brontle {
namespace {

struct TextCase {
    const char* name;
    const char* input;
    const char* expected;
};

class StripUnsafeHtmlTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(StripUnsafeHtmlTest, Strips) {
    EXPECT_EQ(StripUnsafeHtml(GetParam().input), GetParam().expected);
}

// Each case pins the exact output, blanks included. Removing an attribute takes its name, the
// blanks around the equals sign and the quoted value, but leaves the blank before it, so "<p
// style=\"color:red\">" becomes "<p >". The match starts where "on" or "style" appears inside a
// name: in "button=\"1\"" it starts at "on", leaving "butt", and "data-style = 'x'" leaves
// "data-". A paired element runs to the first end tag of its own name, so "<frame>" is not ended
// by "</iframe>". The long s (U+017F) matches as "s".
const TextCase kStripCases[] = {
    {"PairedElementGoesWhole", "one<script type=\"text/javascript\">alert(1)</SCRIPT>two",
     "onetwo"},
    {"PairedAcrossLines", "a<style>\np { color: red }\n</style>b", "ab"},
    {"ClosingTagIsTheFirstOfTheSameName", "a<iframe src=x>in</iframe>b<iframe>c</iframe>d", "abd"},
    {"FrameIsNotIframe", "a<frame src=x>b</iframe>c</frame>d", "ad"},
    {"EveryListedElement",
     "<object>o</object><meta x></meta><embed src=e></embed><frameset>f</frameset>"
     "<link rel=x></link>ok",
     "ok"},
    {"UnclosedScriptStays", "a<script>alert(1)", "a<script>alert(1)"},
    {"SelfClosingElements", "a<iframe src=\"x\"/>b<link rel=\"stylesheet\" href=\"s.css\" />c",
     "abc"},
    {"StyleAttributeKeepsTheBlankBefore", "<p style=\"color:red\">x</p>", "<p >x</p>"},
    {"EventAttributeSingleQuoted", "<img src=a onerror='alert(1)' alt=b>", "<img src=a  alt=b>"},
    {"EventAttributeBlanksAroundEquals", "<b onclick = \"x()\">y</b>", "<b >y</b>"},
    {"UnquotedEventAttributeStays", "<img src=a onerror=alert(1)>", "<img src=a onerror=alert(1)>"},
    {"OnlyTheFirstAttributeOfATagInOnePass",
     "<p style=\"a\" onclick=\"b\">x</p><i onmouseover=\"c\">y</i>",
     "<p  onclick=\"b\">x</p><i >y</i>"},
    {"RangeAToLowerZIncludesPunctuation", "<b on_x=\"1\">t</b>", "<b >t</b>"},
    {"CaseDoesNotMatter", "<B ONCLICK=\"x\">t</B><SCRIPT>x</script>", "<B >t</B>"},
    {"HarmlessMarkupStays", "<p class=\"a\"><a href=\"x\">link</a> &amp; <em>more</em></p>",
     "<p class=\"a\"><a href=\"x\">link</a> &amp; <em>more</em></p>"},
    {"NameEndingInStyle", "<p data-style = 'x'>y</p>", "<p data->y</p>"},
    {"OnAnywhereInAName", "<a href=\"x\" button=\"1\">t</a>", "<a href=\"x\" butt>t</a>"},
    {"VerticalTabsAroundEquals", "<b onclick\v=\v\"x\">y</b>", "<b >y</b>"},
    {"LongSFoldsOntoS", "<p \xC5\xBFtyle=\"x\">t</p>", "<p >t</p>"},
    {"NothingWithoutATag", "a style=\"x\" onclick='y' script", "a style=\"x\" onclick='y' script"},
    {"Utf8TextSurvives", "\xC3\xA9t\xC3\xA9<script>x</script> \xE2\x82\xAC",
     "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"},
};

// The case name becomes the test name, so each must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, StripUnsafeHtmlTest, ::testing::ValuesIn(kStripCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The base is the address relative references are resolved against. An empty base, or one without
// a protocol, leaves the markup untouched.
struct FixCase {
    const char* name;
    const char* base;
    const char* input;
    const char* expected;
};

class RelativeHtmlFixerTest : public ::testing::TestWithParam<FixCase> {};

// The base is given at construction, so each case builds its own fixer and then runs one Fix over
// the whole input.
TEST_P(RelativeHtmlFixerTest, Fixes) {
    TBRRelativeHtmlFixer fixer(GetParam().base);
    EXPECT_EQ(fixer.Fix(GetParam().input), GetParam().expected);
}

const char* kBase = "http://example.com/blog/";

// Only href and src in a, img and embed tags are rewritten, and only when the tag name ends at a
// blank. So "<abbr href>", "<image src>", "<link href>" and "<script src>" stay as they are.
// Quoting is kept as found, and absolute addresses pass unchanged. A base ending in a file name
// and query loses both before resolving, so "p.html" against ".../blog/index.php?x=1" gives
// ".../blog/p.html".
const FixCase kFixCases[] = {
    {"QuotedLink", kBase, "<a href=\"page.html\">x</a>",
     "<a href=\"http://example.com/blog/page.html\">x</a>"},
    {"SingleQuotesStay", kBase, "<a class='k' href='page.html'>x</a>",
     "<a class='k' href='http://example.com/blog/page.html'>x</a>"},
    {"UnquotedImageStaysUnquoted", kBase, "<img src=pics/a.png alt=\"a\">",
     "<img src=http://example.com/blog/pics/a.png alt=\"a\">"},
    {"QuotedImage", kBase, "<IMG SRC=\"/top.png\">", "<IMG SRC=\"http://example.com/top.png\">"},
    {"UnquotedLink", kBase, "<a href=../up.html>x</a>", "<a href=http://example.com/up.html>x</a>"},
    {"QuotedEmbed", kBase, "<embed type=\"a\" src=\"m.swf\">",
     "<embed type=\"a\" src=\"http://example.com/blog/m.swf\">"},
    {"UnquotedEmbed", kBase, "<embed src=m.swf>", "<embed src=http://example.com/blog/m.swf>"},
    {"AbsoluteStaysItself", kBase, "<a href=\"https://other.example/x?y=1#z\">x</a>",
     "<a href=\"https://other.example/x?y=1#z\">x</a>"},
    {"FragmentAndQuery", kBase, "<a href=\"p?q=1#frag\">x</a>",
     "<a href=\"http://example.com/blog/p?q=1#frag\">x</a>"},
    {"AttributesAroundStay", kBase, "<a title=\"t\"\nhref=\"p\" target=\"_blank\">x</a>",
     "<a title=\"t\"\nhref=\"http://example.com/blog/p\" target=\"_blank\">x</a>"},
    {"EveryTagOfAFragment", kBase, "<p><a href=\"a\">1</a> and <img src=\"b\"> <a href=c>3</a></p>",
     "<p><a href=\"http://example.com/blog/a\">1</a> and <img src=\"http://example.com/blog/b\"> "
     "<a href=http://example.com/blog/c>3</a></p>"},
    {"OtherTagsUntouched", kBase, "<link href=\"s.css\"><script src=\"a.js\"></script>",
     "<link href=\"s.css\"><script src=\"a.js\"></script>"},
    {"EmptyBaseChangesNothing", "", "<a href=\"page.html\">x</a><img src=http://e.example/a.png>",
     "<a href=\"page.html\">x</a><img src=http://e.example/a.png>"},
    {"BaseWithoutProtocolChangesNothing", "example.com/blog/", "<a href=\"page.html\">x</a>",
     "<a href=\"page.html\">x</a>"},
    {"BlanksAfterTheTagName", kBase, "<A\tHREF=p>x</A><img\nsrc='q'><EMBED\fsrc=r>",
     "<A\tHREF=http://example.com/blog/p>x</A><img\nsrc='http://example.com/blog/q'>"
     "<EMBED\fsrc=http://example.com/blog/r>"},
    {"TagNameMustEndAtABlank", kBase, "<abbr href=p>x</abbr><image src=\"q\"><a>y</a>",
     "<abbr href=p>x</abbr><image src=\"q\"><a>y</a>"},
    {"RepeatedReferences", kBase, "<a href=\"p\">1</a><a href='p'>2</a><A HREF=p>3</A>",
     "<a href=\"http://example.com/blog/p\">1</a><a href='http://example.com/blog/p'>2</a>"
     "<A HREF=http://example.com/blog/p>3</A>"},
    {"BaseFileNameIsReplaced", "http://example.com/blog/index.php?x=1", "<a href=\"p.html\">x</a>",
     "<a href=\"http://example.com/blog/p.html\">x</a>"},
};

INSTANTIATE_TEST_SUITE_P(Cases, RelativeHtmlFixerTest, ::testing::ValuesIn(kFixCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RelativeHtmlFixerTest, UnusableBaseIsNoBase) {
    // A host with only the root path already counts as a usable base.
    EXPECT_TRUE(TBRRelativeHtmlFixer("http://example.com/").HasBase());
    // "::::" yields no base, so Fix behaves as with an empty base and returns the input unchanged.
    TBRRelativeHtmlFixer fixer("::::");
    EXPECT_EQ(fixer.Fix("<a href=\"x\">y</a>"), "<a href=\"x\">y</a>");
}

} // namespace
} // namespace brontle
