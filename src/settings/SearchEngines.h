#pragma once
// The user's web search engines: a name and an address template in which `%s` stands for the
// query. The list is kept in `brontle.ini` under the key SearchEngines; a missing or empty value
// means the built-in defaults, so a user who never edited the list follows them when they change.
//
// Stored form: one entry after another, each `name|template`, entries separated by `;`. A
// backslash takes the next character literally, so `\|`, `\;` and `\\` stand for themselves
// inside either field. Entries that are not usable (no name, a template that is not an http or
// https address holding `%s`) are left out when reading.
#include <string>
#include <string_view>
#include <vector>

namespace brontle {

class TBROptions;

struct TSearchEngine {
    std::string name;
    std::string address; // the template: `%s` is replaced by the encoded query

    bool operator==(const TSearchEngine&) const = default;
};

// The engines a new user starts with.
const std::vector<TSearchEngine>& DefaultSearchEngines();

// The words the New Feed dialog adds to the user's words to look for feeds.
inline constexpr std::string_view kFeedSearchTerms = "rss OR atom OR feed";

// True when the template can be used: an http or https address that holds `%s`. Anything else
// (javascript:, file:, a local page) is refused: the result is opened with the reader's rights.
bool IsUsableSearchTemplate(std::string_view address);

std::string EncodeSearchEngines(const std::vector<TSearchEngine>& engines);
// The usable entries of `text`, in order; an empty result when none is.
std::vector<TSearchEngine> DecodeSearchEngines(std::string_view text);

// The query's UTF-8 bytes percent-encoded: letters, digits and `-._~` stay, everything else
// (the blank too) becomes %XX, so no text can add a parameter or leave the query.
std::string PercentEncodeQuery(std::string_view query);
// The template with every `%s` replaced by the encoded query.
std::string SearchAddress(const TSearchEngine& engine, std::string_view query);

// The list of the settings: the stored one, else (missing, empty, nothing usable) the defaults.
std::vector<TSearchEngine> GetSearchEngines(const TBROptions& options);
// Stores the list; a list equal to the defaults, or an empty one, stores an empty value so the
// defaults stay living.
void SetSearchEngines(TBROptions& options, const std::vector<TSearchEngine>& engines);

} // namespace brontle
