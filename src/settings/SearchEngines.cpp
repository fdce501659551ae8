/*
 * Keeps the search-engine list as one escaped string in the options and builds a search address
 * from a template and a query. EncodeSearchEngines escapes the separators through AppendEscaped.
 * DecodeSearchEngines undoes that escaping, trims each field and keeps only entries that pass
 * IsUsableSearchTemplate. GetSearchEngines and SetSearchEngines sit on the SearchEngines option,
 * where an empty value stands for DefaultSearchEngines. SearchAddress percent-encodes the query
 * before putting it into the template.
 */
#include "settings/SearchEngines.h"

#include "settings/BROptions.h"

#include <algorithm>
#include <cctype>

namespace brontle {

namespace {

constexpr char kFieldSeparator = '|';
constexpr char kEntrySeparator = ';';
constexpr char kEscape = '\\';

// Each separator and the escape character itself get a backslash first, so the name "a|b" is
// written "a\|b" and the decoder reads it back as one field.
void AppendEscaped(std::string& out, std::string_view text) {
    for (char c : text) {
        if (c == kFieldSeparator || c == kEntrySeparator || c == kEscape)
            out += kEscape;
        out += c;
    }
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

std::string Trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return std::string(text);
}

} // namespace

const std::vector<TSearchEngine>& DefaultSearchEngines() {
    static const std::vector<TSearchEngine> engines = {
        {"DuckDuckGo", "https://duckduckgo.com/?q=%s"},
        {"Startpage", "https://www.startpage.com/do/search?query=%s"},
        {"Wikipedia", "https://en.wikipedia.org/w/index.php?search=%s"},
    };
    return engines;
}

bool IsUsableSearchTemplate(std::string_view address) {
    if (!StartsWithNoCase(address, "https://") && !StartsWithNoCase(address, "http://"))
        return false;
    if (address.find("%s") == std::string_view::npos)
        return false;
    // A blank, a control byte or DEL anywhere refuses the template; bytes of 0x80 and above pass,
    // since as unsigned values they compare above the blank.
    return std::none_of(address.begin(), address.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7f; });
}

std::string EncodeSearchEngines(const std::vector<TSearchEngine>& engines) {
    std::string out;
    for (const TSearchEngine& engine : engines) {
        // The entry separator goes only between entries, so an empty list encodes as an empty
        // string.
        if (!out.empty())
            out += kEntrySeparator;
        AppendEscaped(out, engine.name);
        out += kFieldSeparator;
        AppendEscaped(out, engine.address);
    }
    return out;
}

std::vector<TSearchEngine> DecodeSearchEngines(std::string_view text) {
    std::vector<TSearchEngine> engines;
    std::string fields[2];
    int field = 0;
    const auto finishEntry = [&] {
        TSearchEngine engine{Trimmed(fields[0]), Trimmed(fields[1])};
        // An entry is kept only once its unescaped field separator has been seen; a text without
        // one, or with an empty trimmed name, adds nothing.
        if (field == 1 && !engine.name.empty() && IsUsableSearchTemplate(engine.address))
            engines.push_back(std::move(engine));
        fields[0].clear();
        fields[1].clear();
        field = 0;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash as the very last character has nothing to escape, so it falls to the last
        // branch and is kept as text.
        if (c == kEscape && i + 1 < text.size()) {
            fields[field] += text[++i];
        } else if (c == kFieldSeparator && field == 0) {
            field = 1;
        } else if (c == kEntrySeparator) {
            finishEntry();
        } else {
            fields[field] += c;
        }
    }
    // The last entry has no trailing entry separator, so it is finished here; on empty text this
    // adds nothing.
    finishEntry();
    return engines;
}

std::string PercentEncodeQuery(std::string_view query) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(query.size() * 3);
    for (unsigned char c : query) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                                c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0f];
        }
    }
    return out;
}

std::string SearchAddress(const TSearchEngine& engine, std::string_view query) {
    const std::string encoded = PercentEncodeQuery(query);
    std::string out;
    const std::string_view address = engine.address;
    for (size_t i = 0; i < address.size(); ++i) {
        // Other percent signs are copied as they are; in "%%s" the first is copied and the second
        // starts the replacement. The encoded query is appended to the output and never rescanned.
        if (address[i] == '%' && i + 1 < address.size() && address[i + 1] == 's') {
            out += encoded;
            ++i;
        } else {
            out += address[i];
        }
    }
    return out;
}

std::vector<TSearchEngine> GetSearchEngines(const TBROptions& options) {
    std::vector<TSearchEngine> engines =
        DecodeSearchEngines(options.GetString(OptionId::SearchEngines));
    // A stored value whose entries are all unusable also falls back to the defaults.
    return engines.empty() ? DefaultSearchEngines() : engines;
}

void SetSearchEngines(TBROptions& options, const std::vector<TSearchEngine>& engines) {
    const bool followDefaults = engines.empty() || engines == DefaultSearchEngines();
    options.SetString(OptionId::SearchEngines, followDefaults ? "" : EncodeSearchEngines(engines));
}

} // namespace brontle
