// Which parts of a rendered page may run scripts: the policy, where it goes, and which script
// elements get the nonce.
#include "RenderTestSupport.h"

#include "render/BRContentSecurity.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <set>

namespace brontle::test {
namespace {

// Counts overlapping matches, because each search resumes one character after the last hit: "aaa"
// holds "aa" twice.
size_t CountOf(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Binds the mc prefix of every test template below to kTemplateNamespace.
const std::string kNs = std::string("xmlns:mc=\"") + std::string(kTemplateNamespace) + "\"";
// The leading space lets the attribute follow a tag name or an earlier attribute directly.
const std::string kNonceAttr = std::string(" nonce=\"") + kTestNonce + "\"";

TEST(ContentSecurityTest, NoncesAreFreshAndPolicyAllowsOnlyThem) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        const std::string nonce = NewScriptNonce();
        // Each of the 50 nonces must be 24 characters from the base64 alphabet, and the set must
        // end with 50 entries, so no two draws repeat.
        EXPECT_EQ(nonce.size(), 24u);
        EXPECT_EQ(nonce.find_first_not_of(
                      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        seen.insert(nonce);
    }
    EXPECT_EQ(seen.size(), 50u);

    const std::string policy = ContentSecurityPolicy("N0nce");
    EXPECT_NE(policy.find("script-src 'nonce-N0nce';"), std::string::npos) << policy;
    EXPECT_NE(policy.find("object-src 'none'"), std::string::npos);
    EXPECT_NE(policy.find("base-uri 'none'"), std::string::npos);
    // Nothing that would let inline code or eval in.
    const std::string scripts = policy.substr(0, policy.find(';'));
    EXPECT_EQ(scripts.find("unsafe"), std::string::npos);
    EXPECT_EQ(scripts.find('*'), std::string::npos);
    EXPECT_EQ(policy.find("unsafe-eval"), std::string::npos);
    // The meta element carries the policy text unchanged as its content attribute.
    EXPECT_EQ(ContentSecurityMetaElement("N0nce"),
              "<meta http-equiv=\"Content-Security-Policy\" content=\"" + policy + "\">");
}

TEST(ContentSecurityTest, PolicyIsTheFirstElementOfTheHead) {
    TempDir folder;
    const std::string page = RenderTemplate(
        folder.path(),
        "<!DOCTYPE html><html " + kNs +
            " lang=\"en\"><!-- c --><head mc:content=\"feed/none\"><title>t</title></head>"
            "<body mc:content=\"feed/item/d\"/></html>",
        "<feed><item><d markup=\"html\">&lt;b&gt;x&lt;/b&gt;</d></item></feed>");
    // The meta element is inserted directly after the head's opening tag. The DOCTYPE is followed
    // by CRLF, the comment before the head is kept, the mc attributes are dropped, and the head
    // keeps its title although its content path selects nothing.
    EXPECT_EQ(page, "<!DOCTYPE html>\r\n<html " + kNs + " lang=\"en\"><!-- c --><head>" +
                        ContentSecurityMetaElement(kTestNonce) +
                        "<title>t</title></head><body><b>x</b></body></html>");
}

// Each template places data before or around the head: an attribute of the root, one on the head,
// content of a body before the head, a repeated root, or no html root at all.
TEST(ContentSecurityTest, PolicyGoesFirstWhenDataCouldComeBeforeTheHead) {
    // Attribute values come from the data unescaped; they must not precede the policy.
    TempDir folder;
    const std::string data =
        R"(<feed><item><l>"&gt;&lt;script&gt;evil()&lt;/script&gt;</l></item></feed>)";
    const std::string templates[] = {
        "<html " + kNs + " lang=\"x\" mc:attributes=\"lang feed/item/l\"><head></head></html>",
        "<html " + kNs + "><head id=\"x\" mc:attributes=\"id feed/item/l\"></head></html>",
        "<html " + kNs + "><body mc:content=\"feed/item/l\"/><head></head></html>",
        "<html " + kNs + " mc:repeat=\"i feed/item\"><head></head></html>",
        "<div " + kNs + "><head></head></div>",
    };
    for (const std::string& text : templates) {
        const std::string page = RenderTemplate(folder.path(), text, data);
        // rfind with position 0 is a starts-with test: the policy must open the page even when the
        // data comes first, and it must appear exactly once.
        EXPECT_EQ(page.rfind(ContentSecurityMetaElement(kTestNonce), 0), 0u) << page;
        EXPECT_EQ(CountOf(page, "Content-Security-Policy"), 1u) << page;
    }
}

// Expected count: the policy plus the four scripts whose text comes from the template, five in
// all. Scripts whose content or src comes from the data get none.
TEST(ContentSecurityTest, OnlyTheTemplatesOwnScriptsGetTheNonce) {
    TempDir folder;
    const std::string data = R"(<feed><item><id>7</id>
<d markup="html">&lt;script&gt;evil()&lt;/script&gt;&lt;script nonce="guess"&gt;evil()&lt;/script&gt;</d>
<src>http://evil.example/x.js</src></item></feed>)";
    const std::string page = RenderTemplate(
        folder.path(),
        "<html " + kNs +
            "><head>"
            "<script src=\"own.js\"></script>"         // the style's file: runs
            "<script nonce=\"fixed\">start()</script>" // a nonce of its own is replaced
            "<script mc:condition=\"feed/item\">if (1) go()</script>" // kept, still static
            "<script mc:repeat=\"i feed/item\">n++</script>"          // repeated static text: runs
            "<script mc:content=\"feed/item/d\">x</script>" // content from the data: never
            "<script src=\"own.js\" mc:attributes=\"src feed/item/src\"></script>" // src from data
            "<script><span mc:replace=\"feed/item/d\"/></script>" // inserted below: never
            "</head><body mc:content=\"feed/item/d\"><p/></body></html>",
        data);
    EXPECT_NE(page.find("<script src=\"own.js\"" + kNonceAttr + "></script>"), std::string::npos)
        << page;
    EXPECT_NE(page.find("<script" + kNonceAttr + ">start()</script>"), std::string::npos);
    EXPECT_NE(page.find("<script" + kNonceAttr + ">if (1) go()</script>"), std::string::npos);
    EXPECT_NE(page.find("<script" + kNonceAttr + ">n++</script>"), std::string::npos);
    // The data's script ends up inside the template's script element, and neither gets a nonce.
    EXPECT_NE(page.find("<script><script>evil()</script>"), std::string::npos);
    EXPECT_NE(page.find("<script src=\"http://evil.example/x.js\"></script>"), std::string::npos);
    // The template's own nonce value is overwritten, not kept beside the new one.
    EXPECT_EQ(page.find("fixed"), std::string::npos);
    // The policy and the four static scripts, nothing else.
    EXPECT_EQ(CountOf(page, kTestNonce), 5u) << page;
}

TEST(ContentSecurityTest, EveryDisplayDrawsItsOwnNonce) {
    TempDir folder;
    WriteFile(folder / "item.html",
              "<html><head><script src=\"a.js\"></script></head><body/></html>");
    std::set<std::string> nonces;
    for (int i = 0; i < 3; ++i) {
        // An empty nonce in the options leaves the renderer to draw one. PageKindItem makes it use
        // the item.html written above.
        TMicrocontent renderer(TBRXmlDocument::FromText("<feed/>"), {false, folder.str(), ""});
        const auto file = folder / ("p" + std::to_string(i) + ".html");
        renderer.Render(file.string(), PageKindItem);
        const std::string page = ReadPageFile(file);
        // The nonce appears twice, once in the policy and once on a.js, and three renders must
        // yield three different nonces.
        EXPECT_EQ(CountOf(page, renderer.ScriptNonce()), 2u) << page;
        nonces.insert(renderer.ScriptNonce());
    }
    EXPECT_EQ(nonces.size(), 3u);
}

} // namespace
} // namespace brontle::test
