#pragma once
// Reading the date texts that feeds carry (ISO 8601 / W3C date-times and RFC 822 dates) into
// date-times: day counts since 30 December 1899 with the time of day as fraction, in local time.
//
// UTC is turned into local time with the zone offset in force at that instant (so a summer date
// read in winter keeps its summer offset).
#include <stdexcept>
#include <string>
#include <string_view>

namespace brontle {

// A date text that the ISO 8601 reading cannot take.
class EDateConvertError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The fixed-position ISO 8601 reading: "YYYY-MM-DDThh:mm:ss", an optional fraction and an
// optional zone ("Z", "+11:00", "-05:00"). Year, month, day, hour, minute and second are read at
// their fixed places, digits only. A date alone ("YYYY-MM-DD") is midnight UTC. Raises
// EDateConvertError for anything else and for a date or time that does not exist.
double ISO8601ToDateTime(std::string_view text);

// The RFC 822 reading without zone conversion: an optional weekday and comma, day and English
// month name (either order), the year (two digits: below 80 is 20xx, else 19xx), optionally
// "hh:mm[:ss]" with AM or PM. The time is taken as it stands. 0 on any error.
double RFC822ToDateTime(std::string_view text);
// The same, with the zone after the time applied (a numeric "+hhmm"/"-hhmm", also "+hh:mm"; zone
// names such as "GMT" or "EST" count as offset 0) and the result turned into local time. 0 on
// any error.
double RFC822ToLocalDateTime(std::string_view text);

// The published date of an item's raw date text: the current time for an empty text; else the
// ISO reading; when it raises, the RFC 822 reading with zone conversion, then without; a result
// before 9 April 1900 (below 100) counts as none, and none gives the current time.
double PublishedDateFromRaw(std::string_view raw);
// The same with the current time given.
double PublishedDateFromRaw(std::string_view raw, double now);

// The current local time as a day count.
double LocalDateTimeNow();
// A UTC day count as local time, with the offset in force at that instant.
double UtcToLocalDateTime(double utc);
// A date and time as a day count; false when the date or the time does not exist (year 1 to
// 9999, hour below 24, minute and second below 60, milliseconds below 1000).
bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                       int millisecond, double& value);
// "YYYY-MM-DDTHH:MM:SS" of a day count (seconds rounded); empty outside years 1 to 9999.
std::string FormatIsoDateTime(double dateTime);

} // namespace brontle
