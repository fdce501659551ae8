// The item list's sort clause, id lists and the calendar of the date buckets: the parts of the
// item queries that need no database.
#include "settings/BROptions.h"
#include "store/BRDatabase.h"
#include "store/BRDateBoundaries.h"
#include "store/BRGridHelper.h"
#include "store/BRItemQueries.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace brontle;
using namespace brontle::test;

namespace {

// The sort name is matched against the sortable columns exactly except for letter case, so even a
// leading blank (" Title") fails the match. Any value that fails falls back to PublishedDate but
// keeps the requested direction. The column always comes first and FeedItem.ID second, in the same
// direction, so rows that tie on the column still come out in a fixed order by id.
TEST(QuerySortTest, OrderByNamesTheColumnThenTheIdInTheSameDirection) {
    struct Case {
        std::string sortBy;
        bool ascending;
        std::string expected;
    };
    const Case cases[] = {
        {"Title", true, "FeedItem.Title ASC, FeedItem.ID ASC"},
        {"Title", false, "FeedItem.Title DESC, FeedItem.ID DESC"},
        {"FlagStatus", true, "FeedItem.FlagStatus ASC, FeedItem.ID ASC"},
        {"firstseen", false, "FeedItem.FirstSeen DESC, FeedItem.ID DESC"}, // any letter case
        // Anything that is not a sortable column falls back to the default column and keeps the
        // direction; it never reaches the statement.
        {"", false, "FeedItem.PublishedDate DESC, FeedItem.ID DESC"},
        {"Description", true, "FeedItem.PublishedDate ASC, FeedItem.ID ASC"},
        {"Title; DROP TABLE FeedItem", false, "FeedItem.PublishedDate DESC, FeedItem.ID DESC"},
        {"Title DESC, (SELECT 1)", true, "FeedItem.PublishedDate ASC, FeedItem.ID ASC"},
        {" Title", true, "FeedItem.PublishedDate ASC, FeedItem.ID ASC"},
    };
    // Many cases share one expected string, so each failure message names the sort value that
    // produced it.
    for (const auto& c : cases)
        EXPECT_EQ(BuildItemOrderBy(TItemSort(c.sortBy, c.ascending)), c.expected)
            << "SortBy \"" << c.sortBy << "\"";
}

TEST(QuerySortTest, OrderByFollowsTheSettings) {
    IsolatedUserFolders folders;
    // Fresh settings, so that the defaults checked next are not changed by earlier tests.
    RecreateOptions();
    // The defaults: newest first.
    EXPECT_EQ(BuildItemOrderBy(), "FeedItem.PublishedDate DESC, FeedItem.ID DESC");

    // With no argument, BuildItemOrderBy reads the sort column and direction from the current
    // settings, and CurrentItemSort returns that same pair.
    Options().SetSortBy("Author");
    Options().SetSortByDir(true);
    EXPECT_EQ(BuildItemOrderBy(), "FeedItem.Author ASC, FeedItem.ID ASC");
    EXPECT_EQ(CurrentItemSort(), TItemSort("Author", true));

    // A stored setting goes through the same column check as a direct argument: the injected text
    // falls back to PublishedDate but keeps the ascending direction set just before.
    Options().SetSortBy("Author) UNION SELECT Password FROM Secrets --");
    EXPECT_EQ(BuildItemOrderBy(), "FeedItem.PublishedDate ASC, FeedItem.ID ASC");
    // Resets the settings so the bogus sort value does not reach later tests.
    RecreateOptions();
}

// Status, flag and enclosure columns each have a grouping of their own, text columns group by
// value and the two date columns group into date buckets.
TEST(QuerySortTest, EachSortColumnHasItsGrouping) {
    EXPECT_EQ(GroupingOf(TItemSort("FeedItemStatus", true)), TItemGrouping::Status);
    EXPECT_EQ(GroupingOf(TItemSort("FlagStatus", true)), TItemGrouping::Flag);
    EXPECT_EQ(GroupingOf(TItemSort("ContainsEnclosures", true)), TItemGrouping::Enclosures);
    for (const char* column : {"Author", "Subject", "Title"})
        EXPECT_EQ(GroupingOf(TItemSort(column, true)), TItemGrouping::Value) << column;
    for (const char* column : {"PublishedDate", "FirstSeen"})
        EXPECT_EQ(GroupingOf(TItemSort(column, false)), TItemGrouping::DateBucket) << column;
}

// FormatIdList keeps the input order and negative numbers and joins with ", ". ParseIdList allows
// blanks around commas and gives an empty list for empty or blank-only text.
TEST(QuerySortTest, IdListsAreNumbersJoinedByCommaAndBlank) {
    EXPECT_EQ(FormatIdList({}), "");
    EXPECT_EQ(FormatIdList({7}), "7");
    EXPECT_EQ(FormatIdList({3, 1, 20, -1}), "3, 1, 20, -1");

    EXPECT_EQ(ParseIdList(""), std::vector<int>{});
    EXPECT_EQ(ParseIdList("  "), std::vector<int>{});
    EXPECT_EQ(ParseIdList("7"), std::vector<int>{7});
    EXPECT_EQ(ParseIdList("3, 1,20 ,  4"), (std::vector<int>{3, 1, 20, 4}));
    EXPECT_EQ(ParseIdList(FormatIdList({5, 6, 7})), (std::vector<int>{5, 6, 7}));

    // Every malformed input throws EItemQueryError instead of being passed on: empty entries,
    // blanks between numbers, trailing text, hex or decimal fractions, and 99999999999, which is
    // above the int maximum of 2147483647.
    for (const char* bad : {"1,", ",1", "1,,2", "1 2", "1; DELETE FROM FeedItem", "1)", "x", "1.5",
                            "99999999999", "1, 0x10"})
        EXPECT_THROW(ParseIdList(bad), EItemQueryError) << '"' << bad << '"';
}

// --- Date boundaries -----------------------------------------------------------------------------

double Day(int year, int month, int day) {
    // A date with no time of day given, the form in which every expected boundary below is
    // written.
    return DateTimeFromLocal(year, month, day);
}

// The week starts on Monday, so weekStart is today less the days since Monday: Wednesday 2 March
// 2005 less two days is Monday 28 February, and a Sunday less six days is the Monday before. Month
// starts roll back over year ends, and any time of day, even 23:59:59.9, gives the same day.
TEST(QuerySortTest, DateBoundariesFollowTheWeeksMonday) {
    struct Case {
        const char* what;
        double now;
        TDateBoundaries expected; // today, yesterday, week start, month start, previous month
    };
    const Case cases[] = {
        {"Wednesday 2 March 2005, the week's Monday in February",
         DateTimeFromLocal(2005, 3, 2, 14, 30),
         {Day(2005, 3, 2), Day(2005, 3, 1), Day(2005, 2, 28), Day(2005, 2, 1), Day(2005, 1, 1)}},
        {"a Monday is its own week start",
         DateTimeFromLocal(2005, 3, 7, 0, 0),
         {Day(2005, 3, 7), Day(2005, 3, 6), Day(2005, 3, 7), Day(2005, 3, 1), Day(2005, 2, 1)}},
        {"a Tuesday's week starts yesterday",
         DateTimeFromLocal(2005, 3, 8, 23, 59, 59.9),
         {Day(2005, 3, 8), Day(2005, 3, 7), Day(2005, 3, 7), Day(2005, 3, 1), Day(2005, 2, 1)}},
        {"a Sunday goes back six days",
         DateTimeFromLocal(2005, 3, 13, 12),
         {Day(2005, 3, 13), Day(2005, 3, 12), Day(2005, 3, 7), Day(2005, 3, 1), Day(2005, 2, 1)}},
        {"January: the month before is December of the year before",
         DateTimeFromLocal(2025, 1, 15, 8),
         {Day(2025, 1, 15), Day(2025, 1, 14), Day(2025, 1, 13), Day(2025, 1, 1), Day(2024, 12, 1)}},
        {"1 January on a Wednesday: the Monday lies in December",
         DateTimeFromLocal(2025, 1, 1, 9),
         {Day(2025, 1, 1), Day(2024, 12, 31), Day(2024, 12, 30), Day(2024, 12, 1),
          Day(2024, 11, 1)}},
        {"1 March of a leap year, a Friday",
         DateTimeFromLocal(2024, 3, 1, 1),
         {Day(2024, 3, 1), Day(2024, 2, 29), Day(2024, 2, 26), Day(2024, 2, 1), Day(2024, 1, 1)}},
    };
    // Each boundary is compared on its own so that a failure names both the wrong field and the
    // case.
    for (const auto& c : cases) {
        TDateBoundaries b = ComputeDateBoundaries(c.now);
        EXPECT_EQ(b.today, c.expected.today) << c.what;
        EXPECT_EQ(b.yesterday, c.expected.yesterday) << c.what;
        EXPECT_EQ(b.weekStart, c.expected.weekStart) << c.what;
        EXPECT_EQ(b.monthStart, c.expected.monthStart) << c.what;
        EXPECT_EQ(b.previousMonthStart, c.expected.previousMonthStart) << c.what;
    }
}

// A day takes the first bucket, newest first, whose boundary it is on or after. With now at 2
// March 2005: 1 March is Yesterday, Monday 28 February is This Week, 27 February drops to This
// Month, and 31 December 2004 lies before the previous month's start, so it has no bucket. Days
// after today still count as Today.
TEST(QuerySortTest, DaysFallIntoTheFirstBucketTheyReach) {
    const TDateBoundaries b = ComputeDateBoundaries(DateTimeFromLocal(2005, 3, 2, 10));
    struct Case {
        double day;
        std::optional<std::string_view> bucket;
    };
    const Case cases[] = {
        {Day(2005, 3, 3), kBucketToday}, // tomorrow counts as today
        {Day(2005, 3, 2), kBucketToday},     {Day(2005, 3, 1), kBucketYesterday},
        {Day(2005, 2, 28), kBucketThisWeek}, {Day(2005, 2, 27), kBucketThisMonth},
        {Day(2005, 2, 1), kBucketThisMonth}, {Day(2005, 1, 31), kBucketLastMonth},
        {Day(2005, 1, 1), kBucketLastMonth}, {Day(2004, 12, 31), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateBucketOf(c.day, b), c.bucket) << "day " << c.day;

    // On a Monday "This Week" starts today and stays empty.
    const TDateBoundaries monday = ComputeDateBoundaries(Day(2005, 3, 7));
    // On a Monday weekStart equals today, so Sunday is Yesterday and Saturday skips This Week and
    // lands in This Month.
    EXPECT_EQ(DateBucketOf(Day(2005, 3, 6), monday), kBucketYesterday);
    EXPECT_EQ(DateBucketOf(Day(2005, 3, 5), monday), kBucketThisMonth);
}

} // namespace
