#pragma once
// The calendar days that cut a date-sorted item list into the named buckets "Today",
// "Yesterday", "This Week", "This Month", "Last Month" and "Older".
//
// Every value is a date-time of the store (days since 30 December 1899, local time) at midnight,
// so a whole number. The week starts on Monday. The two month boundaries follow the month of the
// week's Monday, not of today: in the first days of a month, while that Monday still lies in the
// month before, "This Month" is that earlier month.
#include <functional>
#include <optional>
#include <string_view>

namespace brontle {

struct TDateBoundaries {
    double today = 0;
    double yesterday = 0;
    double weekStart = 0;          // the Monday of this week (today on a Monday)
    double monthStart = 0;         // the first day of the week start's month
    double previousMonthStart = 0; // the first day of the month before that
};

// The boundaries for the moment `now` (a store date-time).
TDateBoundaries ComputeDateBoundaries(double now);
// The boundaries for the present moment (DatabaseNow()).
TDateBoundaries ComputeDateBoundaries();

// Where the date-bucket grouping reads the time: the present unless a test sets a fixed moment.
using TDateClock = std::function<double()>;
// The clock of the program (DatabaseNow).
TDateClock SystemDateClock();

inline constexpr std::string_view kBucketToday = "Today";
inline constexpr std::string_view kBucketYesterday = "Yesterday";
inline constexpr std::string_view kBucketThisWeek = "This Week";
inline constexpr std::string_view kBucketThisMonth = "This Month";
inline constexpr std::string_view kBucketLastMonth = "Last Month";
inline constexpr std::string_view kBucketOlder = "Older";

// The bucket of a calendar day (a whole day count, as the boundaries): the first of Today,
// Yesterday, This Week, This Month, Last Month whose start the day reaches; nothing for a day
// before the previous month start ("Older" is what the list has left over). A day after today
// counts as today.
std::optional<std::string_view> DateBucketOf(double day, const TDateBoundaries& boundaries);

} // namespace brontle
