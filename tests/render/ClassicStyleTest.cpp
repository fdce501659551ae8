// The three templates of every style the program ships, rendered from a real data document: the
// policy with its nonce, every directive filled in, optional parts gone when the data lacks them.
// The build ships exactly these styles, each with a light and a dark variant.
#include "RenderTestSupport.h"

#include "render/BRBrowserUtils.h"
#include "render/BRContentSecurity.h"
#include "render/BRStyles.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cctype>

namespace brontle::test {
namespace {

TBRDisplayItemRow Row(int id, int feedId) {
    TBRDisplayItemRow row;
    row.Id = id;
    row.Title = "Title of " + std::to_string(id);
    row.Description = "<p>Body of " + std::to_string(id) + " <img src=\"pic.png\"></p>";
    row.Permalink = "http://example.com/posts/" + std::to_string(id);
    row.Author = "Author " + std::to_string(id);
    row.PublishedDate = 38415.5;
    row.FirstSeen = 38415.5;
    row.ItemFeedId = feedId;
    row.FeedId = feedId;
    row.FeedTitle = "Feed " + std::to_string(feedId);
    row.FeedHomePage = "http://example.com/";
    row.FeedImageURL = "http://example.com/logo.png";
    return row;
}

class ClassicStyleTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { UnpackBuiltStyle(folder.path(), GetParam()); }

    // The style's own sheet: its name in small letters, blanks as hyphens ("high-contrast.css").
    std::string StyleSheet() const {
        std::string name;
        for (char c : GetParam())
            name += c == ' ' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name + ".css";
    }

    // Renders the rows with the template their kind calls for and returns the page text.
    std::string Render(const std::vector<TBRDisplayItemRow>& rows, int expectedKind,
                       const TCommentItems& comments = {},
                       const TBRDisplayEnclosures& enclosures = {}) {
        ScopedEnv locale("LC_ALL", "C");
        TBRDisplayDocument data =
            BuildDisplayDocument(rows, 424242, comments, enclosures, true, false);
        EXPECT_EQ(data.kind, expectedKind);
        TMicrocontent renderer(std::move(data.document), {true, folder.str(), kTestNonce});
        const auto page = folder / "0.html";
        renderer.Render(page.string(), data.kind);
        return ReadPageFile(page);
    }

    TempDir folder;
};

TEST_P(ClassicStyleTest, ItemPageShowsEverythingAboutTheItem) {
    const std::string page =
        Render({Row(7, 3)}, PageKindItem, {{1, 7, "First!", "<b>nice</b>", "Carol", 38416.25}},
               {{2, "http://example.com/media/episode%201.mp3", 1572864, "audio/mpeg", 7, {}}});
    const char* expected[] = {
        // the policy first in the head, and the page script (Classic's, under every style) with
        // the nonce
        "<head><meta http-equiv=\"Content-Security-Policy\"",
        "<script src=\"classic.js\" charset=\"utf-8\" "
        "nonce=\"TESTNONCE0123456789abcd==\"></script>",
        // the item's header: feed, title as link, author and date
        "<article class=\"item\" data-item-id=\"7\" data-read=",
        "data-read=\"read-\" data-expand=\"expand-True\"",
        "<a class=\"feed-link\" href=\"http://example.com/\">Feed 3</a>",
        "<a href=\"http://example.com/posts/7\">Title of 7</a>",
        "<span class=\"item-author\">by Author 7</span>",
        "<time class=\"item-date\">Fri 03/04/05 12:00</time>",
        // the body, with its links made absolute
        "<div class=\"item-body\"><p>Body of 7 <img src=\"http://example.com/pic.png\"></p></div>",
        // the enclosure as a link with its name, type and size
        "<a class=\"enclosure-link\" href=\"http://example.com/media/episode%201.mp3\">"
        "episode%201.mp3</a>",
        "<span class=\"enclosure-type\">audio/mpeg</span>",
        "data-bytes=\"1572864\"",
        // the comment
        "<span class=\"comment-author\">Carol</span>",
        "<time class=\"comment-date\">Sat 03/05/05 06:00</time>",
        "<div class=\"comment-body\"><b>nice</b></div>",
    };
    for (const char* part : expected)
        EXPECT_NE(page.find(part), std::string::npos) << part << "\n" << page;
    EXPECT_NE(page.find("<link rel=\"stylesheet\" href=\"" + StyleSheet() + "\">"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("mc:"), std::string::npos) << "no directive is left in the page";
    // The page command key of the data goes nowhere in the markup, where a style sheet could
    // read it: the program hands it to the page's scripts.
    EXPECT_EQ(page.find("424242"), std::string::npos) << page;
}

TEST_P(ClassicStyleTest, OptionalPartsVanishWhenTheDataLacksThem) {
    TBRDisplayItemRow row = Row(8, 3);
    row.Permalink.reset();
    row.Author.reset();
    row.FeedHomePage.reset();
    const std::string page = Render({row}, PageKindItem);
    EXPECT_NE(page.find("<span>Title of 8</span>"), std::string::npos) << page;
    EXPECT_NE(page.find("<span class=\"feed-name\">Feed 3</span>"), std::string::npos);
    EXPECT_EQ(page.find("item-author"), std::string::npos);
    EXPECT_EQ(page.find("class=\"enclosures\""), std::string::npos);
    EXPECT_EQ(page.find("class=\"comments\""), std::string::npos);
    EXPECT_EQ(page.find("item::"), std::string::npos) << "no expression text stands in for data";
}

TEST_P(ClassicStyleTest, FeedPageNamesTheFeedOnceAndMultiFeedPageNamesEachItemsFeed) {
    const std::string feed = Render({Row(1, 3), Row(2, 3)}, PageKindFeed);
    EXPECT_NE(feed.find("<h1 class=\"feed-title\">"), std::string::npos) << feed;
    EXPECT_NE(feed.find("<img src=\"http://example.com/logo.png\" alt=\"\">"), std::string::npos);
    EXPECT_EQ(feed.find("class=\"item-feed\""), std::string::npos);
    EXPECT_NE(feed.find("data-item-id=\"1\""), std::string::npos);
    EXPECT_NE(feed.find("data-item-id=\"2\""), std::string::npos);

    const std::string multi = Render({Row(1, 3), Row(2, 4)}, PageKindMultiFeed);
    EXPECT_NE(multi.find(">Feed 3</a>"), std::string::npos) << multi;
    EXPECT_NE(multi.find(">Feed 4</a>"), std::string::npos);
    EXPECT_EQ(multi.find("feed-title"), std::string::npos);
}

// Every style is a design for both desktop themes, and its sheet and templates are all there.
TEST_P(ClassicStyleTest, TheStyleHasALightAndADarkVariant) {
    const std::string sheet = ReadFile(folder / StyleSheet());
    EXPECT_NE(sheet.find("color-scheme: light dark"), std::string::npos);
    EXPECT_NE(sheet.find("@media (prefers-color-scheme: dark)"), std::string::npos);
    for (const char* page : {"item.html", "feed.html", "multifeed.html"})
        EXPECT_NE(ReadFile(folder / page).find(StyleSheet()), std::string::npos) << page;
}

INSTANTIATE_TEST_SUITE_P(EveryStyle, ClassicStyleTest, ::testing::ValuesIn(kShippedStyles),
                         [](const auto& info) { return StyleTestName(info.param); });

// View > Styles lists the archives of the styles folder: the four styles, Classic among them.
TEST(ShippedStylesTest, TheBuildShipsEveryStyle) {
    std::vector<std::string> names;
    for (const TBRStyleFile& style : FindStyles(BuildStylesFolder().string() + "/"))
        names.push_back(style.name);
    EXPECT_EQ(names, kShippedStyles);
}

} // namespace
} // namespace brontle::test
