// Item texts from a real database on a page made by the page builder: markup that would swallow
// or print the rest of the page comes out closed in every text a template inserts, with the
// unsafe-markup filter on and off. (Qt WebEngine reads such pages back in
// qt/ItemIsolationCheck.cpp.)
#include "RenderTestSupport.h"

#include "render/BRPageBuilder.h"
#include "store/BRDatabase.h"
#include "store/BRFeeds.h"
#include "store/BRTree.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace brontle::test {
namespace {

// Counts overlapping occurrences: the search restarts one character after each hit.
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class ItemTextsPageTest : public ::testing::Test {
protected:
    // Opens the database in the isolated data folder and adds the single feed that every item in
    // the test is stored under.
    void SetUp() override {
        OpenDatabase({(folders_.dataDir() / "brontle.db").string(), {}, {}, false});
        feed_ = AddNode("http://example.com/feed.xml", ntFeed, "", "", "Feed")->id;
    }
    void TearDown() override { ShutdownDatabase(); }

    // Writes the row straight to FeedItem, using the same value for PublishedDate and FirstSeen.
    // It returns the new row id, which serves as the item id passed to DisplayItems.
    int AddItem(const std::string& title, const std::string& author, const std::string& description,
                double published) {
        SharedConnection()
            .Prepare("INSERT INTO FeedItem (FeedId, Title, Description, Author, PublishedDate, "
                     "FirstSeen) VALUES (:feed, :title, :description, :author, :published, "
                     ":published)")
            .Bind("feed", feed_)
            .Bind("title", title)
            .Bind("description", description)
            .Bind("author", author)
            .Bind("published", published)
            .Execute();
        return static_cast<int>(SharedConnection().LastInsertId());
    }

    IsolatedUserFolders folders_;
    // Sets LC_ALL to C while the test runs.
    ScopedEnv locale_{"LC_ALL", "C"};
    TBRPageBuilder builder_;
    int feed_ = 0;
};

// Only the middle item carries traps. Its title, author, description, comment and enclosure each
// hold markup that would swallow, hide or print the rest of the page. The items around it show
// whether anything after the traps survived.
TEST_F(ItemTextsPageTest, EveryInsertedTextComesOutClosedWhateverTheFilterSays) {
    const int before = AddItem("Before", "Ann", "<p>BEFORE</p>", 38000);
    const int middle =
        AddItem("</h2></header><xmp>", "<b>Al", "<p>kept</p><plaintext><i>rest", 38001);
    const int after = AddItem("After", "Bob", "<p>AFTER</p>", 38002);
    // The comment's '<title>' must not add a second title, its description ends in an open
    // comment, and its author is a bare style start tag.
    SharedConnection()
        .Prepare("INSERT INTO Comment (FeedItemId, Title, Description, Author, PublishedDate) "
                 "VALUES (:item, '<title>', '<p>said</p><!-- open', '<style>', 38001.5)")
        .Bind("item", middle)
        .Execute();
    // The enclosure's type and address hold markup characters. They must come out as escaped text,
    // as the checks below expect.
    SharedConnection()
        .Prepare("INSERT INTO Enclosure (FeedItemId, Type, Url, Length) VALUES (:item, "
                 "'audio/<x>', 'http://example.com/a<b>&c.mp3', 1)")
        .Bind("item", middle)
        .Execute();

    // The page is built both with and without the unsafe-markup filter. The filter runs after the
    // texts are closed and must not reopen any trap.
    for (const bool filtered : {false, true}) {
        SCOPED_TRACE(filtered ? "filter on" : "filter off");
        TBRPageSettings settings;
        settings.removeUnsafeHtml = filtered;
        settings.sort = TItemSort("PublishedDate", true);
        const auto page =
            builder_.DisplayItems({before, middle, after}, settings, SharedConnection());
        // A failed ASSERT leaves the whole test, not just this pass of the loop.
        ASSERT_TRUE(page && page->written);
        const std::string text = ReadPageFile(page->pageFile);
        for (const char* trap : {"<plaintext", "<xmp", "<!--", "<style"})
            EXPECT_EQ(text.find(trap), std::string::npos) << trap;
        EXPECT_EQ(Count(text, "<title>"), 1u) << "the page's own title alone";
        // The plaintext trap becomes a pre holding the rest as escaped text, and the paragraph
        // before it stays as markup.
        EXPECT_NE(text.find("<p>kept</p><pre>&lt;i&gt;rest</pre>"), std::string::npos);
        // The author's unclosed b is closed right after its text.
        EXPECT_NE(text.find("<b>Al</b>"), std::string::npos);
        EXPECT_NE(text.find("<p>said</p>"), std::string::npos);
        EXPECT_NE(text.find("a&lt;b&gt;&amp;c.mp3"), std::string::npos);
        EXPECT_NE(text.find("audio/&lt;x&gt;"), std::string::npos);
        // The title's end tags and xmp went; the items after it are all there, in order.
        EXPECT_EQ(Count(text, "<article class=\"item\""), 3u);
        // BEFORE, kept and AFTER follow the dates 38000, 38001 and 38002. This order shows the
        // sort puts lower dates first and that no item swallowed the one after it.
        EXPECT_LT(text.find("BEFORE"), text.find("kept"));
        EXPECT_LT(text.find("kept"), text.find("AFTER"));
    }
}

} // namespace
} // namespace brontle::test
