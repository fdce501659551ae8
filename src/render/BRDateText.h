#pragma once
// The date text shown to users: the locale's abbreviated day name, its short date and its short
// time, separated by blanks ("Fri 03/04/2005 10:20" in the C locale).
#include <string>

namespace brontle {

// dateTime is a day count since 30 December 1899 with the time of day as fraction (local time).
// The locale is the environment's (LC_ALL, LC_TIME, LANG); when that names no installed locale
// the C locale is used. The result is UTF-8 whatever the locale's own character set.
std::string DateTimeToDateText(double dateTime);

} // namespace brontle
