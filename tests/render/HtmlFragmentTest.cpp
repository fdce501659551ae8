// Item markup made well-formed on its own: markup that would swallow, hide or print the rest of a
// page comes out closed and escaped, ordinary markup comes out as it went in, and the unsafe-markup
// filter run afterwards cannot break what came out.
#include "MarkupBalance.h"

#include "render/BRHtmlCleanup.h"
#include "render/BRHtmlFragment.h"

#include <gtest/gtest.h>

#include <string>

namespace brontle::test {
namespace {

// Overlapping hits count, because each search restarts one character past the last hit:
// Count("aaa", "aa") is 2.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// The check runs twice, on the fragment and on its filtered form. The unsafe-markup filter runs
// after the fragment step, so its output must be just as self-contained. An empty MarkupProblem
// result means no problem was found.
void ExpectSelfContained(const std::string& markup) {
    EXPECT_EQ(MarkupProblem(markup), "") << markup;
    const std::string filtered = StripUnsafeHtml(markup);
    EXPECT_EQ(MarkupProblem(filtered), "") << "filtered: " << filtered;
}

TEST(HtmlFragmentTest, TrapsComeOutClosedAndEscaped) {
    struct Case {
        const char* what;
        std::string html;
        std::string expected;
    };
    // The NUL case builds its string with an explicit length of 12, because a plain literal would
    // end at the first NUL. Several traps are removed together with all the text after them
    // ("style left open", "comment left open"), while others keep their content as escaped text
    // inside pre or textarea.
    const Case cases[] = {
        {"comment ends around a script", "--><script>x</script><!--tail",
         "--&gt;<script>x</script>"},
        {"plaintext", "<plaintext><b>rest</b>", "<pre>&lt;b&gt;rest&lt;/b&gt;</pre>"},
        {"xmp", "<xmp><i>x</i></xmp>after", "<pre>&lt;i&gt;x&lt;/i&gt;</pre>after"},
        {"style left open", "<style>p{display:none}</p>after", ""},
        {"style in MathML", "<math><style><img src=x></style></math>after", "<math></math>after"},
        {"style in SVG", "<svg><style>x</style><circle r=\"1\"/></svg>",
         "<svg><circle r=\"1\"></circle></svg>"},
        {"comment left open", "before<!-- unclosed <p>a</p>", "before"},
        {"end tags of the page", "a</div></body><p>b</p></html>", "a<p>b</p>"},
        {"textarea", "<textarea><b>x</b></textarea>t",
         "<textarea>&lt;b&gt;x&lt;/b&gt;</textarea>t"},
        {"title", "<title>t</title>body", "body"},
        {"CDATA section", "<![CDATA[<x>]]>y", "]]&gt;y"},
        {"NUL bytes", std::string("a\0b<p>c\0</p>", 12), "ab<p>c</p>"},
        {"invalid UTF-8", "caf\xe9 <b>x</b>", "caf\xc3\xa9 <b>x</b>"},
        {"a charset named by the text",
         "<meta charset=\"UTF-16\"><meta http-equiv=\"Content-Type\" content=\"text/html; "
         "charset=ISO-8859-1\">caf\xc3\xa9 <b>\xe2\x82\xac</b>",
         "caf\xc3\xa9 <b>\xe2\x82\xac</b>"},
        {"a charset named by ASCII text", "<meta charset=\"UTF-16\">plain &#233; <b>x</b>",
         "plain \xc3\xa9 <b>x</b>"},
        {"noscript hiding a tag in a value",
         "<noscript><p title=\"</noscript><img src=x>\"></noscript>after",
         "<img src=\"x\">&quot;&gt;after"},
        {"iframe content", "<iframe src=\"http://e.example/\"><p>in</p></iframe>t",
         "<iframe src=\"http://e.example/\"></iframe>t"},
        {"select closed early by an input", "<select><div><input></div><option>o<b>p</b></select>",
         "<select><option>op</option></select>"},
        {"list items outside a list", "<li>a<li>b", "<ul><li>a</li><li>b</li></ul>"},
        {"definitions outside a list", "<dd>a</dd><dt>b", "<dl><dd>a</dd><dt>b</dt></dl>"},
        {"page element names in SVG", "<svg><article><p>x</p></article></svg>",
         "<svg><article>x</article></svg>"},
        {"link in a link", "<a href=\"x\">a<div><a href=\"y\">b</a></div></a>",
         "<a href=\"x\">a<div>b</div></a>"},
        {"quotes and equals signs in values",
         "<p title=\"x style=\" alt=\"a = 'b' c=d\" onclick='y'>it's</p>",
         "<p title=\"x style&#61;\" alt=\"a &#61; 'b' c=d\" onclick=\"y\">it's</p>"},
        {"tag cut off by the end", "a<img src=\"x\" onerror=\"y", "a"},
        {"prefixed names", "<o:p>word</o:p><tab::able>x</tab::able>",
         "<o-p>word</o-p><tab--able>x</tab--able>"},
        {"plain text", "Fish \"n\" chips", "Fish &quot;n&quot; chips"},
        {"characters that look like markup", "AT&T <3 &amp; &lt;b&gt;",
         "AT&amp;T &lt;3 &amp; &lt;b&gt;"},
    };
    // The trace names the case, so a failure inside ExpectSelfContained can be traced back to its
    // input.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = WellFormedHtmlFragment(c.html);
        EXPECT_EQ(out, c.expected);
        ExpectSelfContained(out);
    }
}

// Each input is already in the form the fragment step writes, so the output must match the input
// byte for byte. Any change counts as a failure.
TEST(HtmlFragmentTest, OrdinaryMarkupComesOutAsItWentIn) {
    const char* const cases[] = {
        "<p>Some <em>text</em>, <strong>bold</strong> and <a "
        "href=\"http://example.com/x?a=1&amp;b=2\""
        " title=\"A link\">a link</a>.</p>",
        "<ul><li>one</li><li>two</li></ul><ol><li>three</li></ol>",
        "<table><tr><th>h</th></tr><tr><td>d</td></tr></table>",
        "<pre><code>a &lt; b &amp;&amp; c\n  indented</code></pre>",
        "<blockquote><p>quoted</p></blockquote>",
        "<p><img src=\"pic.png\" alt=\"A picture\" width=\"320\"><br>next line</p>",
        "<h2>Heading</h2><p>x</p><hr>",
        "<dl><dt>term</dt><dd>definition</dd></dl>",
        "<figure><img src=\"a.png\"><figcaption>caption</figcaption></figure>",
        "<svg viewbox=\"0 0 2 2\"><circle r=\"1\"></circle></svg>",
    };
    for (const char* html : cases) {
        const std::string out = WellFormedHtmlFragment(html);
        EXPECT_EQ(out, html);
        ExpectSelfContained(out);
    }
}

// The filter removes from a start tag to the first end tag of the same name prefix, and an
// attribute from its name to the next quote of the same kind; on raw markup either can leave an
// end tag of the page's element behind or open a value that runs into the next item.
TEST(HtmlFragmentTest, UnsafeMarkupFilterCannotBreakTheResult) {
    struct Case {
        const char* html;
        const char* kept; // text the filter must leave
    };
    const Case cases[] = {
        {"<scriptx><div><script>a</script>kept</div></scriptx>", "kept"},
        {"<object><div><object>kept</object></div></object>", "kept"},
        {"<p title=\"style='\">it's kept</p><div>too</div>", "too"},
        {"<p title=\"on=\">kept</p><a href=\"u\">too</a>", "too"},
        {"<linkage><div>kept</div></linkage>", "kept"},
        {"<div style=\"color:red\" onclick=\"x\" onmouseover='y'>kept</div>", "kept"},
        {"<iframe src=a><iframe src=b></iframe></iframe>kept", "kept"},
    };
    // The filter is applied to the fragment's output, not to c.html. The search for kept shows the
    // filter removed only the unsafe parts, not the text around them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        const std::string out = WellFormedHtmlFragment(c.html);
        ExpectSelfContained(out);
        EXPECT_NE(StripUnsafeHtml(out).find(c.kept), std::string::npos) << StripUnsafeHtml(out);
    }
}

TEST(HtmlFragmentTest, AttributesDepthAndLengthAreBounded) {
    // The parser compares each attribute with all before it: thousands in one tag would stall.
    std::string manyAttributes = "<p";
    for (int i = 0; i < 20000; ++i)
        manyAttributes += " a" + std::to_string(i) + "=\"" + std::to_string(i) + "\"";
    manyAttributes += ">text</p>";
    std::string out = WellFormedHtmlFragment(manyAttributes);
    // Each kept attribute contributes exactly one "=\"" (the values are plain digits), so the
    // count equals the attribute limit. The check on "text</p>" shows the element and its content
    // survive the cut.
    EXPECT_EQ(Count(out, "=\""), kMaxHtmlFragmentAttributes);
    EXPECT_NE(out.find("text</p>"), std::string::npos);
    ExpectSelfContained(out);

    // A thousand div start tags with no end tags test the depth limit.
    std::string deep;
    for (int i = 0; i < 1000; ++i)
        deep += "<div>";
    out = WellFormedHtmlFragment(deep + "x");
    // Only kMaxHtmlFragmentDepth div start tags remain. ExpectSelfContained then confirms that
    // those kept are all closed.
    EXPECT_EQ(Count(out, "<div>"), kMaxHtmlFragmentDepth);
    ExpectSelfContained(out);

    // Text past kMaxHtmlFragmentBytes is dropped, markup included. The output is exactly the first
    // kMaxHtmlFragmentBytes x's, with no trace of "<b>y</b>".
    out = WellFormedHtmlFragment(std::string(kMaxHtmlFragmentBytes + 10, 'x') + "<b>y</b>");
    EXPECT_EQ(out, std::string(kMaxHtmlFragmentBytes, 'x'));
}

} // namespace
} // namespace brontle::test
