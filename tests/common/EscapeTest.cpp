// The escaping contexts: what each one turns into references or escapes, and what it leaves.
#include "common/BREscape.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace brontle {
namespace {

// One row of the table: a label for failure messages, the escaping function under test, its input
// and the exact expected output. Holding the function as a std::function lets rows for different
// contexts share one vector.
struct Case {
    const char* context;
    std::function<std::string(std::string_view)> escape;
    std::string in;
    std::string out;
};

// Each lambda wraps one escaping function so that all five fit the single std::function signature
// used by Case.
const auto Text = [](std::string_view s) { return EscapeText(s); };
const auto Attr = [](std::string_view s) { return EscapeAttribute(s); };
const auto Xml = [](std::string_view s) { return EscapeXmlText(s); };
const auto Component = [](std::string_view s) { return EscapeUrlComponent(s); };
const auto Address = [](std::string_view s) { return EscapeUrlCharacters(s); };

// Each context must escape only what could end or break it, so every row checks both what is
// replaced and what passes through. The NUL row builds its input with an explicit length of 13,
// because the embedded NUL would end a plain C string.
TEST(EscapeTest, EachContextEscapesWhatCanEndItAndNothingElse) {
    const std::vector<Case> cases = {
        // Text between tags: markup characters only; quotes are harmless there.
        {"text", Text, "a & b < c > d", "a &amp; b &lt; c &gt; d"},
        {"text", Text, "\"quoted\" 'single'", "\"quoted\" 'single'"},
        {"text", Text, "&amp;", "&amp;amp;"},
        {"text", Text, "</style><script>", "&lt;/style&gt;&lt;script&gt;"},
        {"text", Text, "caf\xC3\xA9\n\t", "caf\xC3\xA9\n\t"},
        {"text", Text, "", ""},
        // Attribute values: neither quote can end one.
        {"attribute", Attr, "x\" onmouseover=\"y", "x&quot; onmouseover=&quot;y"},
        {"attribute", Attr, "x' onclick='y", "x&#39; onclick=&#39;y"},
        {"attribute", Attr, "https://a.example/home\"><style>@import'//e/s.css'</style>",
         "https://a.example/home&quot;&gt;&lt;style&gt;@import&#39;//e/s.css&#39;&lt;/style&gt;"},
        {"attribute", Attr, "?a=1&b=2", "?a=1&amp;b=2"},
        {"attribute", Attr, "plain-value_1.2", "plain-value_1.2"},
        // XML text for another program's parser: what XML 1.0 cannot carry does not get through.
        {"xml", Xml, "a & <b>", "a &amp; &lt;b&gt;"},
        {"xml", Xml, "line\r\nend\ttab", "line&#13;\nend\ttab"},
        {"xml", Xml,
         std::string("nul\0bell\x07"
                     "esc\x1b",
                     13),
         "nulbellesc"},
        {"xml", Xml, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"xml", Xml, "bad\xFF\xC3", "bad\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"xml", Xml, "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate
        {"xml", Xml, "\xEF\xBF\xBE", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // U+FFFE
        {"xml", Xml, "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                 // overlong "/"
        // A value placed into an address: only unreserved characters stay.
        {"component", Component, "a b&c=d/e?f#g", "a%20b%26c%3Dd%2Fe%3Ff%23g"},
        {"component", Component, "AZaz09-._~", "AZaz09-._~"},
        {"component", Component, "\"<>'%", "%22%3C%3E%27%25"},
        {"component", Component, "\xC3\xA9", "%C3%A9"},
        // A whole address: the parts stay, what may not stand in one is escaped.
        {"address", Address, "https://u:p@h.example:8080/a/b;c?d=e&f=g#h",
         "https://u:p@h.example:8080/a/b;c?d=e&f=g#h"},
        {"address", Address, "https://a.example/x\"><iframe/src=https://e/>",
         "https://a.example/x%22%3E%3Ciframe/src=https://e/%3E"},
        {"address", Address, "http://h/a b\x01\x7f", "http://h/a%20b%01%7F"},
        {"address", Address, "http://h/{a}|b\\c^d`e", "http://h/%7Ba%7D%7Cb%5Cc%5Ed%60e"},
        {"address", Address, "http://h/100%/a%2fb%zz%4", "http://h/100%25/a%2fb%25zz%254"},
        {"address", Address, "http://h/it's(1)!*+,;=:@$", "http://h/it's(1)!*+,;=:@$"},
        {"address", Address, "http://[::1]/\xC3\xA9t\xC3\xA9", "http://[::1]/\xC3\xA9t\xC3\xA9"},
    };
    // SCOPED_TRACE adds the context and input to any failure, so the failing row can be found
    // among the many.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.context) + ": " + c.in);
        EXPECT_EQ(c.escape(c.in), c.out);
    }
}

// A "%" followed by two hex digits is kept as it is, unlike the bare "%" in the table that became
// "%25". Running the escape on its own output therefore changes nothing.
TEST(EscapeTest, AnAddressAlreadyWellFormedComesBackUnchanged) {
    for (const char* address : {"https://a.example/x%22%3E%3Ciframe/src=https://e/%3E",
                                "http://h/100%25/a%2fb", "mailto:a@b.example?subject=Hi%20there"})
        EXPECT_EQ(EscapeUrlCharacters(address), address);
}

// Escaped replaces only the characters whose ec flags are set. In the first call the quotes, the
// "&" and the whitespace all pass through.
TEST(EscapeTest, WritersPickTheirOwnSet) {
    EXPECT_EQ(Escaped("<a href=\"x\">&\t\n\r'", ecLessThan | ecGreaterThan),
              "&lt;a href=\"x\"&gt;&\t\n\r'");
    // With the whitespace flags set, tab, line feed and carriage return each become a numeric
    // reference.
    EXPECT_EQ(Escaped("\t\n\r", ecTab | ecLineFeed | ecCarriageReturn), "&#9;&#10;&#13;");
    // The Append functions add to the end of the string they are given, so "pre:" must survive.
    // The attribute form escapes both quotes, while the text form leaves the apostrophe.
    std::string out = "pre:";
    AppendEscapedAttribute(out, "'\"");
    AppendEscapedText(out, "<'>");
    EXPECT_EQ(out, "pre:&#39;&quot;&lt;'&gt;");
}

} // namespace
} // namespace brontle
