// brontle items [--feed ID...] [--unread] [--json]
//
// Lists the listed items (neither archived nor removed) in the item list's order, one line each:
//     <Id>\t<status>\t<flag>\t<published>\t<title>
// status and flag as their codes, published as YYYY-MM-DDTHH:MM:SS in local time; or a JSON
// array of objects with those and a few more fields.
#include "cli/CliCommand.h"
#include "cli/CliJson.h"
#include "cli/CliStore.h"
#include "retrieval/RFC8601.h"
#include "store/BRDatabaseFile.h"
#include "store/BRItemOps.h"
#include "store/BRSchema.h"
#include "store/BRTree.h"

#include <cstdint>
#include <ostream>
#include <string_view>

namespace brontle::cli {
namespace {

void WriteJson(std::ostream& out, const std::vector<TBRListedItem>& items) {
    out << '[';
    bool first = true;
    for (const auto& item : items) {
        if (!first)
            out << ',';
        first = false;
        TJsonObject object(out);
        object.Field("id", static_cast<long long>(item.id));
        object.Field("feedId", static_cast<long long>(item.feedId));
        object.Field("status", static_cast<long long>(FeedItemStatusCode(item.status)));
        object.Field("flag", static_cast<long long>(item.flag));
        object.Field("published", FormatIsoDateTime(item.publishedDate));
        object.Field("firstSeen", FormatIsoDateTime(item.firstSeen));
        object.Field("title", item.title);
        object.Field("author", item.author);
        object.Field("subject", item.subject);
        object.Field("permalink", item.permalink);
        object.Boolean("containsEnclosures", item.containsEnclosures);
    }
    out << "]\n";
}

int RunItems(CliContext& context) {
    CliArgs args(context.words, {"unread", "json", "repair"});
    if (!args.positionals().empty())
        throw CliError("usage: items [--feed ID...] [--unread] [--json]");
    OpenStore(args);
    TBRItemListFilter filter;
    filter.unreadOnly = args.has("unread");
    for (const auto& word : args.values("feed")) {
        long long id = ParseId(word);
        if (id > INT32_MAX || !ReadNodeBounds(static_cast<int>(id)))
            throw CliError("no node with id " + word);
        filter.feedIds.push_back(static_cast<int>(id));
    }
    auto items = SelectListedItems(filter);
    if (args.has("json")) {
        WriteJson(context.out, items);
        return 0;
    }
    for (const auto& item : items)
        context.out << item.id << '\t' << FeedItemStatusCode(item.status) << '\t' << item.flag
                    << '\t' << FormatIsoDateTime(item.publishedDate) << '\t' << OneLine(item.title)
                    << '\n';
    return 0;
}

CliCommandRegistration itemsCommand("items", "items [--feed ID...] [--unread] [--json] [--repair]",
                                    RunItems);

} // namespace
} // namespace brontle::cli
