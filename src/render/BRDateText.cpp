#include "render/BRDateText.h"

#include "common/BRHandle.h"
#include "common/BRStringUtils.h"

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <memory>

namespace brontle {

namespace {

using TLocalePtr = UniquePointee<locale_t, freelocale>;

TLocalePtr EnvironmentTimeLocale() {
    locale_t l = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (!l)
        l = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, "C", static_cast<locale_t>(nullptr));
    return TLocalePtr(l);
}

// The environment variables that choose the time and character-set categories of "".
std::string LocaleEnvironment() {
    std::string key;
    for (const char* name : {"LC_ALL", "LC_TIME", "LC_CTYPE", "LANG"}) {
        if (const char* value = std::getenv(name))
            key += value;
        key += '\0';
    }
    return key;
}

// POSIX locales know one time format, with seconds. The short form is that format without its
// seconds field, which is how the locales' own short forms are made.
std::string ShortTimeFormat(locale_t l) {
    std::string format = nl_langinfo_l(T_FMT, l);
    ReplaceAll(format, "%r", nl_langinfo_l(T_FMT_AMPM, l));
    ReplaceAll(format, "%T", "%H:%M:%S");
    ReplaceAll(format, "%X", "%H:%M:%S");
    for (const char* seconds : {":%S", ".%S", "%S"})
        ReplaceAll(format, seconds, "");
    if (format.empty())
        format = "%H:%M";
    return format;
}

std::tm DateTimeToTm(double dateTime) {
    using namespace std::chrono;
    // Whole days count from the epoch; the fraction is the time of day even for dates before it.
    const double whole = std::trunc(dateTime);
    long long ms = std::llround(std::fabs(dateTime - whole) * 86400000.0);
    long long days = static_cast<long long>(whole);
    if (ms >= 86400000LL) {
        ms -= 86400000LL;
        days += dateTime < 0 ? -1 : 1;
    }
    const sys_days day = sys_days(year{1899} / December / 30) + std::chrono::days(days);
    const year_month_day ymd(day);
    const weekday wd(day);
    std::tm tm{};
    tm.tm_year = static_cast<int>(ymd.year()) - 1900;
    tm.tm_mon = static_cast<int>(static_cast<unsigned>(ymd.month())) - 1;
    tm.tm_mday = static_cast<int>(static_cast<unsigned>(ymd.day()));
    tm.tm_wday = static_cast<int>(wd.c_encoding());
    tm.tm_yday = static_cast<int>((day - sys_days(ymd.year() / January / 1)).count());
    const long long seconds = ms / 1000;
    tm.tm_hour = static_cast<int>(seconds / 3600);
    tm.tm_min = static_cast<int>(seconds / 60 % 60);
    tm.tm_sec = static_cast<int>(seconds % 60);
    tm.tm_isdst = -1;
    return tm;
}

std::string FormatTm(const std::tm& tm, const std::string& format, locale_t l) {
    char buffer[256];
    const size_t length = strftime_l(buffer, sizeof buffer, format.c_str(), &tm, l);
    return std::string(buffer, length);
}

// strftime writes the locale's own character set; the program's texts are UTF-8.
std::string ToUtf8(const std::string& text, locale_t l) {
    const char* codeset = nl_langinfo_l(CODESET, l);
    if (!codeset || !*codeset || strcmp(codeset, "UTF-8") == 0 ||
        strcmp(codeset, "ANSI_X3.4-1968") == 0)
        return text;
    iconv_t cd = iconv_open("UTF-8", codeset);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return text;
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* outPtr = out.data();
    size_t outLeft = out.size();
    const size_t result = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (result == static_cast<size_t>(-1))
        return text;
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

std::string DateTimeToDateText(double dateTime) {
    if (!std::isfinite(dateTime) || std::fabs(dateTime) > 3.0e6)
        dateTime = 0; // outside any calendar a locale can format
    // Loading a locale reads its files from disk; an overview page formats a few hundred dates,
    // so each thread keeps the locale until the environment names another one.
    struct TCachedLocale {
        std::string environment;
        TLocalePtr locale;
        std::string format;
    };
    thread_local TCachedLocale cached;
    std::string environment = LocaleEnvironment();
    if (!cached.locale || cached.environment != environment) {
        cached.locale = EnvironmentTimeLocale();
        if (!cached.locale)
            return "";
        cached.environment = std::move(environment);
        cached.format = "%a %x " + ShortTimeFormat(cached.locale.get());
    }
    const std::tm tm = DateTimeToTm(dateTime);
    return ToUtf8(FormatTm(tm, cached.format, cached.locale.get()), cached.locale.get());
}

} // namespace brontle
