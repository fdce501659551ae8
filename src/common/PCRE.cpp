// Compiling patterns: options, locale tables, the group-name lookup, pattern facts and the
// error texts of the regex layer.
#include "common/PCREInternal.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <langinfo.h>
#include <locale.h>
#include <mutex>
#include <new>
#include <stdexcept>

namespace brontle {
namespace pcre_detail {
namespace {

struct TOptionPair {
    TRegexOption option;
    std::uint32_t pcre2;
};

// The compile options that have a PCRE2 compile bit of the same meaning. Extra (PCRE2 always
// rejects unknown escapes), NoUtf8Check (we always check the pattern) and Partial (a match-time
// option in PCRE2) have none and are remembered as given.
constexpr TOptionPair kCompileOptions[] = {
    {TRegexOption::Anchored, PCRE2_ANCHORED},
    {TRegexOption::Caseless, PCRE2_CASELESS},
    {TRegexOption::DollarEndOnly, PCRE2_DOLLAR_ENDONLY},
    {TRegexOption::DotAll, PCRE2_DOTALL},
    {TRegexOption::Extended, PCRE2_EXTENDED},
    {TRegexOption::MultiLine, PCRE2_MULTILINE},
    {TRegexOption::Ungreedy, PCRE2_UNGREEDY},
    {TRegexOption::NoAutoCapture, PCRE2_NO_AUTO_CAPTURE},
    {TRegexOption::Utf8, PCRE2_UTF},
    {TRegexOption::AutoCallout, PCRE2_AUTO_CALLOUT},
};
constexpr TRegexOption kRememberedOptions[] = {TRegexOption::Extra, TRegexOption::NoUtf8Check,
                                               TRegexOption::Partial};

std::uint32_t CompileFlags(TRegexOptions options) {
    std::uint32_t flags = 0;
    for (const auto& pair : kCompileOptions)
        if (options.Contains(pair.option))
            flags |= pair.pcre2;
    // Hostile subjects: in UTF mode an invalid byte sequence must simply not match, never make
    // the match fail with an error.
    if (flags & PCRE2_UTF)
        flags |= PCRE2_MATCH_INVALID_UTF;
    return flags;
}

TRegexOptions OptionsFromFlags(std::uint32_t flags, TRegexOptions requested) {
    TRegexOptions result;
    for (const auto& pair : kCompileOptions)
        if (flags & pair.pcre2)
            result.Include(pair.option);
    for (TRegexOption option : kRememberedOptions)
        if (requested.Contains(option))
            result.Include(option);
    return result;
}

std::string Format(const char* format, auto... args) {
    const int size = std::snprintf(nullptr, 0, format, args...);
    std::string text(static_cast<std::size_t>(std::max(size, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

std::string CompileErrorText(int code) {
    PCRE2_UCHAR buffer[256];
    if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0)
        return Format("error %d", code);
    return reinterpret_cast<const char*>(buffer);
}

// Reads one pcre2_pattern_info value; failures go through the match error texts.
template <typename T> T PatternInfo(const pcre2_code* code, std::uint32_t what) {
    T value{};
    const int rc = pcre2_pattern_info(code, what, &value);
    if (rc < 0)
        RaiseMatchError(rc);
    return value;
}

// Building character tables switches the thread's locale for a moment; one at a time keeps
// that simple to reason about.
std::mutex& LocaleLock() {
    static std::mutex lock;
    return lock;
}

int CategoryMask(int category) {
    switch (category) {
    case LC_CTYPE:
        return LC_CTYPE_MASK;
    case LC_NUMERIC:
        return LC_NUMERIC_MASK;
    case LC_TIME:
        return LC_TIME_MASK;
    case LC_COLLATE:
        return LC_COLLATE_MASK;
    case LC_MONETARY:
        return LC_MONETARY_MASK;
    case LC_MESSAGES:
        return LC_MESSAGES_MASK;
    case LC_ALL:
        return LC_ALL_MASK;
    default:
        return 0;
    }
}

} // namespace

// ---- Error texts --------------------------------------------------------------------------------

std::string MatchErrorText(int code) {
    // PCRE2 renumbered its failures; each is reported under the name (or, where the classic
    // library had no name for it here, the number) of the failure with the same meaning.
    if (code <= PCRE2_ERROR_UTF8_ERR1 && code >= PCRE2_ERROR_UTF8_ERR21)
        return "PCRE_ERROR_BADUTF8";
    int classic = 0;
    switch (code) {
    case PCRE2_ERROR_NOMATCH:
        return "PCRE_ERROR_NOMATCH";
    case PCRE2_ERROR_NULL:
        return "PCRE_ERROR_NULL";
    case PCRE2_ERROR_BADOPTION:
        return "PCRE_ERROR_BADOPTION";
    case PCRE2_ERROR_BADMAGIC:
        return "PCRE_ERROR_BADMAGIC";
    case PCRE2_ERROR_NOMEMORY:
    case PCRE2_ERROR_HEAPLIMIT:
        return "PCRE_ERROR_NOMEMORY";
    case PCRE2_ERROR_NOSUBSTRING:
    case PCRE2_ERROR_UNSET:
        return "PCRE_ERROR_NOSUBSTRING";
    case PCRE2_ERROR_BADUTFOFFSET:
        return "PCRE_ERROR_BADUTF8_OFFSET";
    case PCRE2_ERROR_PARTIAL:
        return "PCRE_ERROR_PARTIAL";
    case PCRE2_ERROR_INTERNAL:
    case PCRE2_ERROR_INTERNAL_DUPMATCH:
        return "PCRE_ERROR_INTERNAL";
    case PCRE2_ERROR_MATCHLIMIT:
        classic = -8;
        break;
    case PCRE2_ERROR_CALLOUT:
        classic = -9;
        break;
    case PCRE2_ERROR_DEPTHLIMIT:
        classic = -21;
        break;
    case PCRE2_ERROR_BADOFFSET:
        classic = -24;
        break;
    case PCRE2_ERROR_RECURSELOOP:
        classic = -26;
        break;
    case PCRE2_ERROR_JIT_STACKLIMIT:
        classic = -27;
        break;
    case PCRE2_ERROR_BADMODE:
        classic = -28;
        break;
    default:
        classic = code;
        break;
    }
    return Format("Unknown PCRE error code %d", classic);
}

void RaiseMatchError(int code) {
    throw ERegexException(MatchErrorText(code));
}

// ---- Group names --------------------------------------------------------------------------------

namespace {
bool NameLess(const TRegexGroupName& entry, std::string_view name) {
    return entry.Name < name;
}
} // namespace

int TNameIndexLookup::IndexOf(std::string_view name) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), name, NameLess);
    if (it == entries_.end() || it->Name != name)
        throw ERegexBadGroupName(Format("Invalid group name '%s'", std::string(name).c_str()));
    return it->Number;
}

const TRegexGroupName& TNameIndexLookup::Entries(int index) const {
    if (index < 0 || index >= Count())
        throw std::out_of_range("group name index out of range");
    return entries_[static_cast<std::size_t>(index)];
}

void TNameIndexLookup::Add(std::string_view name, int number) {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), name, NameLess);
    if (it != entries_.end() && it->Name == name)
        throw ERegexException(Format("Duplicate group name '%s'", std::string(name).c_str()));
    entries_.insert(it, TRegexGroupName{std::string(name), number});
}

// ---- Locale tables ------------------------------------------------------------------------------

TRegexLocale::TRegexLocale(std::string_view name, int category) {
    const std::string localeName(name);
    const int mask = CategoryMask(category);
    std::lock_guard<std::mutex> guard(LocaleLock());
    // A locale object of our own, made current for this thread only: the process locale, which
    // other threads read, never changes.
    locale_t locale = mask ? newlocale(mask, localeName.c_str(), static_cast<locale_t>(0)) : 0;
    if (!locale)
        throw EBadRegexLocale(Format("Invalid locale string %s or invalid locale category %d",
                                     localeName.c_str(), category));
    const locale_t previous = uselocale(locale);
    tables_ = pcre2_maketables(nullptr);
    const int nameCategory = category == LC_ALL ? LC_CTYPE : category;
    const char* resolved = nl_langinfo_l(_NL_LOCALE_NAME(nameCategory), locale);
    uselocale(previous);
    name_ = resolved && *resolved ? resolved : localeName;
    freelocale(locale);
    if (!tables_)
        throw std::bad_alloc();
}

TRegexLocale::~TRegexLocale() {
    if (tables_)
        pcre2_maketables_free(nullptr, tables_);
}

// ---- The compiled pattern -----------------------------------------------------------------------

namespace {

TCodePtr Compile(const std::string& pattern, std::uint32_t flags, const std::uint8_t* tables) {
    UniqueHandle<pcre2_compile_context, pcre2_compile_context_free> context(
        pcre2_compile_context_create(nullptr));
    if (!context)
        throw std::bad_alloc();
    if (tables)
        pcre2_set_character_tables(context.get(), tables);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    TCodePtr code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags,
                                &errorCode, &errorOffset, context.get()));
    if (!code)
        throw ERegexException(Format("Invalid Pattern '%s': error at position %d: %s",
                                     pattern.c_str(), static_cast<int>(errorOffset),
                                     CompileErrorText(errorCode).c_str()));
    return code;
}

} // namespace

TRegex::TRegex(std::string_view pattern, TRegexOptions options,
               std::unique_ptr<TRegexLocale> locale)
    : pattern_(pattern), locale_(std::move(locale)) {
    std::uint32_t flags = CompileFlags(options);
    code_ = Compile(pattern_, flags, locale_->Tables());
    auto allOptions = PatternInfo<std::uint32_t>(code_.get(), PCRE2_INFO_ALLOPTIONS);
    // "(*UTF)" inside the pattern turns UTF mode on too; it needs the same protection against
    // invalid subjects as the Utf8 option.
    if ((allOptions & PCRE2_UTF) && !(flags & PCRE2_MATCH_INVALID_UTF)) {
        flags |= PCRE2_MATCH_INVALID_UTF;
        code_ = Compile(pattern_, flags, locale_->Tables());
        allOptions = PatternInfo<std::uint32_t>(code_.get(), PCRE2_INFO_ALLOPTIONS);
    }
    utf_ = (allOptions & PCRE2_UTF) != 0;
    reportedOptions_ = OptionsFromFlags(allOptions, options);
    if (options.Contains(TRegexOption::Partial))
        extraMatchFlags_ = PCRE2_PARTIAL_SOFT;

    // JIT is an optimisation only: a pattern JIT cannot handle still matches through the
    // interpreter, so its failure is not an error.
    pcre2_jit_compile(code_.get(),
                      PCRE2_JIT_COMPLETE | (extraMatchFlags_ ? PCRE2_JIT_PARTIAL_SOFT : 0));

    captureCount_ =
        static_cast<int>(PatternInfo<std::uint32_t>(code_.get(), PCRE2_INFO_CAPTURECOUNT));

    auto names = std::make_shared<TNameIndexLookup>();
    const auto nameCount = PatternInfo<std::uint32_t>(code_.get(), PCRE2_INFO_NAMECOUNT);
    if (nameCount > 0) {
        const auto entrySize = PatternInfo<std::uint32_t>(code_.get(), PCRE2_INFO_NAMEENTRYSIZE);
        const auto table = PatternInfo<PCRE2_SPTR>(code_.get(), PCRE2_INFO_NAMETABLE);
        // Each entry: the group number as two big-endian bytes, then the zero-ended name.
        for (std::uint32_t i = 0; i < nameCount; ++i) {
            const PCRE2_UCHAR* entry = table + static_cast<std::size_t>(i) * entrySize;
            const int number = (entry[0] << 8) | entry[1];
            names->Add(reinterpret_cast<const char*>(entry + 2), number);
        }
    }
    names_ = std::move(names);
}

std::size_t TRegex::Size() const {
    return PatternInfo<std::size_t>(code_.get(), PCRE2_INFO_SIZE);
}

int TRegex::BackRefMax() const {
    return static_cast<int>(PatternInfo<std::uint32_t>(code_.get(), PCRE2_INFO_BACKREFMAX));
}

int TRegex::FirstChar() const {
    switch (PatternInfo<std::uint32_t>(code_.get(), PCRE2_INFO_FIRSTCODETYPE)) {
    case 1:
        return static_cast<int>(PatternInfo<std::uint32_t>(code_.get(), PCRE2_INFO_FIRSTCODEUNIT));
    case 2:
        return -1; // only at the start of the subject or after a newline
    default:
        return -2;
    }
}

const unsigned char* TRegex::FirstTable() const {
    return PatternInfo<const std::uint8_t*>(code_.get(), PCRE2_INFO_FIRSTBITMAP);
}

int TRegex::LastLiteral() const {
    if (PatternInfo<std::uint32_t>(code_.get(), PCRE2_INFO_LASTCODETYPE) == 0)
        return -1;
    return static_cast<int>(PatternInfo<std::uint32_t>(code_.get(), PCRE2_INFO_LASTCODEUNIT));
}

} // namespace pcre_detail

// ---- Construction -------------------------------------------------------------------------------

IRegexPtr RegexCreate(std::string_view pattern) {
    return RegexCreate(pattern, {});
}

IRegexPtr RegexCreate(std::string_view pattern, TRegexOptions options) {
    return std::make_shared<pcre_detail::TRegex>(pattern, options,
                                                 std::make_unique<pcre_detail::TRegexLocale>());
}

IRegexPtr RegexCreate(std::string_view pattern, TRegexOptions options, std::string_view localeName,
                      int localeCategory) {
    auto locale = localeName == "C" && localeCategory == 0
                      ? std::make_unique<pcre_detail::TRegexLocale>()
                      : std::make_unique<pcre_detail::TRegexLocale>(localeName, localeCategory);
    return std::make_shared<pcre_detail::TRegex>(pattern, options, std::move(locale));
}

IRegexInfoPtr RegexInfo(const IRegexPtr& regex) {
    return std::dynamic_pointer_cast<const IRegexInfo>(regex);
}

} // namespace brontle
