/*
 * Converts between day counts and amount-and-unit pairs, taking a month as 30 days, and maps
 * refresh-interval codes to fractions of a day.
 */
#include "settings/TimeSpan.h"

namespace brontle {

int TimeSpanToDays(int amount, int unit) {
    switch (unit) {
    case kTimeSpanWeeks:
        return amount * 7;
    case kTimeSpanMonths:
        return amount * 30;
    default:
        return amount;
    }
}

TimeSpanAmount DaysToTimeSpan(int days) {
    // Months are tried before weeks: 210 days gives 7 months, 14 gives 2 weeks, and 10 gives 10
    // days.
    if (days % 30 == 0)
        return {days / 30, kTimeSpanMonths};
    if (days % 7 == 0)
        return {days / 7, kTimeSpanWeeks};
    return {days, kTimeSpanDays};
}

int TimeSpanDisplayDivisor(int days) {
    if (days == 0)
        return 1;
    if (days % 30 == 0)
        return 30;
    if (days % 7 == 0)
        return 7;
    return 1;
}

std::optional<double> RefreshIntervalDays(int code) {
    static constexpr double kDays[] = {1.0 / 96, 1.0 / 48, 1.0 / 32, 1.0 / 24, 1.0 / 12,
                                       1.0 / 6,  1.0 / 3,  1.0 / 2,  1.0,      7.0};
    // Codes 0 to 9 index kDays; for example, code 0 gives 1/96 of a day, which is 15 minutes.
    if (code < 0 || code >= kRefreshIntervalNever)
        return std::nullopt;
    return kDays[code];
}

} // namespace brontle
