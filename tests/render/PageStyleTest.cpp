// The style archives under the page files: Classic unpacked first and the current style over it,
// unpacked again only when the style, an archive or a template changed; a style that is missing
// or broken falls back to Classic. Real archives (Classic.srs of the build, others written with
// libzip) in a styles folder of a temporary folder.
#include "RenderTestSupport.h"

#include "common/BRArchive.h"
#include "render/BRPageBuilder.h"
#include "render/BRStyles.h"
#include "store/BRDatabase.h"
#include "store/BRFeeds.h"
#include "store/BRTree.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace brontle::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDarkItem =
    "<html xmlns:mc=\"http://brontle-reader.org/ns/microcontent\"><head><title>Dark</title>"
    "</head><body class=\"dark\"><p mc:repeat=\"item feed/item\">DARK ITEM "
    "<span mc:replace=\"item::item/title\">t</span></p></body></html>";

// A template whose root is dropped: the page is empty.
constexpr const char* kEmptyItem = "<html xmlns:mc=\"http://brontle-reader.org/ns/microcontent\" "
                                   "mc:condition=\"feed/nothing\"><body>never</body></html>";

class PageStyleTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(styles_ / "more");
        fs::create_directories(target_);
        fs::copy_file(fs::path(BRONTLE_BUILD_APP_DIR) / "Styles" / "Classic.srs",
                      styles_ / "Classic.srs");
        WriteZip(styles_ / "Dark.srs", {{"item.html", kDarkItem}, {"dark/dark.css", "body{}"}});
        WriteZip(styles_ / "Empty.srs", {{"item.html", kEmptyItem}});
        WriteZip(styles_ / "more" / "Blue.srs", {{"item.html", "<html><body>BLUE</body></html>"}});
        WriteFile(styles_ / "Broken.srs", "this is not a ZIP archive");
    }

    std::string Held(const std::string& name) { return ReadFile(target_ / name); }
    bool IsClassicItem() { return Held("item.html").find("page-item") != std::string::npos; }

    IsolatedUserFolders folders_;
    fs::path styles_ = folders_.root() / "styles";
    fs::path target_ = folders_.root() / "temp";
    TBRStyleFolder folder_{styles_.string(), target_.string()};
};

TEST_F(PageStyleTest, CurrentStyleIsUnpackedOverClassic) {
    EXPECT_EQ(folder_.Ensure("Dark"), "Dark");
    EXPECT_NE(Held("item.html").find("DARK ITEM"), std::string::npos) << "Dark's file wins";
    EXPECT_NE(Held("feed.html").find("page-feed"), std::string::npos) << "Classic's stays";
    EXPECT_TRUE(fs::exists(target_ / "classic.css"));
    EXPECT_TRUE(fs::exists(target_ / "dark" / "dark.css"));

    // Back to Classic: the files Dark replaced are Classic's again.
    EXPECT_EQ(folder_.Ensure("Classic"), "Classic");
    EXPECT_TRUE(IsClassicItem());

    // A style in a subfolder of the styles folder is found by its name.
    EXPECT_EQ(folder_.Ensure("Blue"), "Blue");
    EXPECT_EQ(Held("item.html"), "<html><body>BLUE</body></html>");
}

TEST_F(PageStyleTest, MissingOrBrokenStyleFallsBackToClassic) {
    folder_.Ensure("Dark");
    std::vector<std::string> reported;
    const auto report = [&](const std::string& message) { reported.push_back(message); };
    for (const char* style : {"Missing", "../styles/Dark", "", "Broken"}) {
        SCOPED_TRACE(style);
        reported.clear();
        EXPECT_EQ(folder_.Ensure(style, report), "Classic");
        EXPECT_TRUE(IsClassicItem());
        EXPECT_EQ(reported.size(), std::string(style) == "Broken" ? 1u : 0u)
            << "only an archive that cannot be read is worth a message";
    }
    // Without Classic nothing can be unpacked, and the caller hears of it.
    fs::remove(styles_ / "Classic.srs");
    fs::remove(target_ / "multifeed.html");
    EXPECT_THROW(folder_.Ensure("Dark"), EArchiveError);
}

TEST_F(PageStyleTest, UnpacksAgainOnlyWhenSomethingChanged) {
    EXPECT_EQ(folder_.Ensure("Classic"), "Classic");
    // A file that only an unpack brings back tells whether one happened.
    fs::remove(target_ / "classic.css");
    EXPECT_EQ(folder_.Ensure("Classic"), "Classic");
    EXPECT_FALSE(fs::exists(target_ / "classic.css")) << "same style: no unpack";
    {
        // Another run of the program (a new object) trusts the folder's stamp too.
        TBRStyleFolder another(styles_.string(), target_.string());
        EXPECT_EQ(another.Ensure("Classic"), "Classic");
        EXPECT_FALSE(fs::exists(target_ / "classic.css"));
    }

    fs::remove(target_ / "multifeed.html");
    folder_.Ensure("Classic");
    EXPECT_TRUE(fs::exists(target_ / "classic.css")) << "a missing template: unpacked again";
    EXPECT_TRUE(fs::exists(target_ / "multifeed.html"));

    folder_.Ensure("Dark");
    fs::remove(target_ / "classic.css");
    folder_.Ensure("Dark");
    EXPECT_FALSE(fs::exists(target_ / "classic.css"));
    // A replaced archive is unpacked again.
    WriteZip(styles_ / "Dark.srs", {{"item.html", std::string(kDarkItem) + "\n<!-- v2 -->"}});
    folder_.Ensure("Dark");
    EXPECT_NE(Held("item.html").find("v2"), std::string::npos);
    EXPECT_TRUE(fs::exists(target_ / "classic.css"));

    // Choosing a style unpacks whatever the folder holds.
    fs::remove(target_ / "classic.css");
    EXPECT_EQ(folder_.Apply("Dark"), "Dark");
    EXPECT_TRUE(fs::exists(target_ / "classic.css"));

    // A broken style is not retried on every display either.
    int reports = 0;
    folder_.Ensure("Broken", [&](const std::string&) { ++reports; });
    folder_.Ensure("Broken", [&](const std::string&) { ++reports; });
    EXPECT_EQ(reports, 1);
}

TEST_F(PageStyleTest, FindStylesListsEveryArchive) {
    std::vector<std::string> names;
    for (const TBRStyleFile& style : FindStyles(styles_.string())) {
        names.push_back(style.name);
        EXPECT_TRUE(fs::exists(style.path)) << style.path;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Broken", "Classic", "Dark", "Empty", "Blue"}));
    EXPECT_EQ(folder_.ArchiveOf("Blue"), (styles_ / "more" / "Blue.srs").string());
    EXPECT_EQ(folder_.ArchiveOf("Nope"), "");
}

// Pages from a real database with the styles above.
class PageStyleDisplayTest : public PageStyleTest {
protected:
    void SetUp() override {
        PageStyleTest::SetUp();
        OpenDatabase({(folders_.dataDir() / "brontle.db").string(), {}, {}, false});
        const int feed = AddNode("http://example.com/a.xml", ntFeed, "", "", "A")->id;
        for (const char* title : {"first", "second"}) {
            SharedConnection()
                .Prepare("INSERT INTO FeedItem (FeedId, Title, PublishedDate) VALUES (:feed, "
                         ":title, 38000)")
                .Bind("feed", feed)
                .Bind("title", std::string(title))
                .Execute();
            ids_.push_back(static_cast<int>(SharedConnection().LastInsertId()));
        }
    }
    void TearDown() override { ShutdownDatabase(); }

    std::optional<TBRRenderedPage> Display(const std::vector<int>& ids, const std::string& style) {
        TBRPageSettings settings;
        settings.currentStyle = style;
        return builder_.DisplayItems(ids, settings, SharedConnection());
    }

    std::vector<int> ids_;
    TBRPageBuilder builder_{target_.string(), styles_.string()};
};

TEST_F(PageStyleDisplayTest, PagesUseTheCurrentStyleOverClassic) {
    auto item = Display({ids_[0]}, "Dark");
    ASSERT_TRUE(item && item->written);
    EXPECT_EQ(item->style, "Dark");
    EXPECT_NE(ReadPageFile(item->pageFile).find("DARK ITEM first"), std::string::npos);

    auto feed = Display(ids_, "Dark");
    ASSERT_TRUE(feed && feed->written);
    EXPECT_NE(ReadPageFile(feed->pageFile).find("page-feed"), std::string::npos);

    auto fallback = Display({ids_[0]}, "Missing");
    ASSERT_TRUE(fallback && fallback->written);
    EXPECT_EQ(fallback->style, "Classic");
    EXPECT_NE(ReadPageFile(fallback->pageFile).find("page-item"), std::string::npos);
}

TEST_F(PageStyleDisplayTest, EmptyPageLeavesNoFileOfAnEarlierDisplay) {
    // Page file 0 from a display 21 displays ago.
    WriteFile(builder_.PageFilePath(0), "the items of another selection");
    auto page = Display({ids_[0]}, "Empty");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->pageFile, builder_.PageFilePath(0));
    EXPECT_FALSE(page->written);
    EXPECT_FALSE(fs::exists(page->pageFile));
    EXPECT_EQ(builder_.LastPageFile(), page->pageFile);
    EXPECT_EQ(builder_.NextPageNumber(), 1);
}

TEST_F(PageStyleDisplayTest, DisplayGoesOnWhenTheStyleCannotBeUnpacked) {
    std::vector<std::string> reported;
    builder_.SetErrorReporter([&](const std::string& message) { reported.push_back(message); });
    auto first = Display({ids_[0]}, "Classic");
    ASSERT_TRUE(first && first->written);
    // Classic gone from the styles folder: the templates unpacked earlier still serve.
    fs::remove(styles_ / "Classic.srs");
    auto second = Display({ids_[0]}, "Dark");
    ASSERT_TRUE(second && second->written);
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_NE(ReadPageFile(second->pageFile).find("first"), std::string::npos);
}

} // namespace
} // namespace brontle::test
