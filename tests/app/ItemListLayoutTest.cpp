// The item list's arithmetic without a window: rows of items, previews and groups, the group
// header text, the fitting of columns and the column positions.
#include "app/ItemListColumns.h"
#include "app/ItemListPane.h"
#include "app/ItemListRows.h"
#include "settings/BROptions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <numeric>

namespace brontle {
namespace {

TEST(ItemListRowsTest, RowsRoundTripWithPreviewsGroupsAndCollapse) {
    struct Case {
        int items;
        bool preview;
        std::vector<int> groups;
        int rows;
    };
    const Case cases[] = {
        {5, false, {}, 5},     {5, true, {}, 10}, {7, false, {3, 4}, 9}, // two header rows
        {7, true, {3, 4}, 18}, // each header followed by a spacer, each item by a preview
        {1, true, {1}, 4},     {0, true, {}, 0},
    };
    for (const Case& c : cases) {
        TItemListRows rows(c.items, c.preview, c.groups);
        ASSERT_EQ(rows.rowCount(), c.rows) << c.items << " " << c.preview;
        int itemsSeen = 0;
        for (int row = 0; row < rows.rowCount(); ++row) {
            const TRowInfo info = rows.rowAt(row);
            if (info.kind == TRowKind::Item) {
                EXPECT_EQ(info.position, itemsSeen++);
                EXPECT_EQ(rows.rowOfPosition(info.position), row);
                EXPECT_EQ(rows.itemRowOf(row), row);
            } else if (info.kind == TRowKind::Preview) {
                EXPECT_EQ(rows.itemRowOf(row), row - 1);
                EXPECT_EQ(rows.rowAt(row - 1).position, info.position);
            } else {
                EXPECT_EQ(rows.itemRowOf(row), -1);
                EXPECT_EQ(info.position, -1);
            }
        }
        EXPECT_EQ(itemsSeen, c.items);
    }

    // A collapsed group keeps its header; the rows below move up.
    TItemListRows rows(7, true, {3, 4});
    rows.setCollapsed(0, true);
    EXPECT_EQ(rows.rowCount(), 12);
    EXPECT_EQ(rows.rowAt(0).kind, TRowKind::GroupHeader);
    EXPECT_EQ(rows.rowAt(2).kind, TRowKind::GroupHeader);
    EXPECT_EQ(rows.rowAt(2).group, 1);
    EXPECT_EQ(rows.rowOfPosition(1), -1);
    EXPECT_EQ(rows.rowOfPosition(3), 4);
    EXPECT_EQ(rows.nextShownPosition(-1), 3);
    EXPECT_EQ(rows.previousShownPosition(3), -1);
    EXPECT_EQ(rows.shownPositionsFrom(0, 10), (std::vector<int>{3, 4, 5, 6}));
}

TEST(ItemListRowsTest, ScrollRangeFitsTheLastRows) {
    TItemListRows plain(100, false, {});
    EXPECT_EQ(plain.visibleRowCount(0, 190), 10);
    EXPECT_EQ(plain.maxTopRow(190), 90);
    EXPECT_EQ(plain.maxTopRow(100000), 0);
    // Previews are 44 pixels: two items and their previews take 126 pixels.
    TItemListRows preview(2, true, {});
    EXPECT_EQ(preview.maxTopRow(126), 0);
    EXPECT_EQ(preview.maxTopRow(125), 1);
    EXPECT_EQ(preview.visibleRowCount(0, 63), 2);
}

TEST(ItemListRowsTest, GroupHeaderTextNamesTheSortColumn) {
    struct Case {
        const char* column;
        const char* caption;
        int count;
        const char* text;
    };
    const Case cases[] = {
        {"FeedItemStatus", "Unread", 2, "\rStatus: Unread (2 items)"},
        {"ContainsEnclosures", "With Enclosures", 1, "\rEnclosures: With Enclosures (1 item)"},
        {"Title", "", 1, "\rTitle: (none) (1 item)"},
        {"PublishedDate", "Today", 0, "\rDate: Today (0 item)"},
        {"FirstSeen", "Older", 12, "\rDate: Older (12 items)"},
        {"Author", "Amy", 3, "\rAuthor: Amy (3 items)"},
        {"Subject", "News", 2, "\rSubject: News (2 items)"},
        {"FlagStatus", "Flagged", 1, "\rFlag Status: Flagged (1 item)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GroupHeaderText(c.column, c.caption, c.count), c.text) << c.column;
}

TEST(ItemListColumnsTest, FittingSharesTheRoomAmongShownFlexibleColumns) {
    //                      fixed  title  date  hidden  author  fixed(0 = hidden)
    const std::vector<bool> fixed{true, false, false, false, false, true};
    const std::vector<int> minimum{20, 0, 0, 0, 0, 12};
    std::vector<int> fitted = FitColumnWidths({10, 64, 32, 0, 48, 0}, fixed, minimum, 0, 420);
    EXPECT_EQ(fitted[0], 20); // a fixed column is brought up to its minimum
    EXPECT_EQ(fitted[3], 0);  // hidden columns stay hidden
    EXPECT_EQ(fitted[5], 0);
    EXPECT_EQ(std::accumulate(fitted.begin(), fitted.end(), 0), 420);
    EXPECT_EQ(fitted[1], 178); // 64 : 32 : 48 of 400, rounded
    EXPECT_EQ(fitted[2], 89);
    EXPECT_EQ(fitted[4], 133); // the remainder goes to the last

    // Fitting from a position leaves the columns before it as they are.
    fitted = FitColumnWidths({20, 300, 32, 0, 48, 0}, fixed, minimum, 2, 420);
    EXPECT_EQ(fitted[1], 300);
    EXPECT_EQ(fitted[2] + fitted[4], 100);
    EXPECT_EQ(std::accumulate(fitted.begin(), fitted.end(), 0), 420);

    // No room: nothing is squeezed to nothing.
    fitted = FitColumnWidths({20, 300, 32, 0, 48, 0}, fixed, minimum, 2, 100);
    EXPECT_EQ(fitted[2], 32);
}

TEST(ItemListColumnsTest, OnlyTheMovableColumnsMoveAndPositionsSurviveTheSettings) {
    TItemColumnLayout layout = TItemColumnLayout::Defaults();
    EXPECT_FALSE(layout.move(kColTitle, 1));
    EXPECT_FALSE(layout.move(kColTitle, 10));
    EXPECT_FALSE(layout.move(kColId, 5));
    EXPECT_TRUE(layout.move(kColTitle, 9));
    EXPECT_EQ(layout.positionOf(kColTitle), 9);
    EXPECT_EQ(layout.positionOf(kColFlag), 8);
    EXPECT_EQ(layout.positionOf(kColPublishedDate), 4);

    test::IsolatedUserFolders folders;
    RecreateOptions();
    layout.widths[kColAuthor] = 77;
    layout.saveTo(Options());
    TItemColumnLayout back = TItemColumnLayout::FromOptions(Options());
    EXPECT_EQ(back.order, layout.order);
    EXPECT_EQ(back.widths[kColAuthor], 77);

    // Two columns claiming one position is no layout: the designed order stays.
    Options().SetTitleColPos(2);
    Options().SetStatusColPos(2);
    EXPECT_EQ(TItemColumnLayout::FromOptions(Options()).order, TItemColumnLayout::Defaults().order);
}

TEST(ItemMenuTest, PostsGetWeblogCommandsAndCommentAddressesEnableComments) {
    struct Case {
        int status;
        bool conflict;
        const char* postUrl;
        bool isPost, resolve, comments;
        const char* hint;
    };
    const Case cases[] = {
        {0, false, "", false, false, false, ""},
        {2, true, "http://blog.example/comment?p=1", false, false, true,
         "Post comment to: http://blog.example/comment?p=1"},
        {3, true, "", true, true, false, ""},
        {5, false, "", true, false, false, ""},
        {10, true, "", true, true, false, ""},
        {11, true, "", false, false, false, ""},
    };
    for (const Case& c : cases) {
        TItemListRowText row;
        row.id = 7;
        row.status = FeedItemStatusOfCode(c.status);
        row.conflict = c.conflict;
        row.commentsPostUrl = c.postUrl;
        const TItemMenuState state = ItemMenuStateFor(row);
        EXPECT_EQ(state.itemId, 7);
        EXPECT_EQ(state.isPost, c.isPost) << c.status;
        EXPECT_EQ(state.resolveEnabled, c.resolve) << c.status;
        EXPECT_EQ(state.commentsEnabled, c.comments) << c.status;
        EXPECT_EQ(state.newCommentHint, c.hint) << c.status;
    }
    // The pictures follow the status, and a conflict changes those of the drafts.
    EXPECT_EQ(StatusImage(FeedItemStatusOfCode(3), false), 111);
    EXPECT_EQ(StatusImage(FeedItemStatusOfCode(3), true), 112);
    EXPECT_EQ(StatusImage(FeedItemStatusOfCode(8), true), 113);
    EXPECT_EQ(StatusImage(FeedItemStatusOfCode(9), true), 115);
    EXPECT_EQ(StatusImage(FeedItemStatusOfCode(7), false), kImgRead);
    EXPECT_EQ(StatusImage(FeedItemStatusOfCode(12), false), kImgNoImage);
}

} // namespace
} // namespace brontle
