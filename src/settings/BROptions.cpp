/*
 * Keeps the program's settings in one section of an INI file. Each setting is described by a row
 * of kKeys: its name, type, default text, whether it is cached, whether it is secret, and an
 * optional integer range. TBROptions loads the cached keys into cache_ when it is built and on
 * Reload, while uncached keys are read from the file each time. Every write loads the file, sets
 * the values, saves the file and only then updates the cache, all under mutex_. Values travel as a
 * variant of bool, int, double or string, and date-times are written as 20 hex digits of an 80-bit
 * extended value. A few flags live in the registry instead, and Options() hands out one instance
 * that is never destroyed.
 */
#include "settings/BROptions.h"

#include "BrontleAddresses.h"

#include "platform/BRFeedHandler.h"
#include "platform/BRPaths.h"
#include "platform/BRRegistry.h"
#include "platform/BRSecrets.h"
#include "platform/IniFile.h"
#include "settings/TimeSpan.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace brontle {

namespace {

// Every key in the file is read from and written to this one section.
constexpr std::string_view kSection = "Default";
constexpr const char* kOptimiseKey = "RequestOptimiseDb";
constexpr const char* kOptimiseValue = "Optimise";
constexpr const char* kFirst20f3RunValue = "First20f3Run";

using T = OptionType;
using I = OptionId;
// These fill the cached column of each kKeys row. A cached key is read from cache_, an uncached
// one from the file on every read.
constexpr bool C = true;  // cached
constexpr bool U = false; // uncached

// Only integer keys may carry a range, which the static_assert further down enforces.
constexpr OptionRange Range(int minimum, int maximum) {
    return {true, minimum, maximum};
}
// Window coordinates and sizes: what a 16-bit X11 screen can hold.
constexpr OptionRange kScreenSize = Range(0, 32767);
// A window position may be negative as well, across the whole signed 16-bit span.
constexpr OptionRange kScreenPosition = Range(-32768, 32767);
// Item list columns: a width in pixels, a position among the grid's columns.
constexpr OptionRange kColumnWidth = Range(0, 32767);
// Column positions are indexes from 0 to 99.
constexpr OptionRange kColumnPosition = Range(0, 99);
// Time-span amounts: the dialogs offer 1 to 999; 0 is what a day count of 0 is stored as.
constexpr OptionRange kSpanAmount = Range(0, 999);

// clang-format off
constexpr std::array<OptionKey, kOptionCount> kKeys = {{
    {I::CurrentStyle,                "CurrentStyle",                T::String,   "Classic",       C, false},
    {I::MarkAsReadOnSelection,       "MarkAsReadOnSelection",       T::Boolean,  "TRUE",          C, false},
    {I::SecondsWaitBeforeMarkAsRead, "SecondsWaitBeforeMarkAsRead", T::Integer,  "1",             C, false, Range(0, 99)},
    {I::RemoveUnsafeHtml,            "RemoveUnsafeHtml",            T::Boolean,  "TRUE",          C, false},
    {I::ExpandIndividual,            "ExpandIndividual",            T::Boolean,  "TRUE",          C, false},
    {I::ExpandOverView,              "ExpandOverView",              T::Boolean,  "TRUE",          C, false},
    {I::OverViewItems,               "OverViewItems",               T::Integer,  "25",            C, false, Range(1, 999)},
    {I::OnlyShowUnread,              "OnlyShowUnread",              T::Boolean,  "FALSE",         C, false},
    {I::UseOverView,                 "UseOverView",                 T::Boolean,  "TRUE",          C, false},
    {I::UseAutoPreview,              "UseAutoPreview",              T::Boolean,  "FALSE",         C, false},
    {I::UseGroupBy,                  "UseGroupBy",                  T::Boolean,  "TRUE",          C, false},
    {I::SortBy,                      "SortBy",                      T::String,   "PublishedDate", C, false},
    {I::SortByDir,                   "SortByDir",                   T::Boolean,  "FALSE",         C, false},
    {I::NewBrowserWindow,            "NewBrowserWindow",            T::Boolean,  "FALSE",         C, false},
    {I::BlockPopup,                  "BlockPopup",                  T::Boolean,  "TRUE",          U, false},
    {I::BrowsePermalink,             "BrowsePermalink",             T::Boolean,  "TRUE",          U, false},
    {I::HomeAddress,                 "HomeAddress",                 T::String,   kDefaultHomeAddress, C, false},
    {I::DefaultSearch,               "DefaultSearch",               T::Integer,  "0",             U, false},
    {I::SearchEngines,               "SearchEngines",               T::String,   "",              U, false},
    {I::ShowButtons,                 "ShowButtons",                 T::Integer,  "1",             U, false},
    {I::ShowSearchPanel,             "ShowSearchPanel",             T::Boolean,  "FALSE",         U, false},
    {I::DisplayTutorial,             "DisplayTutorial",             T::Boolean,  "TRUE",          U, false},

    {I::DefaultRefresh,              "DefaultRefresh",              T::Integer,  "5",             C, false, Range(0, 10)},
    {I::MaxConnection,               "MaxConnection",               T::Integer,  "10",            C, false, Range(1, 999)},
    {I::RefreshComments,             "RefreshComments",             T::Boolean,  "TRUE",          C, false},
    {I::FlaggedComments,             "FlaggedComments",             T::Boolean,  "FALSE",         C, false},
    {I::RefreshCommentTimeAmount,    "RefreshCommentTimeAmount",    T::Integer,  "7",             C, false, kSpanAmount},
    {I::RefreshCommentTimeSpan,      "RefreshCommentTimeSpan",      T::Integer,  "0",             C, false},
    {I::AutoDelete,                  "AutoDelete",                  T::Boolean,  "FALSE",         U, false},
    {I::AutoArchiveTimeAmount,       "AutoArchiveTimeAmount",       T::Integer,  "2",             C, false, kSpanAmount},
    {I::AutoArchiveTimeSpan,         "AutoArchiveTimeSpan",         T::Integer,  "1",             C, false},
    {I::IncludeUnread,               "IncludeUnread",               T::Boolean,  "FALSE",         C, false},
    {I::IncludeFlagged,              "IncludeFlagged",              T::Boolean,  "FALSE",         C, false},
    {I::DesktopAlert,                "DesktopAlert",                T::Boolean,  "TRUE",          C, false},

    {I::ProxyOption,                 "ProxyOption",                 T::Integer,  "0",             C, false},
    {I::CustomProxyHost,             "CustomProxyHost",             T::String,   "",              C, false},
    {I::CustomProxyPort,             "CustomProxyPort",             T::Integer,  "0",             C, false, Range(0, 65535)},
    {I::CustomProxyUsername,         "CustomProxyUsername",         T::String,   "",              C, false},
    {I::CustomProxyPassword,         "CustomProxyPassword",         T::String,   "",              C, true},
    {I::AuthenticateProxy,           "AuthenticateProxy",           T::Boolean,  "FALSE",         C, false},
    {I::BypassProxy,                 "BypassProxy",                 T::Boolean,  "FALSE",         U, false},

    {I::ShowInSysTray,               "ShowInSysTray",               T::Integer,  "0",             C, false},
    {I::FirstTimeMinimise,           "FirstTimeMinimise",           T::Boolean,  "TRUE",          C, false},
    {I::CheckDefault,                "CheckDefault",                T::Boolean,  "TRUE",          U, false},
    {I::UserLand,                    "UserLand",                    T::Boolean,  "FALSE",         U, false},
    {I::CheckUpdates,                "CheckUpdates",                T::Boolean,  "TRUE",          U, false},
    {I::UpdateManifestLocation,      "UpdateManifestLocation",      T::String,   BRONTLE_UPDATE_MANIFEST_URL, C, false},
    {I::UpdateManifestEtag,          "UpdateManifestEtag",          T::String,   "",              U, false},
    {I::UpdateManifestLastModified,  "UpdateManifestLastModified",  T::String,   "",              U, false},
    {I::ImportDone,                  "ImportDone",                  T::Boolean,  "FALSE",         U, false},
    {I::DefaultOpmlImported,         "DefaultOpmlImported",         T::Boolean,  "FALSE",         U, false},
    {I::PrompDatabaseOptimisation,   "PrompDatabaseOptimisation",   T::Boolean,  "TRUE",          U, false},
    {I::DatabaseOptimisationDays,    "DatabaseOptimisationDays",    T::Integer,  "30",            U, false, Range(1, 999 * 30)},
    {I::TimeSinceLastDatabaseOptimisation, "TimeSinceLastDatabaseOptimisation", T::DateTime, "0", U, false},
    {I::CheckMessenger,              "CheckMessenger",              T::Boolean,  "TRUE",          U, false},
    {I::AutoSignIn,                  "AutoSignIn",                  T::Boolean,  "TRUE",          U, false},
    {I::DifferentAccount,            "DifferentAccount",            T::Boolean,  "FALSE",         U, false},
    {I::MarkOutgoing,                "MarkOutgoing",                T::Boolean,  "TRUE",          U, false},

    {I::Height,                      "Height",                      T::Integer,  "800",           U, false, kScreenSize},
    {I::Width,                       "Width",                       T::Integer,  "1000",          U, false, kScreenSize},
    {I::Top,                         "Top",                         T::Integer,  "150",           U, false, kScreenPosition},
    {I::Left,                        "Left",                        T::Integer,  "150",           U, false, kScreenPosition},
    {I::IsMaximised,                 "IsMaximised",                 T::Boolean,  "FALSE",         U, false},
    {I::BrowserIsMaximised,          "BrowserIsMaximised",          T::Boolean,  "FALSE",         U, false},
    {I::BrowserOnRight,              "BrowserOnRight",              T::Boolean,  "FALSE",         U, false},
    {I::TitleColWidth,               "TitleColWidth",               T::Integer,  "64",            U, false, kColumnWidth},
    {I::PublishedDateColWidth,       "PublishedDateColWidth",       T::Integer,  "32",            U, false, kColumnWidth},
    {I::FirstSeenColWidth,           "FirstSeenColWidth",           T::Integer,  "0",             U, false, kColumnWidth},
    {I::AuthorColWidth,              "AuthorColWidth",              T::Integer,  "48",            U, false, kColumnWidth},
    {I::SubjectColWidth,             "SubjectColWidth",             T::Integer,  "0",             U, false, kColumnWidth},
    {I::StatusColPos,                "StatusColPos",                T::Integer,  "2",             U, false, kColumnPosition},
    {I::EnclosuresColPos,            "EnclosuresColPos",            T::Integer,  "3",             U, false, kColumnPosition},
    {I::TitleColPos,                 "TitleColPos",                 T::Integer,  "4",             U, false, kColumnPosition},
    {I::PublishedDateColPos,         "PublishedDateColPos",         T::Integer,  "5",             U, false, kColumnPosition},
    {I::FirstSeenColPos,             "FirstSeenColPos",             T::Integer,  "6",             U, false, kColumnPosition},
    {I::AuthorColPos,                "AuthorColPos",                T::Integer,  "7",             U, false, kColumnPosition},
    {I::SubjectColPos,               "SubjectColPos",               T::Integer,  "8",             U, false, kColumnPosition},
    {I::FlagColPos,                  "FlagColPos",                  T::Integer,  "9",             U, false, kColumnPosition},

    {I::PacingMilliseconds,          "PacingMilliseconds",          T::Integer,  "50",            U, false, Range(0, 60000)},
    {I::MaxFeedSizeBytes,            "MaxFeedSizeBytes",            T::Integer,  "52428800",      U, false, Range(0, 1 << 30)},
    {I::FeedTransferTimeoutSeconds,  "FeedTransferTimeoutSeconds",  T::Integer,  "120",           U, false, Range(0, 3600)},
    {I::BlockRemotePictures,         "BlockRemotePictures",         T::Boolean,  "FALSE",         C, false},
}};
// clang-format on

constexpr bool TableMatchesIds() {
    // Row i must carry OptionId i, because cache_ and DescribeOption look keys up by the id's
    // numeric value. The check runs at compile time.
    for (size_t i = 0; i < kKeys.size(); ++i)
        if (static_cast<size_t>(kKeys[i].id) != i || kKeys[i].name.empty())
            return false;
    return true;
}
static_assert(TableMatchesIds(), "every OptionId needs its row, in enum order");

// Reads a default text of digits with an optional leading minus and does no checking; "-5" gives
// -5. It is used only on the default texts of integer keys that have a range.
constexpr int ConstantInt(std::string_view text) {
    bool negative = !text.empty() && text.front() == '-';
    int value = 0;
    for (char c : negative ? text.substr(1) : text)
        value = value * 10 + (c - '0');
    return negative ? -value : value;
}

// The type test comes first and short-circuits, so only integer defaults reach ConstantInt. For
// example, SecondsWaitBeforeMarkAsRead's "1" must lie within 0 to 99.
constexpr bool RangesHoldTheirDefaults() {
    for (const OptionKey& key : kKeys)
        if (key.range.bounded &&
            (key.type != OptionType::Integer || key.range.minimum > key.range.maximum ||
             !key.range.Contains(ConstantInt(key.defaultText))))
            return false;
    return true;
}
static_assert(RangesHoldTheirDefaults(), "a range belongs to an integer key and holds its default");

// Lowers ASCII only, so key names compare the same whatever the locale.
char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [](char x, char y) { return Lower(x) == Lower(y); });
}

// Text made only of blanks gives an empty view; "  x \n" gives "x".
std::string_view Trim(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos)
        return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

// What the file gives back for a written string: one line, without surrounding blanks.
std::string AsStored(std::string_view value) {
    // Each line break becomes a blank before trimming, so "a\r\nb " becomes "a  b".
    std::string v(value);
    std::replace(v.begin(), v.end(), '\r', ' ');
    std::replace(v.begin(), v.end(), '\n', ' ');
    return std::string(Trim(v));
}

// std::to_chars writes the shortest text that reads back as the same double. If it fails, the text
// is "0".
std::string FormatDouble(double value) {
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("0");
}

// The whole trimmed text must be one number. "1.5x" is rejected, and so are "inf" and "nan", which
// from_chars reads but isfinite refuses.
std::optional<double> ParseDouble(std::string_view text) {
    text = Trim(text);
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Accepts either case and gives -1 for anything that is not a hex digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = Lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

} // namespace

// --- Value forms ------------------------------------------------------------------------------

std::string EncodeExtended80Hex(double value) {
    // Built from the bits of the double rather than by a long double store, so the file is the
    // same on machines whose long double is not the x87 format.
    uint64_t bits = 0;
    // memcpy reads the double's bits without breaking type aliasing.
    std::memcpy(&bits, &value, sizeof bits);
    // The sign becomes bit 15 of the 16-bit word that sits above the 64-bit mantissa.
    uint16_t sign = static_cast<uint16_t>(bits >> 63) << 15;
    int exponent = static_cast<int>(bits >> 52 & 0x7FF);
    uint64_t fraction = bits & ((uint64_t{1} << 52) - 1);
    uint64_t mantissa = 0;
    int exponent80 = 0;
    // Infinity and NaN keep the all-ones exponent and get the explicit integer bit. A NaN also
    // gets bit 62 and its fraction moved to the top.
    if (exponent == 0x7FF) {
        exponent80 = 0x7FFF;
        mantissa = uint64_t{1} << 63 | (fraction ? uint64_t{1} << 62 | fraction << 11 : 0);
    } else if (exponent == 0 && fraction == 0) {
        exponent80 = 0;
    } else if (exponent == 0) {
        // A subnormal double is a normal extended value: shift until the integer bit is set.
        mantissa = fraction << 11;
        // A subnormal double is fraction times 2^-1074. With the fraction shifted into bits 11 and
        // up, exponent 16383-1022 gives that same value, and each shift left then takes one off
        // the exponent.
        exponent80 = 16383 - 1022;
        while (!(mantissa >> 63)) {
            mantissa <<= 1;
            --exponent80;
        }
    } else {
        mantissa = uint64_t{1} << 63 | fraction << 11;
        // The exponent is rebiased from 1023 to 16383, and the integer bit that a double leaves
        // implicit is set explicitly. For 1.0 this gives exponent 0x3FFF and mantissa
        // 0x8000000000000000, which is written as "0000000000000080FF3F".
        exponent80 = exponent - 1023 + 16383;
    }
    unsigned char bytes[10];
    // The ten bytes go lowest first: the mantissa, then the sign and exponent word.
    for (int i = 0; i < 8; ++i)
        bytes[i] = static_cast<unsigned char>(mantissa >> (8 * i));
    uint16_t top = static_cast<uint16_t>(sign | exponent80);
    bytes[8] = static_cast<unsigned char>(top & 0xFF);
    bytes[9] = static_cast<unsigned char>(top >> 8);

    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string hex;
    // Each byte becomes two upper-case digits, high half first, so the result always has 20
    // characters.
    for (unsigned char b : bytes) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

std::optional<double> DecodeExtended80Hex(std::string_view hex) {
    hex = Trim(hex);
    if (hex.size() != 20)
        return std::nullopt;
    unsigned char bytes[10];
    for (size_t i = 0; i < 10; ++i) {
        int high = HexDigit(hex[2 * i]);
        int low = HexDigit(hex[2 * i + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        bytes[i] = static_cast<unsigned char>(high << 4 | low);
    }
    uint64_t mantissa = 0;
    // Rebuilds the mantissa from bytes 7 down to 0, the reverse of the encoding order.
    for (int i = 7; i >= 0; --i)
        mantissa = mantissa << 8 | bytes[i];
    int top = bytes[9] << 8 | bytes[8];
    bool negative = (top & 0x8000) != 0;
    int exponent = top & 0x7FFF;
    if (exponent == 0x7FFF)
        return std::nullopt; // infinity or NaN: not a point in time
    if (mantissa == 0)
        return negative ? -0.0 : 0.0;
    // Denormals use the smallest exponent with the integer bit clear.
    int power = (exponent == 0 ? 1 : exponent) - 16383 - 63;
    // Mantissas written by EncodeExtended80Hex have their low 11 bits clear, so converting them to
    // double loses nothing.
    double value = std::ldexp(static_cast<double>(mantissa), power);
    return negative ? -value : value;
}

// std::from_chars does not take a leading '+', so one is removed first. Text with anything after
// the digits, like "12abc", or a value beyond int's range gives nullopt.
std::optional<int> ParseOptionInt(std::string_view text) {
    text = Trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The words match in any case. Otherwise any integer counts, nonzero as true: "2" is true, "0" is
// false and "maybe" gives nullopt.
std::optional<bool> ParseOptionBool(std::string_view text) {
    text = Trim(text);
    for (std::string_view yes : {"TRUE", "YES", "Y"})
        if (SameName(text, yes))
            return true;
    for (std::string_view no : {"FALSE", "NO", "N"})
        if (SameName(text, no))
            return false;
    if (auto number = ParseOptionInt(text))
        return *number != 0;
    return std::nullopt;
}

const std::array<OptionKey, kOptionCount>& OptionKeys() {
    return kKeys;
}

// Matches the trimmed name against each key in any case, first match first; " showbuttons " finds
// ShowButtons.
std::optional<OptionId> FindOption(std::string_view name) {
    name = Trim(name);
    for (const OptionKey& key : kKeys)
        if (SameName(key.name, name))
            return key.id;
    return std::nullopt;
}

// --- TBROptions -------------------------------------------------------------------------------

namespace {

using Value = std::variant<bool, int, double, std::string>;

// A boolean default is true only for the exact text "TRUE". A date-time default is plain decimal
// text, not the hex form. Integer defaults are known to parse because of the compile-time checks
// above.
Value DefaultValue(const OptionKey& key) {
    switch (key.type) {
    case T::Boolean:
        return key.defaultText == "TRUE";
    case T::Integer:
        return ParseOptionInt(key.defaultText).value_or(0);
    case T::DateTime:
        return ParseDouble(key.defaultText).value_or(0.0);
    case T::String:
        break;
    }
    return std::string(key.defaultText);
}

// The value of a key from its text in the file; a missing or ill-formed text gives the default.
Value FromStored(const OptionKey& key, const std::optional<std::string>& text) {
    // A key missing from the file takes its default.
    if (!text)
        return DefaultValue(key);
    switch (key.type) {
    case T::Boolean:
        if (auto v = ParseOptionBool(*text))
            return *v;
        break;
    case T::Integer:
        // A hand-edited value outside the range is as unusable as one that is no number.
        if (auto v = ParseOptionInt(*text); v && key.range.Contains(*v))
            return *v;
        break;
    case T::DateTime:
        if (auto v = DecodeExtended80Hex(*text))
            return *v;
        break;
    case T::String:
        // A string present in the file is returned even when it is empty, and a secret one is
        // decrypted first.
        return key.secret ? DecryptStoredPassword(*text) : *text;
    }
    // Text that does not parse falls back to the default. An integer outside its range does too:
    // SecondsWaitBeforeMarkAsRead written as "150" reads as 1.
    return DefaultValue(key);
}

// The text written to the file for a value (a secret is encrypted by the caller).
std::string ToStored(const OptionKey& key, const Value& value) {
    switch (key.type) {
    case T::Boolean:
        // These words are among those ParseOptionBool reads back.
        return std::get<bool>(value) ? "TRUE" : "FALSE";
    case T::Integer:
        return std::to_string(std::get<int>(value));
    case T::DateTime:
        return EncodeExtended80Hex(std::get<double>(value));
    case T::String:
        break;
    }
    // The std::get calls here require the variant to hold the key's own type.
    return std::get<std::string>(value);
}

std::string ToDisplay(const OptionKey& key, const Value& value) {
    // A date-time is shown as a decimal day count, the form SetByName reads back with ParseDouble.
    // Other types are shown as they are stored.
    return key.type == T::DateTime ? FormatDouble(std::get<double>(value)) : ToStored(key, value);
}

// Reads never fail: a file that cannot be read counts as one without keys.
IniDocument LoadOrEmpty(const IniFile& file) {
    // Only EIniFileError turns into an empty document; any other exception propagates.
    try {
        return file.Load();
    } catch (const EIniFileError&) {
        return {};
    }
}

} // namespace

// explicitPath_ is set from iniPath before the move. LoadCacheLocked expects mutex_ to be held, so
// the constructor takes the lock too.
TBROptions::TBROptions(std::string iniPath) : explicitPath_(!iniPath.empty()) {
    path_ = explicitPath_ ? std::move(iniPath) : GetDataFolder() + "brontle.ini";
    file_ = std::make_unique<IniFile>(path_);
    std::lock_guard lock(mutex_);
    LoadCacheLocked();
}

TBROptions::~TBROptions() = default;

std::string TBROptions::FileName() const {
    std::lock_guard lock(mutex_);
    return path_;
}

void TBROptions::Reload() {
    // The data folder is looked up before the lock is taken. With an explicit path it is never
    // consulted, and the same file is read again.
    std::string path = explicitPath_ ? std::string() : GetDataFolder() + "brontle.ini";
    std::lock_guard lock(mutex_);
    if (!explicitPath_) {
        path_ = path;
        file_ = std::make_unique<IniFile>(path_);
    }
    LoadCacheLocked();
}

// Every slot is set again: cached keys from the file, uncached ones cleared so that ReadLocked
// goes to the file for them.
void TBROptions::LoadCacheLocked() {
    IniDocument doc = LoadOrEmpty(*file_);
    for (const OptionKey& key : kKeys) {
        auto& slot = cache_[static_cast<size_t>(key.id)];
        if (key.cached)
            slot = FromStored(key, doc.Get(kSection, key.name));
        else
            slot.reset();
    }
}

TBROptions::Value TBROptions::ReadLocked(OptionId id) const {
    const auto& slot = cache_[static_cast<size_t>(id)];
    if (slot)
        return *slot;
    const OptionKey& key = DescribeOption(id);
    // An uncached key reads the whole file on each call, and a file that cannot be read gives the
    // default.
    return FromStored(key, LoadOrEmpty(*file_).Get(kSection, key.name));
}

void TBROptions::WriteLocked(const std::vector<std::pair<OptionId, Value>>& values) {
    IniDocument doc = file_->Load(); // throws rather than overwrite a file it could not read
    // Works on a copy, so clamping and the later moves do not touch the caller's values.
    std::vector<std::pair<OptionId, Value>> stored = values;
    for (auto& [id, value] : stored) {
        const OptionKey& key = DescribeOption(id);
        if (key.type == T::Integer)
            value = key.range.Clamp(std::get<int>(value));
        if (key.secret && std::get<std::string>(value).empty()) {
            // A password that reads as empty only because the key file was lost or replaced is
            // kept until the user types a new one: the old key may still be restored.
            auto current = doc.Get(kSection, key.name);
            // The old encrypted text stays in the file, and nothing is written for this key.
            if (current && IsUnreadableStoredPassword(*current))
                continue;
        }
        std::string text =
            key.secret ? EncryptStoredPassword(std::get<std::string>(value)) : ToStored(key, value);
        doc.Set(kSection, key.name, text);
    }
    // Saving comes before the cache update, so if Save throws, the cache still matches the file.
    file_->Save(doc);
    // Uncached keys are not remembered, and their next read goes to the file.
    for (auto& [id, value] : stored)
        if (DescribeOption(id).cached)
            cache_[static_cast<size_t>(id)] = std::move(value);
}

bool TBROptions::GetBool(OptionId id) const {
    std::lock_guard lock(mutex_);
    // The std::get succeeds only when the id names a key of the getter's type, since FromStored
    // and DefaultValue always build a value of the key's type.
    return std::get<bool>(ReadLocked(id));
}

int TBROptions::GetInt(OptionId id) const {
    std::lock_guard lock(mutex_);
    return std::get<int>(ReadLocked(id));
}

std::string TBROptions::GetString(OptionId id) const {
    std::lock_guard lock(mutex_);
    return std::get<std::string>(ReadLocked(id));
}

double TBROptions::GetDateTime(OptionId id) const {
    std::lock_guard lock(mutex_);
    return std::get<double>(ReadLocked(id));
}

void TBROptions::SetBool(OptionId id, bool value) {
    std::lock_guard lock(mutex_);
    WriteLocked({{id, value}});
}

void TBROptions::SetInt(OptionId id, int value) {
    std::lock_guard lock(mutex_);
    WriteLocked({{id, value}});
}

void TBROptions::SetString(OptionId id, const std::string& value) {
    // A secret keeps its exact text (it is encrypted); any other string is stored as the file
    // will give it back, so the remembered value and the file agree.
    std::string stored = DescribeOption(id).secret ? value : AsStored(value);
    std::lock_guard lock(mutex_);
    WriteLocked({{id, std::move(stored)}});
}

void TBROptions::SetDateTime(OptionId id, double value) {
    std::lock_guard lock(mutex_);
    WriteLocked({{id, value}});
}

// The name is looked up before the lock is taken, because kKeys is constant.
std::optional<std::string> TBROptions::GetByName(std::string_view name) const {
    auto id = FindOption(name);
    if (!id)
        return std::nullopt;
    std::lock_guard lock(mutex_);
    return ToDisplay(DescribeOption(*id), ReadLocked(*id));
}

bool TBROptions::SetByName(std::string_view name, const std::string& text) {
    auto id = FindOption(name);
    if (!id)
        return false;
    const OptionKey& key = DescribeOption(*id);
    // Builds the error for a text that does not parse, and the switch below throws it.
    auto invalid = [&](const char* kind) {
        return EBROptionsError("Not a valid " + std::string(kind) + " for " +
                               std::string(key.name) + ": " + text);
    };
    switch (key.type) {
    case T::Boolean: {
        auto v = ParseOptionBool(text);
        if (!v)
            throw invalid("boolean");
        // SetBool and the other setters take the lock themselves. Each one is a separate load and
        // save of the file.
        SetBool(*id, *v);
        break;
    }
    case T::Integer: {
        auto v = ParseOptionInt(text);
        if (!v)
            throw invalid("integer");
        // SetByName refuses a value outside the range rather than clamping it. "70000" for
        // CustomProxyPort gives "CustomProxyPort must be from 0 to 65535, not 70000".
        if (!key.range.Contains(*v))
            throw EBROptionsError(std::string(key.name) + " must be from " +
                                  std::to_string(key.range.minimum) + " to " +
                                  std::to_string(key.range.maximum) + ", not " + text);
        SetInt(*id, *v);
        break;
    }
    case T::DateTime: {
        auto v = ParseDouble(text);
        // A date-time is given as a decimal day count, the same form GetByName shows.
        if (!v)
            throw invalid("day count");
        SetDateTime(*id, *v);
        break;
    }
    case T::String:
        SetString(*id, text);
        break;
    }
    return true;
}

// Looks at the file text rather than the cache, which holds the decrypted value.
bool TBROptions::IsStoredPasswordUnreadable(OptionId id) const {
    const OptionKey& key = DescribeOption(id);
    if (!key.secret)
        return false;
    std::lock_guard lock(mutex_);
    auto text = LoadOrEmpty(*file_).Get(kSection, key.name);
    return text && IsUnreadableStoredPassword(*text);
}

void TBROptions::MovePasswordToKeyring(OptionId id) {
    const OptionKey& key = DescribeOption(id);
    if (!key.secret)
        return;
    std::lock_guard lock(mutex_);
    // Unlike the readers, this load throws on a file it cannot read, and nothing is moved.
    IniDocument doc = file_->Load();
    auto current = doc.Get(kSection, key.name);
    if (!current)
        return;
    // Without a moved form, the file is left unchanged.
    auto moved = MoveStoredPasswordToKeyring(*current);
    if (!moved)
        return;
    doc.Set(kSection, key.name, *moved);
    try {
        file_->Save(doc);
    } catch (...) {
        // If the file cannot be saved, the new stored form is handed to ForgetStoredPassword and
        // the error is rethrown, so the file keeps its old text.
        ForgetStoredPassword(*moved);
        throw;
    }
}

int TBROptions::GetCommentRefreshDays() const {
    std::lock_guard lock(mutex_);
    // Amount and unit are both read under one lock, so they come from the same state.
    return TimeSpanToDays(std::get<int>(ReadLocked(OptionId::RefreshCommentTimeAmount)),
                          std::get<int>(ReadLocked(OptionId::RefreshCommentTimeSpan)));
}

int TBROptions::GetAutoArchiveDays() const {
    std::lock_guard lock(mutex_);
    return TimeSpanToDays(std::get<int>(ReadLocked(OptionId::AutoArchiveTimeAmount)),
                          std::get<int>(ReadLocked(OptionId::AutoArchiveTimeSpan)));
}

void TBROptions::SetAutoArchiveDays(int days) {
    // The day count is split before the lock is taken. Amount and unit are then written in one
    // WriteLocked call, so one save puts both in the file.
    TimeSpanAmount span = DaysToTimeSpan(days);
    std::lock_guard lock(mutex_);
    WriteLocked({{OptionId::AutoArchiveTimeAmount, span.amount},
                 {OptionId::AutoArchiveTimeSpan, span.unit}});
}

void TBROptions::SetCommentRefreshDays(int days) {
    TimeSpanAmount span = DaysToTimeSpan(days);
    std::lock_guard lock(mutex_);
    WriteLocked({{OptionId::RefreshCommentTimeAmount, span.amount},
                 {OptionId::RefreshCommentTimeSpan, span.unit}});
}

bool TBROptions::GetOptimiseRequest() const {
    // Kept in the registry rather than the INI file, and false when the value is absent.
    return RegistryGetBool(kOptimiseKey, kOptimiseValue, false);
}

void TBROptions::SetOptimiseRequest(bool flag) {
    RegistrySetBool(kOptimiseKey, kOptimiseValue, flag);
}

bool TBROptions::GetFirst20f3Run() const {
    // Read from the registry with an empty key, and true when the value is absent.
    return RegistryGetBool("", kFirst20f3RunValue, true);
}

void TBROptions::SetFirst20f3Run(bool flag) {
    RegistrySetBool("", kFirst20f3RunValue, flag);
}

std::string TBROptions::GetFeedHandlerCommand() const {
    // The qualified name calls the free function, not this member of the same name.
    return brontle::GetFeedHandlerCommand();
}

void TBROptions::RegisterFeedHandler(const std::string& programPath) const {
    brontle::RegisterFeedHandler(programPath);
}

TBROptions& Options() {
    // Never destroyed: worker threads may still read settings while the process exits.
    static TBROptions* instance = new TBROptions();
    return *instance;
}

void RecreateOptions() {
    // Reloads the one instance rather than making a new one, so references taken from Options()
    // stay valid.
    Options().Reload();
}

} // namespace brontle
