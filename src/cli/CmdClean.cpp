// brontle clean [--dry-run]
//
// The automatic deletion of old items, as the window runs it after each refresh pass: items older
// than the span of "Automatically delete items older than" go to "Deleted Items", and items that
// waited there longer than the span are deleted for good. One line per node that lost items:
//     <node id>\t<count>\t<title>
// then "total\t<count>". --dry-run counts without changing anything.
#include "cli/CliCommand.h"
#include "cli/CliStore.h"
#include "settings/BROptions.h"
#include "store/BRRetention.h"

#include <ostream>

namespace brontle::cli {
namespace {

constexpr const char* kUsage = "clean [--dry-run] [--repair]";

int RunClean(CliContext& context) {
    CliArgs args(context.words, {"dry-run", "repair"});
    if (!args.positionals().empty())
        throw CliError(std::string("usage: ") + kUsage);
    OpenStore(args);
    const auto policy = RetentionPolicyFromSettings(Options());
    if (!policy) {
        context.err << "Automatic deletion of old items is off: nothing was taken.\n";
        context.out << "total\t0\n";
        return 0;
    }
    TRetentionRun run;
    run.dryRun = args.has("dry-run");
    const TRetentionResult result = ApplyRetention(*policy, run);
    for (const TRetentionCount& node : result.nodes)
        context.out << node.nodeId << '\t' << node.items << '\t' << OneLine(node.title) << '\n';
    context.out << "total\t" << result.total() << '\n';
    return 0;
}

CliCommandRegistration cleanCommand("clean", kUsage, RunClean);

} // namespace
} // namespace brontle::cli
