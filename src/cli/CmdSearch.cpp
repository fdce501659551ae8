// brontle search QUERY [--json]
//
// Full-text search over the stored items, in the search language of the reader (words,
// "phrases", OR, NOT or a leading -, prefix*). Prints the listed items that match, best match
// first, in the format of `items`:
//     <Id>\t<status>\t<flag>\t<published>\t<title>
// or a JSON array of the same objects. Several words after the command are one query. A query
// with nothing to search for, or one that cannot run, fails with one line on standard error.
#include "cli/CliCommand.h"
#include "cli/CliJson.h"
#include "cli/CliStore.h"
#include "retrieval/RFC8601.h"
#include "store/BRItemQueries.h"
#include "store/BRSearch.h"

#include <algorithm>
#include <ostream>

namespace brontle::cli {
namespace {

// Rows are read a page at a time: the ids of a common word can run to hundreds of thousands.
constexpr std::size_t kRowsPerRead = 500;

std::string JoinedPositionals(const CliArgs& args) {
    std::string text;
    for (const auto& word : args.positionals()) {
        if (!text.empty())
            text += ' ';
        text += word;
    }
    return text;
}

void WriteRow(std::ostream& out, const TItemRow& row, bool json, bool first) {
    const double published = row.publishedDate.value_or(0);
    if (!json) {
        out << row.id << '\t' << FeedItemStatusCode(row.status) << '\t' << row.flagStatus << '\t'
            << FormatIsoDateTime(published) << '\t' << OneLine(row.title) << '\n';
        return;
    }
    if (!first)
        out << ',';
    TJsonObject object(out);
    object.Field("id", static_cast<long long>(row.id));
    object.Field("feedId", static_cast<long long>(row.feedId));
    object.Field("status", static_cast<long long>(FeedItemStatusCode(row.status)));
    object.Field("flag", static_cast<long long>(row.flagStatus));
    object.Field("published", FormatIsoDateTime(published));
    object.Field("firstSeen", FormatIsoDateTime(row.firstSeen.value_or(0)));
    object.Field("title", row.title);
    object.Field("author", row.author);
    object.Field("subject", row.subject);
    object.Field("permalink", row.permalink);
    object.Boolean("containsEnclosures", row.containsEnclosures);
}

int RunSearch(CliContext& context) {
    CliArgs args(context.words, {"json", "repair"});
    const std::string text = JoinedPositionals(args);
    if (args.positionals().empty())
        throw CliError("usage: search QUERY [--json]");
    OpenStore(args);
    std::optional<std::vector<int>> ids = RunIndexQuery(text);
    if (!ids)
        throw CliError("the search could not run: nothing to search for in the query, or no "
                       "search index");
    const bool json = args.has("json");
    if (json)
        context.out << '[';
    bool first = true;
    for (std::size_t at = 0; at < ids->size(); at += kRowsPerRead) {
        const std::size_t end = std::min(ids->size(), at + kRowsPerRead);
        const std::vector<int> page(ids->begin() + static_cast<std::ptrdiff_t>(at),
                                    ids->begin() + static_cast<std::ptrdiff_t>(end));
        for (const auto& row : LoadItemRows(page)) {
            if (!row)
                continue; // deleted since the query ran
            WriteRow(context.out, *row, json, first);
            first = false;
        }
    }
    if (json)
        context.out << "]\n";
    return 0;
}

CliCommandRegistration searchCommand("search", "search QUERY [--json] [--repair]", RunSearch);

} // namespace
} // namespace brontle::cli
