#pragma once
// Time spans stored as an amount and a unit code, and the list of refresh intervals.
#include <array>
#include <optional>
#include <string_view>

namespace brontle {

// Unit codes of a stored time span.
enum TimeSpanUnit : int { kTimeSpanDays = 0, kTimeSpanWeeks = 1, kTimeSpanMonths = 2 };

struct TimeSpanAmount {
    int amount = 0;
    int unit = kTimeSpanDays;
    bool operator==(const TimeSpanAmount&) const = default;
};

// amount × 1, 7 or 30; an unknown unit code counts as days.
int TimeSpanToDays(int amount, int unit);
// The largest unit that divides the day count (months of 30 days, then weeks); 0 days gives
// 0 months.
TimeSpanAmount DaysToTimeSpan(int days);
// The divisor for showing a stored day count: 1 for 0 days, else 30, 7 or 1.
int TimeSpanDisplayDivisor(int days);

// Captions of the refresh-interval codes 0 ("15 Minutes") to 10 ("Never"), the values of the
// DefaultRefresh setting.
inline constexpr std::array<std::string_view, 11> kRefreshIntervalNames = {
    "15 Minutes", "30 Minutes", "45 Minutes", "1 Hour", "2 Hours", "4 Hours",
    "8 Hours",    "12 Hours",   "1 Day",      "1 Week", "Never"};
inline constexpr int kRefreshIntervalNever = 10;

// The interval of a DefaultRefresh code in days; std::nullopt for "Never" and for codes outside
// the list.
std::optional<double> RefreshIntervalDays(int code);

} // namespace brontle
