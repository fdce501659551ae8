// Pages marked with the colour scheme the program shows: the root element says which, and the
// scheme layer is linked right after the policy, whatever the template looks like.
#include "RenderTestSupport.h"

#include "render/BRColorScheme.h"
#include "render/BRContentSecurity.h"
#include "retrieval/BRXmlDocument.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace brontle::test {
namespace {

// The single item title "T" is what mc:content puts into the paragraph, which is why every
// expected page shows <p>T</p>.
const std::string kData = "<feed><item><title>T</title></item></feed>";
// The root start tag is left open so each template can add its own attributes. The expected pages
// show the program's data-color-scheme placed straight after this namespace declaration, ahead of
// the template's attributes such as lang.
const std::string kOpen = "<html xmlns:mc=\"" + std::string(kTemplateNamespace) + "\"";
// This link is expected only for Dark and Light, and always directly after the policy meta
// element.
const std::string kLayer = "<link rel=\"stylesheet\" href=\"scheme.css\">";

// The template is written as item.html and rendered as an item page. Any earlier page.html is
// removed first, so the read returns only what this render produced.
std::string Render(const TempDir& folder, const std::string& templateText, TBRColorScheme scheme) {
    WriteFile(folder.path() / "item.html", templateText);
    const auto page = folder.path() / "page.html";
    std::filesystem::remove(page);
    // False turns off the unsafe-markup filter; the scheme comes only from the field set below.
    TMicrocontentOptions options{false, folder.str(), kTestNonce};
    options.colorScheme = scheme;
    TMicrocontent renderer(TBRXmlDocument::FromText(kData), options);
    renderer.Render(page.string(), PageKindItem);
    return ReadPageFile(page);
}

TEST(PageColorSchemeTest, TheRootSaysTheSchemeAndTheLayerFollowsThePolicy) {
    const std::string policy = ContentSecurityMetaElement(kTestNonce);
    const std::string withHead = kOpen + " lang=\"en\"><head><title>t</title></head>"
                                         "<body><p mc:content=\"feed/item/title\">x</p></body>"
                                         "</html>";
    // The template's own mark gives way to the program's.
    const std::string ownMark = kOpen + " data-color-scheme=\"light\"><head></head><body/></html>";
    // Without a head the policy goes in front of the page, and the layer with it.
    const std::string noHead = kOpen + "><body><p mc:content=\"feed/item/title\">x</p></body>"
                                       "</html>";
    // The page member is a reference; the three template strings it points to live in the same
    // scope as the case array, so they outlive it.
    struct Case {
        const char* name;
        const std::string& page;
        TBRColorScheme scheme;
        std::string expected;
    };
    // Dark and Light each add the mark and the layer. Unmarked adds neither and leaves a
    // template's own mark as it was. A program scheme replaces the template's mark instead of
    // adding a second one.
    const Case cases[] = {
        {"dark", withHead, TBRColorScheme::Dark,
         kOpen + " data-color-scheme=\"dark\" lang=\"en\"><head>" + policy + kLayer +
             "<title>t</title></head><body><p>T</p></body></html>"},
        {"light", withHead, TBRColorScheme::Light,
         kOpen + " data-color-scheme=\"light\" lang=\"en\"><head>" + policy + kLayer +
             "<title>t</title></head><body><p>T</p></body></html>"},
        {"unmarked", withHead, TBRColorScheme::Unmarked,
         kOpen + " lang=\"en\"><head>" + policy +
             "<title>t</title></head><body><p>T</p></body></html>"},
        {"own mark", ownMark, TBRColorScheme::Dark,
         kOpen + " data-color-scheme=\"dark\"><head>" + policy + kLayer +
             "</head><body></body></html>"},
        {"own mark unmarked", ownMark, TBRColorScheme::Unmarked,
         kOpen + " data-color-scheme=\"light\"><head>" + policy + "</head><body></body></html>"},
        {"no head", noHead, TBRColorScheme::Dark,
         policy + kLayer + kOpen + " data-color-scheme=\"dark\"><body><p>T</p></body></html>"},
    };
    for (const Case& c : cases) {
        // Each case gets a new folder, so no template or page carries over from the case before.
        TempDir folder;
        EXPECT_EQ(Render(folder, c.page, c.scheme), c.expected) << c.name;
    }
}

TEST(PageColorSchemeTest, PagesTakeTheProgramsSchemeUnlessToldOtherwise) {
    TempDir folder;
    WriteFile(folder.path() / "item.html", kOpen + "><head></head><body/></html>");
    // No scheme is given in these options, so the render picks up the program-wide value.
    const auto render = [&] {
        const auto page = folder.path() / "page.html";
        TMicrocontent renderer(TBRXmlDocument::FromText(kData), {false, folder.str(), kTestNonce});
        renderer.Render(page.string(), PageKindItem);
        return ReadPageFile(page);
    };
    EXPECT_EQ(PageColorScheme(), TBRColorScheme::Unmarked);
    EXPECT_EQ(render().find("data-color-scheme"), std::string::npos);
    SetPageColorScheme(TBRColorScheme::Dark);
    const std::string dark = render();
    // The scheme is program-wide state, so it is restored to Unmarked before the checks run.
    SetPageColorScheme(TBRColorScheme::Unmarked);
    EXPECT_NE(dark.find(kOpen + " data-color-scheme=\"dark\">"), std::string::npos) << dark;
    EXPECT_NE(dark.find(kLayer), std::string::npos) << dark;
}

} // namespace
} // namespace brontle::test
