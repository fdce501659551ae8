/*
 * Implements the XML-RPC value: factory functions place one variant alternative, and the typed
 * readers either convert between loosely matching types or raise EXmlRpcError through WrongType.
 * Alongside it, dateTime.iso8601 text is parsed and written, and converted to and from a local day
 * count from 30 December 1899. That conversion goes through Unix seconds, Hinnant's civil-day
 * algorithms and the C library's localtime_r, mktime and gmtime_r. Struct and array readers fall
 * back to shared empty statics, so callers can walk a value without checking its type first.
 */
#include "weblog/BRXmlRpcValue.h"

#include "store/BRDatabase.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace brontle {

namespace {

// Days from 1 January 1970 (Howard Hinnant's algorithms), and back.
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so 29 February is the last day of its year. Worked: 1970-01-01
    // gives y=1969, era=4, yoe=369, doy=306, doe=135080, and 4*146097+135080-719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    // The subtraction makes the division floor for negative day counts, so days before year 0 land
    // in the right 400-year era.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

// Works out to -25569: the day count's origin in Unix days, added in UtcFromLocalDayCount to turn
// day counts into Unix days.
constexpr std::int64_t kDay1899 = DaysFromCivil(1899, 12, 30);

// Consumes exactly `count` digits or nothing. On a non-digit, text is left unmoved, but value may
// already hold the digits read so far.
bool ReadDigits(std::string_view& text, std::size_t count, int& value) {
    if (text.size() < count)
        return false;
    value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    text.remove_prefix(count);
    return true;
}

bool Skip(std::string_view& text, char c) {
    if (text.empty() || text.front() != c)
        return false;
    text.remove_prefix(1);
    return true;
}

int DaysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

// Example: 2.5 prints as "2.5000000000" and trims to "2.5"; 3.0 trims through "3." to "3". Because
// %.10f always writes a point, trimming never eats zeros of the whole part. The buffer leaves room
// for the largest finite double's 309 integer digits.
std::string XmlRpcDoubleText(double value) {
    if (!std::isfinite(value))
        return "0";
    // The protocol allows no exponent: fixed notation, trailing zeros dropped.
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.10f", value);
    std::string text = buffer;
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    // A tiny negative such as -1e-11 prints as "-0.0000000000" and trims to "-0", so it is folded
    // to "0".
    return text == "-0" ? "0" : text;
}

namespace {

// Being noreturn lets the readers below end on this call without a return statement.
[[noreturn]] void WrongType(const TXmlRpcValue& value, std::string_view wanted) {
    throw EXmlRpcError("XML-RPC value of type " + std::string(XmlRpcTypeName(value.type())) +
                       " where " + std::string(wanted) + " was expected");
}

} // namespace

std::optional<TXmlRpcDateTime> TXmlRpcDateTime::Parse(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' ||
                             text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\n' ||
                             text.back() == '\r'))
        text.remove_suffix(1);
    TXmlRpcDateTime d;
    if (!ReadDigits(text, 4, d.year))
        return std::nullopt;
    // A '-' right after the year selects the extended form, which then requires the second '-' as
    // well. Without one, both dashes must be absent, so "1998-0717" is refused.
    bool extended = Skip(text, '-');
    if (!ReadDigits(text, 2, d.month) || (extended && !Skip(text, '-')) ||
        !ReadDigits(text, 2, d.day) || !Skip(text, 'T') || !ReadDigits(text, 2, d.hour) ||
        !Skip(text, ':') || !ReadDigits(text, 2, d.minute) || !Skip(text, ':') ||
        !ReadDigits(text, 2, d.second))
        return std::nullopt;
    // The fraction accepts any number of digits and is discarded: seconds keep whole precision
    // only.
    if (Skip(text, '.') || Skip(text, ',')) {
        std::size_t digits = 0;
        while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9')
            ++digits;
        if (digits == 0)
            return std::nullopt;
        text.remove_prefix(digits);
    }
    if (Skip(text, 'Z')) {
        d.zoneMinutes = 0;
    } else if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        int sign = text.front() == '-' ? -1 : 1;
        text.remove_prefix(1);
        int hours = 0, minutes = 0;
        if (!ReadDigits(text, 2, hours))
            return std::nullopt;
        // The colon is optional, and the minutes may be left off altogether. Example: "-05" gives
        // -300, and "+0530" or "+05:30" gives 330.
        Skip(text, ':');
        if (!text.empty() && !ReadDigits(text, 2, minutes))
            return std::nullopt;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        d.zoneMinutes = sign * (hours * 60 + minutes);
    }
    // Any trailing text, such as a second zone or stray letters, rejects the whole value.
    if (!text.empty())
        return std::nullopt;
    // A second of 60 is let through for leap seconds. The day is checked against the real month
    // length, so 2023-02-29 fails while 2024-02-29 passes.
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > DaysInMonth(d.year, d.month) ||
        d.hour > 23 || d.minute > 59 || d.second > 60)
        return std::nullopt;
    return d;
}

std::string TXmlRpcDateTime::ToText() const {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%04d%02d%02dT%02d:%02d:%02d", year, month, day, hour,
                  minute, second);
    std::string text = buffer;
    // An engaged zone of 0 writes "Z". A negative offset such as -330 writes "-05:30".
    if (zoneMinutes) {
        if (*zoneMinutes == 0) {
            text += 'Z';
        } else {
            int offset = std::abs(*zoneMinutes);
            std::snprintf(buffer, sizeof buffer, "%c%02d:%02d", *zoneMinutes < 0 ? '-' : '+',
                          offset / 60, offset % 60);
            text += buffer;
        }
    }
    return text;
}

double TXmlRpcDateTime::ToLocalDayCount() const {
    if (!zoneMinutes)
        return DateTimeFromLocal(year, month, day, hour, minute, second);
    // These are Unix seconds for the instant. Example: 1970-01-01T02:00:00+02:00 gives 7200-7200 =
    // 0.
    std::int64_t utc =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
        hour * 3600 + minute * 60 + second - *zoneMinutes * 60;
    std::time_t t = static_cast<std::time_t>(utc);
    std::tm local{};
    // If the time cannot be converted to local time, the written fields are used as if they were
    // local already.
    if (localtime_r(&t, &local) == nullptr)
        return DateTimeFromLocal(year, month, day, hour, minute, second);
    return DateTimeFromLocal(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                             local.tm_min, local.tm_sec);
}

TXmlRpcDateTime TXmlRpcDateTime::UtcFromLocalDayCount(double dayCount) {
    if (!std::isfinite(dayCount))
        dayCount = 0;
    // Flooring splits the day from the time of day, also for negatives. Example: -0.25 gives whole
    // -1 and 18:00, i.e. 29 December 1899 at 18:00. Likewise 2.25 gives 1 January 1900 at 06:00.
    double whole = std::floor(dayCount);
    auto seconds = static_cast<std::int64_t>(std::llround((dayCount - whole) * 86400.0));
    auto days = static_cast<std::int64_t>(whole) + kDay1899;
    // Rounding a fraction just below 1 can reach 86400 seconds; that is carried into the next day.
    if (seconds >= 86400) {
        seconds -= 86400;
        ++days;
    }
    int year, month, day;
    CivilFromDays(days, year, month, day);
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = static_cast<int>(seconds / 3600);
    local.tm_min = static_cast<int>(seconds / 60 % 60);
    local.tm_sec = static_cast<int>(seconds % 60);
    // With -1, mktime decides itself whether daylight saving applies at that local time.
    local.tm_isdst = -1;
    std::time_t t = std::mktime(&local);
    std::tm utc{};
    TXmlRpcDateTime result;
    result.zoneMinutes = 0;
    // When mktime or gmtime_r fails, the local fields are returned without a zone, so they still
    // read as local time rather than as a false UTC.
    if (t == static_cast<std::time_t>(-1) || gmtime_r(&t, &utc) == nullptr) {
        result.year = year;
        result.month = month;
        result.day = day;
        result.hour = static_cast<int>(seconds / 3600);
        result.minute = static_cast<int>(seconds / 60 % 60);
        result.second = static_cast<int>(seconds % 60);
        result.zoneMinutes.reset();
        return result;
    }
    result.year = utc.tm_year + 1900;
    result.month = utc.tm_mon + 1;
    result.day = utc.tm_mday;
    result.hour = utc.tm_hour;
    result.minute = utc.tm_min;
    result.second = utc.tm_sec;
    return result;
}

// --- Values
// ---------------------------------------------------------------------------------------

static_assert(sizeof(TXmlRpcValue) <= 40, "a value stays small: answers hold many of them");

// Each factory starts from a nil value and emplaces one alternative; type() then reports it by
// index.
TXmlRpcValue TXmlRpcValue::Int(std::int64_t value) {
    TXmlRpcValue v;
    v.data_.emplace<std::int64_t>(value);
    return v;
}

TXmlRpcValue TXmlRpcValue::Boolean(bool value) {
    TXmlRpcValue v;
    v.data_.emplace<bool>(value);
    return v;
}

TXmlRpcValue TXmlRpcValue::Double(double value) {
    TXmlRpcValue v;
    v.data_.emplace<double>(value);
    return v;
}

TXmlRpcValue TXmlRpcValue::String(std::string text) {
    TXmlRpcValue v;
    v.data_.emplace<std::string>(std::move(text));
    return v;
}

TXmlRpcValue TXmlRpcValue::DateTime(TXmlRpcDateTime value) {
    TXmlRpcValue v;
    v.data_.emplace<TXmlRpcDateTime>(value);
    return v;
}

// A separate wrapper type keeps base64 bytes apart from a string's text in the variant, although
// both hold a std::string.
TXmlRpcValue TXmlRpcValue::Base64(std::string bytes) {
    TXmlRpcValue v;
    v.data_.emplace<TBytes>(TBytes{std::move(bytes)});
    return v;
}

TXmlRpcValue TXmlRpcValue::Struct(std::vector<TXmlRpcMember> members) {
    TXmlRpcValue v;
    v.data_.emplace<std::vector<TXmlRpcMember>>(std::move(members));
    return v;
}

TXmlRpcValue TXmlRpcValue::Array(std::vector<TXmlRpcValue> items) {
    // type() reads the type from the alternative's index.
    static_assert(std::variant_size_v<TData> == static_cast<std::size_t>(TXmlRpcType::Array) + 1);
    static_assert(
        std::is_same_v<
            std::variant_alternative_t<static_cast<std::size_t>(TXmlRpcType::DateTime), TData>,
            TXmlRpcDateTime>);
    TXmlRpcValue v;
    v.data_.emplace<std::vector<TXmlRpcValue>>(std::move(items));
    return v;
}

// Only the four scalar types that have a plain text form are accepted. A dateTime or base64
// raises, even though it holds text.
std::string TXmlRpcValue::AsText() const {
    switch (type()) {
    case TXmlRpcType::String:
        return std::get<std::string>(data_);
    case TXmlRpcType::Int:
        return std::to_string(std::get<std::int64_t>(data_));
    case TXmlRpcType::Boolean:
        return std::get<bool>(data_) ? "1" : "0";
    case TXmlRpcType::Double:
        return XmlRpcDoubleText(std::get<double>(data_));
    default:
        WrongType(*this, "text");
    }
}

std::int64_t TXmlRpcValue::AsInt() const {
    if (const auto* number = std::get_if<std::int64_t>(&data_))
        return *number;
    // Only spaces are trimmed. from_chars accepts no leading '+', and the end check rejects
    // trailing text, so " 42 " reads 42 while "+5", "42abc", "" and out-of-range numbers all
    // raise.
    if (const auto* string = std::get_if<std::string>(&data_)) {
        std::string_view text = *string;
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        while (!text.empty() && text.back() == ' ')
            text.remove_suffix(1);
        std::int64_t value = 0;
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error == std::errc() && end == text.data() + text.size() && !text.empty())
            return value;
    }
    WrongType(*this, "int");
}

bool TXmlRpcValue::AsBoolean() const {
    if (const auto* flag = std::get_if<bool>(&data_))
        return *flag;
    // A string "1" or "true" is not converted and raises.
    if (const auto* number = std::get_if<std::int64_t>(&data_))
        return *number != 0;
    WrongType(*this, "boolean");
}

double TXmlRpcValue::AsLocalDayCount() const {
    if (const auto* date = std::get_if<TXmlRpcDateTime>(&data_))
        return date->ToLocalDayCount();
    // A NaN or infinite double is refused here and falls through to the error.
    if (const auto* number = std::get_if<double>(&data_); number && std::isfinite(*number))
        return *number;
    if (const auto* text = std::get_if<std::string>(&data_)) {
        if (auto parsed = TXmlRpcDateTime::Parse(*text))
            return parsed->ToLocalDayCount();
    }
    WrongType(*this, "dateTime.iso8601");
}

// A string's text is accepted too, so a server that sends bytes untyped still reads.
const std::string& TXmlRpcValue::Bytes() const {
    if (const auto* bytes = std::get_if<TBytes>(&data_))
        return bytes->bytes;
    if (const auto* text = std::get_if<std::string>(&data_))
        return *text;
    WrongType(*this, "base64");
}

double TXmlRpcValue::DoubleValue() const {
    const auto* number = std::get_if<double>(&data_);
    return number ? *number : 0.0;
}

const TXmlRpcDateTime& TXmlRpcValue::DateTimeValue() const {
    // These fallbacks are function-local statics, so the returned reference stays valid for the
    // whole program.
    static const TXmlRpcDateTime none;
    const auto* date = std::get_if<TXmlRpcDateTime>(&data_);
    return date ? *date : none;
}

const std::vector<TXmlRpcMember>& TXmlRpcValue::Members() const {
    static const std::vector<TXmlRpcMember> none;
    const auto* members = std::get_if<std::vector<TXmlRpcMember>>(&data_);
    return members ? *members : none;
}

const std::vector<TXmlRpcValue>& TXmlRpcValue::Items() const {
    static const std::vector<TXmlRpcValue> none;
    const auto* items = std::get_if<std::vector<TXmlRpcValue>>(&data_);
    return items ? *items : none;
}

// This is a linear scan, so the first of repeated names wins. On a non-struct, Members() is empty
// and the result is nullptr.
const TXmlRpcValue* TXmlRpcValue::Find(std::string_view name) const {
    for (const auto& member : Members())
        if (member.first == name)
            return &member.second;
    return nullptr;
}

const TXmlRpcValue& TXmlRpcValue::Member(std::string_view name) const {
    // The type is checked first, so a non-struct reports the wrong type instead of a missing
    // member.
    if (!Is(TXmlRpcType::Struct))
        WrongType(*this, "struct");
    if (const TXmlRpcValue* found = Find(name))
        return *found;
    throw EXmlRpcError("XML-RPC struct member \"" + std::string(name) + "\" is missing");
}

// Returning *this lets calls chain, as in Struct().Add("a", x).Add("b", y). Adding a duplicate
// name keeps both members.
TXmlRpcValue& TXmlRpcValue::Add(std::string name, TXmlRpcValue value) {
    auto* members = std::get_if<std::vector<TXmlRpcMember>>(&data_);
    if (!members)
        WrongType(*this, "struct");
    members->emplace_back(std::move(name), std::move(value));
    return *this;
}

TXmlRpcValue& TXmlRpcValue::Append(TXmlRpcValue value) {
    auto* items = std::get_if<std::vector<TXmlRpcValue>>(&data_);
    if (!items)
        WrongType(*this, "array");
    items->push_back(std::move(value));
    return *this;
}

std::string_view XmlRpcTypeName(TXmlRpcType type) {
    switch (type) {
    case TXmlRpcType::Nil:
        return "nil";
    case TXmlRpcType::Int:
        return "int";
    case TXmlRpcType::Boolean:
        return "boolean";
    case TXmlRpcType::Double:
        return "double";
    case TXmlRpcType::String:
        return "string";
    case TXmlRpcType::DateTime:
        return "dateTime.iso8601";
    case TXmlRpcType::Base64:
        return "base64";
    case TXmlRpcType::Struct:
        return "struct";
    case TXmlRpcType::Array:
        return "array";
    }
    // Only reached for a value outside the enumeration.
    return "unknown";
}

} // namespace brontle
