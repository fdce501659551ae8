/*
 * Converts store date-times to std::chrono calendar days and back to find the bucket starts around
 * a moment. DateBucketOf then places a day by testing those starts from the latest to the
 * earliest.
 */
#include "store/BRDateBoundaries.h"

#include "store/BRDatabase.h"

#include <chrono>
#include <cmath>

namespace brontle {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

// Store date-times count days from 30 December 1899; the calendar arithmetic is std::chrono's.
const sys_days kStoreEpoch = sys_days{std::chrono::year{1899} / 12 / 30};

sys_days ToCalendarDay(double dateTime) {
    // Flooring puts any time of a day on that day, and rounds times before the epoch downwards:
    // -0.5 becomes day -1.
    return kStoreEpoch + days{static_cast<long>(std::floor(dateTime))};
}

double FromCalendarDay(sys_days day) {
    return static_cast<double>((day - kStoreEpoch).count());
}

} // namespace

TDateBoundaries ComputeDateBoundaries(double now) {
    const sys_days today = ToCalendarDay(now);
    // weekday - Monday is the number of days since the last Monday (0 on a Monday).
    const sys_days monday = today - (std::chrono::weekday{today} - std::chrono::Monday);
    const year_month_day mondayDate{monday};
    const auto month = mondayDate.year() / mondayDate.month();
    const sys_days monthStart = sys_days{month / 1};
    // Month arithmetic on year_month carries into the year: January minus one month is December of
    // the year before.
    const sys_days previousMonthStart = sys_days{(month - std::chrono::months{1}) / 1};

    TDateBoundaries b;
    b.today = FromCalendarDay(today);
    b.yesterday = b.today - 1;
    b.weekStart = FromCalendarDay(monday);
    b.monthStart = FromCalendarDay(monthStart);
    b.previousMonthStart = FromCalendarDay(previousMonthStart);
    return b;
}

TDateBoundaries ComputeDateBoundaries() {
    return ComputeDateBoundaries(DatabaseNow());
}

TDateClock SystemDateClock() {
    return [] { return DatabaseNow(); };
}

std::optional<std::string_view> DateBucketOf(double day, const TDateBoundaries& b) {
    // On a Monday weekStart equals today, and on a Tuesday it equals yesterday, so on those days
    // no day falls in "This Week".
    if (day >= b.today)
        return kBucketToday;
    if (day >= b.yesterday)
        return kBucketYesterday;
    if (day >= b.weekStart)
        return kBucketThisWeek;
    if (day >= b.monthStart)
        return kBucketThisMonth;
    if (day >= b.previousMonthStart)
        return kBucketLastMonth;
    return std::nullopt;
}

} // namespace brontle
