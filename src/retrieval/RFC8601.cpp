/*
 * Turns feed date texts into local day counts since 30 December 1899 and back into ISO text. The
 * ISO reader takes fields at fixed offsets. The RFC 822 reader walks the text with TDateScanner
 * through ReadRfc822 and leaves the zone text in `rest` for ZoneMinutes. Both readers validate and
 * encode through TryEncodeDateTime, which counts civil days with DaysFromCivil and adds
 * kUnixEpochDay. UtcToLocalDateTime then applies the offset in force at that instant.
 * PublishedDateFromRaw tries the readers in turn, and FormatIsoDateTime goes the other way through
 * CivilFromDays.
 */
#include "retrieval/RFC8601.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace brontle {

namespace {

// Days from 1 January 1970 to the civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts years from March, so a leap day falls at the end of the shifted year. Trace
    // 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080, and 4*146097+135080-719468 gives 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    // Inverse of DaysFromCivil: shifts day 0 to 1 March of year 0, then takes 400-year eras and
    // years of era. The month is counted from March, so a result of January or February belongs to
    // the following year.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

// 30 December 1899, day 0 of a date-time, counted from 1 January 1970.
constexpr std::int64_t kUnixEpochDay = 25569;

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : days[static_cast<std::size_t>(month - 1)];
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Exactly count decimal digits at pos.
bool ReadDigits(std::string_view text, std::size_t pos, std::size_t count, int& value) {
    // Checking pos against the size first keeps text.size() - pos from wrapping around below zero.
    if (pos > text.size() || text.size() - pos < count || count == 0)
        return false;
    value = 0;
    for (std::size_t i = pos; i < pos + count; ++i) {
        if (!IsDigit(text[i]))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// An optional sign and digits filling the whole text.
bool ReadSignedInteger(std::string_view text, int& value) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // At most six digits, so v stays well inside int.
    if (text.empty() || text.size() > 6)
        return false;
    int v = 0;
    for (char c : text) {
        if (!IsDigit(c))
            return false;
        v = v * 10 + (c - '0');
    }
    value = negative ? -v : v;
    return true;
}

// The milliseconds of the decimal fraction whose digits start at pos (up to three digits count).
int FractionMilliseconds(std::string_view text, std::size_t pos) {
    int ms = 0;
    int scale = 100;
    // A fourth and later digit meets scale 0 and adds nothing: ".1239" gives 100+20+3 = 123.
    for (std::size_t i = pos; i < text.size() && IsDigit(text[i]); ++i) {
        ms += (text[i] - '0') * scale;
        scale /= 10;
    }
    return ms;
}

// --- RFC 822 ------------------------------------------------------------------------------------

class TDateScanner {
public:
    explicit TDateScanner(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ >= text_.size(); }
    // Past the end it yields '\0', which no digit, letter or separator test accepts, so callers
    // need no bounds checks.
    char Peek(std::size_t ahead = 0) const {
        return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
    }
    void SkipBlanks() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\r' || Peek() == '\n'))
            ++pos_;
    }
    // Blanks, commas, dashes and slashes between the parts of a date.
    void SkipDateSeparators() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == ',' || Peek() == '-' ||
                            Peek() == '/' || Peek() == '\r' || Peek() == '\n'))
            ++pos_;
    }
    std::string_view Word() {
        const std::size_t start = pos_;
        while (!AtEnd() && IsLetter(Peek()))
            ++pos_;
        return text_.substr(start, pos_ - start);
    }
    // Up to maxDigits digits; false when there is none.
    bool Number(int& value, std::size_t& digits, std::size_t maxDigits = 4) {
        value = 0;
        digits = 0;
        // Stops at maxDigits even if more digits follow: "2005" read with 2 takes "20".
        while (!AtEnd() && IsDigit(Peek()) && digits < maxDigits) {
            value = value * 10 + (Peek() - '0');
            ++pos_;
            ++digits;
        }
        return digits > 0;
    }
    // True when digits followed by ':' come next.
    bool TimeAhead() const {
        // Only looks ahead and never moves pos_, so the caller can decide between a time and a
        // year.
        std::size_t i = 0;
        while (IsDigit(Peek(i)))
            ++i;
        return i > 0 && Peek(i) == ':';
    }
    bool Skip(char c) {
        if (Peek() != c)
            return false;
        ++pos_;
        return true;
    }
    std::string_view Rest() const { return AtEnd() ? std::string_view() : text_.substr(pos_); }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

bool SameWordPrefix(std::string_view word, std::string_view name) {
    // Compares only the first three letters, case-insensitively, so "March", "mar" and "MARZO" all
    // match "mar". Words of fewer than three letters never match.
    if (word.size() < 3)
        return false;
    for (std::size_t i = 0; i < 3; ++i)
        if (Lower(word[i]) != name[i])
            return false;
    return true;
}

int MonthOfName(std::string_view word) {
    static constexpr std::array<std::string_view, 12> months = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    for (std::size_t i = 0; i < months.size(); ++i)
        if (SameWordPrefix(word, months[i]))
            return static_cast<int>(i) + 1;
    return 0;
}

bool IsWeekdayName(std::string_view word) {
    static constexpr std::array<std::string_view, 7> days = {"mon", "tue", "wed", "thu",
                                                             "fri", "sat", "sun"};
    for (std::string_view day : days)
        if (SameWordPrefix(word, day))
            return true;
    return false;
}

bool ReadTime(TDateScanner& scan, int& hour, int& minute, int& second) {
    std::size_t digits = 0;
    // The hour may have one or two digits, while the minute must have exactly two.
    if (!scan.Number(hour, digits, 2) || !scan.Skip(':') || !scan.Number(minute, digits, 2) ||
        digits != 2)
        return false;
    second = 0;
    if (scan.Skip(':') && (!scan.Number(second, digits, 2) || digits != 2))
        return false;
    // A fraction of a second is read over and dropped.
    if (scan.Peek() == '.' && IsDigit(scan.Peek(1))) {
        scan.Skip('.');
        int ignored = 0;
        // Consumes the fraction four digits at a time until no digit is left.
        while (scan.Number(ignored, digits, 4)) {
        }
    }
    return true;
}

// Reads the date and time; rest is what follows them (the zone, if any).
bool ReadRfc822(std::string_view text, double& value, std::string_view& rest) {
    TDateScanner scan(text);
    scan.SkipBlanks();
    int day = 0, month = 0, year = 0;
    std::size_t yearDigits = 0, digits = 0;
    // A leading word is a weekday, a month, or a weekday followed by a month, as in the asctime
    // form.
    if (IsLetter(scan.Peek())) {
        std::string_view word = scan.Word();
        // The MonthOfName test keeps a month name without a comma from being skipped as a weekday.
        if (scan.Skip(',') || (MonthOfName(word) == 0 && IsWeekdayName(word))) {
            scan.SkipDateSeparators();
            if (IsLetter(scan.Peek()))
                word = scan.Word();
            else
                word = {};
        }
        if (!word.empty()) {
            // Month first: "Mar 04 2005", or the asctime form "Fri Mar  4 10:20:30 2005".
            month = MonthOfName(word);
            scan.SkipDateSeparators();
            if (month == 0 || !scan.Number(day, digits, 2))
                return false;
        }
    }
    // Day-first form: "Fri, 04 Mar 2005 ..." reaches here with day 04 and then month 3.
    if (month == 0) {
        if (!scan.Number(day, digits, 2))
            return false;
        scan.SkipDateSeparators();
        month = MonthOfName(scan.Word());
        if (month == 0)
            return false;
    }
    scan.SkipDateSeparators();
    int hour = 0, minute = 0, second = 0;
    bool timeRead = false;
    // Here a time comes before the year only in the asctime form: "Mar  4 10:20:30 2005".
    if (scan.TimeAhead()) {
        if (!ReadTime(scan, hour, minute, second))
            return false;
        timeRead = true;
        scan.SkipBlanks();
    }
    if (!scan.Number(year, yearDigits, 4))
        return false;
    // A fifth digit makes the year invalid instead of letting it be read as two numbers.
    if (IsDigit(scan.Peek()))
        return false;
    // Any year of one or two digits is shifted: "05" becomes 2005, "99" becomes 1999, "5" becomes
    // 2005.
    if (yearDigits <= 2)
        year += year < 80 ? 2000 : 1900;
    scan.SkipBlanks();
    if (!timeRead && scan.TimeAhead()) {
        if (!ReadTime(scan, hour, minute, second))
            return false;
        scan.SkipBlanks();
    }
    // Only a two-letter word "am" or "pm" in any case is taken. "12 AM" becomes 0, "1 PM" becomes
    // 13, and "13 PM" is refused.
    if (IsLetter(scan.Peek()) && IsLetter(scan.Peek(1)) && !IsLetter(scan.Peek(2)) &&
        Lower(scan.Peek(1)) == 'm' && (Lower(scan.Peek()) == 'a' || Lower(scan.Peek()) == 'p')) {
        const bool pm = Lower(scan.Peek()) == 'p';
        scan.Word();
        if (hour > 12)
            return false;
        if (pm && hour < 12)
            hour += 12;
        else if (!pm && hour == 12)
            hour = 0;
        scan.SkipBlanks();
    }
    // Trailing blanks are trimmed so that ZoneMinutes sees "+0100" without line endings.
    rest = scan.Rest();
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r' ||
                             rest.back() == '\n'))
        rest.remove_suffix(1);
    return TryEncodeDateTime(year, month, day, hour, minute, second, 0, value);
}

// The numeric zone "+hhmm" / "-hhmm" (or "+hh:mm") in minutes; names and anything else are 0.
int ZoneMinutes(std::string_view zone) {
    // Names such as "GMT" and short forms such as "+01" fall here and give 0. "-0530" gives -330,
    // and "+01:00" is read with its minutes at index 4.
    if (zone.size() <= 4 || (zone[0] != '+' && zone[0] != '-'))
        return 0;
    int hours = 0, minutes = 0;
    std::size_t minutesAt = zone[3] == ':' ? 4 : 3;
    if (!ReadDigits(zone, 1, 2, hours) || !ReadDigits(zone, minutesAt, 2, minutes))
        return 0;
    const int total = hours * 60 + minutes;
    return zone[0] == '-' ? -total : total;
}

} // namespace

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second,
                       int millisecond, double& value) {
    // This check is the only place dates are validated for both readers, so 29 February passes
    // only in leap years.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || millisecond < 0 || millisecond > 999)
        return false;
    const std::int64_t days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
        kUnixEpochDay;
    // Example: 12:00:00 adds 43200/86400 = 0.5 to the day count.
    const double seconds = hour * 3600.0 + minute * 60.0 + second + millisecond / 1000.0;
    value = static_cast<double>(days) + seconds / 86400.0;
    return true;
}

double UtcToLocalDateTime(double utc) {
    // Whole seconds since 1970 for localtime_r. A non-finite input or a failed conversion returns
    // the UTC value unchanged.
    const double unixSeconds = std::floor((utc - static_cast<double>(kUnixEpochDay)) * 86400.0);
    if (!std::isfinite(unixSeconds))
        return utc;
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return utc;
    // tm_gmtoff is in seconds east of UTC, so an offset of +3600 adds 1/24 of a day.
    return utc + static_cast<double>(local.tm_gmtoff) / 86400.0;
}

double LocalDateTimeNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const double unixSeconds =
        static_cast<double>(duration_cast<milliseconds>(now.time_since_epoch()).count()) / 1000.0;
    return UtcToLocalDateTime(unixSeconds / 86400.0 + static_cast<double>(kUnixEpochDay));
}

double ISO8601ToDateTime(std::string_view text) {
    int year = 0, month = 0, day = 0;
    // The separators at indexes 4, 7, 10, 13 and 16 are never checked; only the digit fields are.
    if (!ReadDigits(text, 0, 4, year) || !ReadDigits(text, 5, 2, month) ||
        !ReadDigits(text, 8, 2, day))
        throw EDateConvertError("'" + std::string(text) + "' is not a valid ISO 8601 date");
    double value = 0;
    // A W3C date without a time stands for the start of that day in UTC.
    if (text.size() == 10) {
        if (!TryEncodeDateTime(year, month, day, 0, 0, 0, 0, value))
            throw EDateConvertError("'" + std::string(text) + "' is not a valid date");
        return UtcToLocalDateTime(value);
    }
    int hour = 0, minute = 0, second = 0;
    if (!ReadDigits(text, 11, 2, hour) || !ReadDigits(text, 14, 2, minute) ||
        !ReadDigits(text, 17, 2, second))
        throw EDateConvertError("'" + std::string(text) + "' is not a valid ISO 8601 date");

    // The fraction's digits end where the zone starts, whether that is "+hh:mm" or "Z".
    int millisecond = 0;
    // The date and time fields contain no '.', so the first dot found starts the fraction: ".25"
    // gives 250 ms.
    if (const std::size_t dot = text.find('.'); dot != std::string_view::npos)
        millisecond = FractionMilliseconds(text, dot + 1);

    int offsetMinutes = 0;
    // The search starts at the seconds, so a colon it finds belongs to the zone. For
    // "...T10:20:30+11:00" the colon is at 22 and hoursText is "+11". "Z" has no colon and keeps
    // offset 0.
    if (const std::size_t colon = text.find(':', 17);
        colon != std::string_view::npos && colon >= 3) {
        int zoneHours = 0, zoneMinutes = 0;
        const std::string_view hoursText = text.substr(colon - 3, 3);
        if (!ReadSignedInteger(hoursText, zoneHours))
            zoneHours = 0;
        if (!ReadSignedInteger(text.substr(colon + 1, 2), zoneMinutes) || zoneMinutes < 0)
            zoneMinutes = 0;
        offsetMinutes = std::abs(zoneHours) * 60 + zoneMinutes;
        // The sign belongs to the whole offset, "-00:30" included.
        if (hoursText.front() == '-')
            offsetMinutes = -offsetMinutes;
    }
    if (!TryEncodeDateTime(year, month, day, hour, minute, second, millisecond, value))
        throw EDateConvertError("'" + std::string(text) + "' is not a valid date and time");
    // The offset is subtracted to reach UTC: 10:00 at +11:00 becomes 23:00 UTC of the day before.
    return UtcToLocalDateTime(value - offsetMinutes / 1440.0);
}

double RFC822ToDateTime(std::string_view text) {
    double value = 0;
    std::string_view rest;
    // Whatever follows the time, the zone included, is ignored, and 0 signals failure.
    return ReadRfc822(text, value, rest) ? value : 0;
}

double RFC822ToLocalDateTime(std::string_view text) {
    double value = 0;
    std::string_view rest;
    if (!ReadRfc822(text, value, rest))
        return 0;
    return UtcToLocalDateTime(value - ZoneMinutes(rest) / 1440.0);
}

double PublishedDateFromRaw(std::string_view raw, double now) {
    if (raw.empty())
        return now;
    // Most feeds write RFC 822 dates, which the ISO reader would refuse by an exception at its
    // first look; that look is made here without one.
    int year = 0, month = 0, day = 0;
    // Only texts of the form "dddd?dd?dd" go to the ISO reader; other shapes go straight to the
    // RFC 822 readers.
    if (ReadDigits(raw, 0, 4, year) && ReadDigits(raw, 5, 2, month) && ReadDigits(raw, 8, 2, day)) {
        try {
            return ISO8601ToDateTime(raw);
        } catch (const EDateConvertError&) {
        }
    }
    double value = RFC822ToLocalDateTime(raw);
    // A result below 100 covers the 0 of a failed reading. The zone-free reading is tried next,
    // then the current time is used.
    if (value < 100)
        value = RFC822ToDateTime(raw);
    return value < 100 ? now : value;
}

double PublishedDateFromRaw(std::string_view raw) {
    return PublishedDateFromRaw(raw, LocalDateTimeNow());
}

std::string FormatIsoDateTime(double dateTime) {
    if (!std::isfinite(dateTime))
        return {};
    // Rounding to whole seconds first means 23:59:59.6 prints as the next day's 00:00:00.
    std::int64_t totalSeconds = std::llround(dateTime * 86400.0);
    std::int64_t days = totalSeconds / 86400;
    std::int64_t secondOfDay = totalSeconds % 86400;
    // Division truncates toward zero, so a negative count is moved down a day: -0.25 gives day -1
    // at 64800 s, 29 December 1899 18:00.
    if (secondOfDay < 0) {
        secondOfDay += 86400;
        --days;
    }
    int year = 0, month = 0, day = 0;
    // Subtracting kUnixEpochDay gives days since 1970, the count that CivilFromDays expects.
    CivilFromDays(days - kUnixEpochDay, year, month, day);
    if (year < 1 || year > 9999)
        return {};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d", year, month, day,
                  static_cast<int>(secondOfDay / 3600), static_cast<int>(secondOfDay / 60 % 60),
                  static_cast<int>(secondOfDay % 60));
    return buffer;
}

} // namespace brontle
