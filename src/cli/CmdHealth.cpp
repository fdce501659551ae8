// brontle health [--json]
//
// The health of every subscribed feed, in tree order, one line each:
//     <id>\t<state ok|failing|disabled>\t<failures>\t<last success ISO or ->\t
//     <days since new item or ->\t<address>\t<last error>
// or a JSON array of objects with the fields id, state, failures, lastSuccess,
// daysSinceNewItem, address and lastError (null where the line has "-").
#include "cli/CliCommand.h"
#include "cli/CliJson.h"
#include "cli/CliStore.h"
#include "retrieval/RFC8601.h"
#include "store/BRDatabase.h"
#include "store/BRFeedHealth.h"

#include <ostream>

namespace brontle::cli {
namespace {

constexpr const char* kUsage = "health [--json] [--repair]";

void WriteLine(std::ostream& out, const TBRFeedHealthRow& row, double now) {
    const TBRFeedHealth& health = row.health;
    const std::optional<int> days = DaysSince(health.newestItem, now);
    out << health.feedId << '\t' << HealthState(health) << '\t' << health.failures << '\t'
        << (health.lastSuccess == 0 ? "-" : FormatIsoDateTime(health.lastSuccess)) << '\t'
        << (days ? std::to_string(*days) : "-") << '\t' << OneLine(row.address) << '\t'
        << OneLine(health.lastError) << '\n';
}

void WriteJson(std::ostream& out, const TBRFeedHealthRow& row, double now) {
    const TBRFeedHealth& health = row.health;
    TJsonObject object(out);
    object.Field("id", static_cast<long long>(health.feedId));
    object.Field("state", HealthState(health));
    object.Field("failures", static_cast<long long>(health.failures));
    if (health.lastSuccess == 0)
        object.Key("lastSuccess") << "null";
    else
        object.Field("lastSuccess", FormatIsoDateTime(health.lastSuccess));
    if (const std::optional<int> days = DaysSince(health.newestItem, now))
        object.Field("daysSinceNewItem", static_cast<long long>(*days));
    else
        object.Key("daysSinceNewItem") << "null";
    object.Field("address", row.address);
    object.Field("lastError", health.lastError);
}

int RunHealth(CliContext& context) {
    CliArgs args(context.words, {"json", "repair"});
    if (!args.positionals().empty())
        throw CliError(std::string("usage: ") + kUsage);
    OpenStore(args);
    const double now = DatabaseNow();
    const std::vector<TBRFeedHealthRow> rows = ListFeedHealth();
    if (!args.has("json")) {
        for (const TBRFeedHealthRow& row : rows)
            WriteLine(context.out, row, now);
        return 0;
    }
    context.out << '[';
    bool first = true;
    for (const TBRFeedHealthRow& row : rows) {
        if (!first)
            context.out << ',';
        first = false;
        WriteJson(context.out, row, now);
    }
    context.out << "]\n";
    return 0;
}

CliCommandRegistration healthCommand("health", kUsage, RunHealth);

} // namespace
} // namespace brontle::cli
