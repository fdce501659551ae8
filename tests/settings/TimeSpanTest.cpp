/*
 * Checks how a day count maps to a stored amount and unit and back, with months counted as 30
 * days, the divisor used to show a count, and the refresh-interval codes with the fractions of a
 * day they give.
 */
#include "settings/TimeSpan.h"

#include <gtest/gtest.h>

using namespace brontle;

namespace {

// A count is stored in the largest unit that divides it: 210 = 7 × 30 gives 7 months, and 365, a
// multiple of neither 7 nor 30, stays 365 days. Zero is stored as 0 months with a divisor of 1,
// while 30, 210 and 420 use 30.
TEST(TimeSpan, DayCountsTakeTheLargestUnitThatDividesThem) {
    struct Case {
        int days;
        TimeSpanAmount stored;
        int divisor;
    };
    const Case cases[] = {
        {14, {2, kTimeSpanWeeks}, 7},     {30, {1, kTimeSpanMonths}, 30},
        {10, {10, kTimeSpanDays}, 1},     {210, {7, kTimeSpanMonths}, 30},
        {0, {0, kTimeSpanMonths}, 1},     {1, {1, kTimeSpanDays}, 1},
        {7, {1, kTimeSpanWeeks}, 7},      {365, {365, kTimeSpanDays}, 1},
        {420, {14, kTimeSpanMonths}, 30},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DaysToTimeSpan(c.days), c.stored) << c.days;
        EXPECT_EQ(TimeSpanToDays(c.stored.amount, c.stored.unit), c.days) << c.days;
        EXPECT_EQ(TimeSpanDisplayDivisor(c.days), c.divisor) << c.days;
    }
}

// Unit codes other than weeks and months, such as 3 and -1, count the amount as days.
TEST(TimeSpan, UnknownUnitCodesCountAsDays) {
    EXPECT_EQ(TimeSpanToDays(5, 3), 5);
    EXPECT_EQ(TimeSpanToDays(5, -1), 5);
    EXPECT_EQ(TimeSpanToDays(2, kTimeSpanWeeks), 14);
    EXPECT_EQ(TimeSpanToDays(2, kTimeSpanMonths), 60);
}

TEST(TimeSpan, RefreshIntervalCodes) {
    EXPECT_EQ(kRefreshIntervalNames[0], "15 Minutes");
    EXPECT_EQ(kRefreshIntervalNames[5], "4 Hours");
    EXPECT_EQ(kRefreshIntervalNames[kRefreshIntervalNever], "Never");
    // A code indexes the name table and gives a fraction of a day: 15 minutes is 15/1440, 4 hours
    // is 4/24. Codes 10, 11 and -1 give no value.
    EXPECT_DOUBLE_EQ(*RefreshIntervalDays(0), 15.0 / 1440);
    EXPECT_DOUBLE_EQ(*RefreshIntervalDays(2), 45.0 / 1440);
    EXPECT_DOUBLE_EQ(*RefreshIntervalDays(5), 4.0 / 24);
    EXPECT_DOUBLE_EQ(*RefreshIntervalDays(8), 1.0);
    EXPECT_DOUBLE_EQ(*RefreshIntervalDays(9), 7.0);
    EXPECT_FALSE(RefreshIntervalDays(10).has_value());
    EXPECT_FALSE(RefreshIntervalDays(11).has_value());
    EXPECT_FALSE(RefreshIntervalDays(-1).has_value());
}

} // namespace
