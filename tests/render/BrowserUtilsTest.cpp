// The data document the templates read, and the date text in it.
#include "render/BRBrowserUtils.h"
#include "render/BRDateText.h"
#include "render/BRMicrocontent.h"
#include "retrieval/BRXmlUtils.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace brontle {
namespace {

using test::ScopedEnv;

// 4 March 2005, 10:20:30 (a Friday), as a day count since 30 December 1899.
constexpr double kMarch4 = 38415 + (10 * 3600 + 20 * 60 + 30) / 86400.0;

// Joins the names of the element's direct child elements with single spaces, in order, so set and
// order can be checked in one string.
std::string ChildNames(const TBRXmlNode& element) {
    std::string names;
    for (const TBRXmlNode& child : element.ChildElements())
        names += (names.empty() ? "" : " ") + child.Name();
    return names;
}

// Fills every column of a display row, with FirstSeen one day after PublishedDate and both feed id
// columns set to feedId.
TBRDisplayItemRow FullRow(int id, int feedId) {
    TBRDisplayItemRow row;
    row.Id = id;
    row.Title = "Title " + std::to_string(id);
    row.Description = "<p><a href=\"more.html\">more</a></p>";
    row.ItemGuid = "guid-" + std::to_string(id);
    row.Permalink = "http://example.com/blog/" + std::to_string(id);
    row.PublishedDate = kMarch4;
    row.FirstSeen = kMarch4 + 1;
    row.Author = "Ann";
    row.ItemFeedId = feedId;
    row.FeedId = feedId;
    row.FeedTitle = "Feed " + std::to_string(feedId);
    row.FeedUserEditedTitle = "Not shown";
    row.FeedHomePage = "http://example.com/blog/";
    row.FeedImageTitle = "Logo";
    row.FeedImageURL = "http://example.com/logo.png";
    row.FeedImageLink = "http://example.com/";
    row.FeedImageDescription = "The logo";
    return row;
}

TEST(DateTextTest, DayNameShortDateAndShortTimeOfTheLocale) {
    ScopedEnv lcAll("LC_ALL", "C");
    // The C locale gives an abbreviated day name, month/day/two-digit year and a 24-hour time.
    EXPECT_EQ(DateTimeToDateText(kMarch4), "Fri 03/04/05 10:20");
    // Day count 0 is the Saturday shown.
    EXPECT_EQ(DateTimeToDateText(0), "Sat 12/30/99 00:00");
    // -1.25 is shown as 29 December at 06:00: the whole part -1 picks the day and 0.25 of a day is
    // six hours, not the 18:00 on 28 December that flooring to -2 plus 0.75 would give.
    EXPECT_EQ(DateTimeToDateText(-1.25), "Fri 12/29/99 06:00"); // the fraction is the time
    // A locale that is not installed falls back to the C locale.
    ScopedEnv missing("LC_ALL", "xx_NOWHERE.UTF-8");
    EXPECT_EQ(DateTimeToDateText(kMarch4), "Fri 03/04/05 10:20");
}

TEST(BrowserUtilsTest, ItemElementsInOrderWithFixedDescriptions) {
    ScopedEnv lcAll("LC_ALL", "C");
    TBRXmlDocument document = TBRXmlDocument::FromText("<feed/>");
    const TBRXmlNode item = AddChildElement(document.DocumentElement(), "item", "");
    TBRDisplayItemRow row = FullRow(5, 9);
    // Status 2 is shown as read, which the isRead element below expects.
    row.FeedItemStatus = 2;
    // The second field ties a comment to an item: record 1 belongs to item 4 and is skipped,
    // records 2 and 3 are emitted for item 5, and record 4 ends the run, so record 5 is not
    // emitted.
    const TCommentItems comments = {
        {1, 4, "other item", "", "", std::nullopt},
        {2, 5, "Re: 5", "<img src=\"c.png\">", "Bob", kMarch4},
        {3, 5, "", "", "", std::nullopt},
        {4, 6, "other item", "", "", std::nullopt},
        {5, 5, "after the run", "", "", std::nullopt},
    };
    // The last field names the item: the two enclosures of item 5 are emitted, and the one of item
    // 7 is not.
    const TBRDisplayEnclosures enclosures = {
        {10, "http://example.com/a/show.mp3", 123456, "audio/mpeg", 5, std::nullopt},
        {11, "noslash", 0, "", 5, std::nullopt},
        {12, "http://example.com/x.ogg", 1, "audio/ogg", 7, std::nullopt},
    };
    AddItemElements(row, 123456, item, comments, enclosures);

    // FeedUserEditedTitle gets no element, and the comments and enclosures come after securityKey
    // in record order.
    EXPECT_EQ(ChildNames(item),
              "id title guid author permalink publishedDate firstSeen feedId feedTitle "
              "feedHomePage feedImageTitle feedImageURL feedImageLink feedImageDescription isRead "
              "description securityKey comment comment enclosure enclosure");
    std::string text;
    const std::pair<const char*, const char*> expected[] = {
        {"feed/item/id", "5"},
        {"feed/item/publishedDate", "Fri 03/04/05 10:20"},
        {"feed/item/firstSeen", "Sat 03/05/05 10:20"},
        {"feed/item/feedTitle", "Feed 9"},
        {"feed/item/isRead", "True"},
        {"feed/item/description", "<p><a href=\"http://example.com/blog/more.html\">more</a></p>"},
        {"feed/item/securityKey", "123456"},
        {"feed/item/comment[1]/title", "Re: 5"},
        {"feed/item/comment[1]/description", "<img src=\"http://example.com/blog/c.png\">"},
        {"feed/item/comment[1]/author", "Bob"},
        {"feed/item/comment[1]/publishedDate", "Fri 03/04/05 10:20"},
        {"feed/item/enclosure[1]/enclosureFileName", "show.mp3"},
        {"feed/item/enclosure[1]/enclosureDataType", "audio/mpeg"},
        {"feed/item/enclosure[1]/enclosureLength", "123456"},
        {"feed/item/enclosure[1]/enclosureId", "10"},
        {"feed/item/enclosure[2]/enclosureFileName", "noslash"},
    };
    for (const auto& [path, value] : expected) {
        EXPECT_TRUE(document.GetText(path, text)) << path;
        EXPECT_EQ(text, value) << path;
    }
    // The comment run ends at the first record of another item.
    EXPECT_EQ(ChildNames(document.SelectSingleNode("feed/item/comment[2]")),
              "id title description author publishedDate");
    // The record after the other item's comment is not part of the run.
    EXPECT_FALSE(document.GetText("feed/item/comment[title='after the run']/id", text));
}

TEST(BrowserUtilsTest, NullColumnsAreLeftOutAndStatusDecidesIsRead) {
    TBRXmlDocument document = TBRXmlDocument::FromText("<feed/>");
    // Statuses 1 and 2 count as read; 0 and 3 do not.
    const std::pair<int, bool> statuses[] = {{0, false}, {1, true}, {2, true}, {3, false}};
    for (const auto& [status, read] : statuses) {
        TBRDisplayItemRow row;
        row.Id = 3;
        row.FeedItemStatus = status;
        const TBRXmlNode item = AddChildElement(document.DocumentElement(), "item", "");
        // With only Id and status set, only id, publishedDate, firstSeen, description, securityKey
        // and, when read, isRead are emitted.
        AddItemElements(row, 100000, item, {}, {});
        EXPECT_EQ(ChildNames(item),
                  read ? "id publishedDate firstSeen isRead description securityKey"
                       : "id publishedDate firstSeen description securityKey")
            << status;
    }
}

TEST(BrowserUtilsTest, KindAndExpandedCommentsFollowTheRows) {
    struct Case {
        std::vector<int> feeds;
        bool expandIndividual;
        bool expandOverView;
        int kind;
        std::string expanded; // per item: 1 when it has expandComments
    };
    // One row gives an item page, rows of one feed a feed page, and rows from several feeds a
    // multi-feed page. A single item follows expandIndividual, and in these cases two or more rows
    // follow expandOverView.
    const Case cases[] = {
        {{1}, true, false, PageKindItem, "1"},
        {{1}, false, false, PageKindItem, "0"},
        {{1, 1}, true, false, PageKindFeed, "00"},
        {{1, 1}, false, true, PageKindFeed, "11"},
        {{1, 2, 1}, false, false, PageKindMultiFeed, "000"},
        {{1, 2, 1}, true, true, PageKindMultiFeed, "111"},
    };
    for (const Case& c : cases) {
        std::vector<TBRDisplayItemRow> rows;
        for (size_t i = 0; i < c.feeds.size(); ++i)
            rows.push_back(FullRow(static_cast<int>(i) + 1, c.feeds[i]));
        TBRDisplayDocument built =
            BuildDisplayDocument(rows, 555555, {}, {}, c.expandIndividual, c.expandOverView);
        EXPECT_EQ(built.kind, c.kind);
        std::string expanded;
        for (const TBRXmlNode& item : built.document.SelectNodes("feed/item")) {
            // expandComments, when present, is the item's last child element.
            expanded += item.LastChild().Name() == "expandComments" ? '1' : '0';
        }
        EXPECT_EQ(expanded, c.expanded);
    }
}

} // namespace
} // namespace brontle
