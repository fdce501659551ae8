// brontle mark ID... read|unread|flagged|unflagged
//
// Marks items as the views do. Every id must be an item; otherwise nothing changes.
#include "cli/CliCommand.h"
#include "cli/CliStore.h"
#include "store/BRDatabaseFile.h"
#include "store/BRFeedItems.h"
#include "store/BRItemOps.h"
#include "store/BRSchema.h"

#include <cstdint>

namespace brontle::cli {
namespace {

int RunMark(CliContext& context) {
    CliArgs args(context.words, {"repair"});
    const auto& words = args.positionals();
    constexpr const char* kUsage = "usage: mark ID... read|unread|flagged|unflagged";
    if (words.size() < 2)
        throw CliError(kUsage);
    // The action is the last positional and every earlier positional is an id, so `mark 4 9 read`
    // marks items 4 and 9.
    const std::string& action = words.back();
    if (action != "read" && action != "unread" && action != "flagged" && action != "unflagged")
        throw CliError("unknown mark: " + action + " (read, unread, flagged or unflagged)");
    std::vector<int> ids;
    for (std::size_t i = 0; i + 1 < words.size(); ++i) {
        long long id = ParseId(words[i]);
        // ParseId has already rejected negative ids. An id above INT32_MAX cannot fit the int list
        // and is reported as a missing item.
        if (id > INT32_MAX)
            throw CliError("no item with id " + words[i]);
        ids.push_back(static_cast<int>(id));
    }
    OpenStore(args);
    // All ids are checked before anything is written, so one unknown id leaves every item
    // unchanged. Only the first missing id is named.
    auto missing = MissingItemIds(ids);
    if (!missing.empty())
        throw CliError("no item with id " + std::to_string(missing.front()));
    // read and unread share MarkItemsRead through a boolean, and unflagged sets kFlagNone.
    if (action == "read" || action == "unread")
        MarkItemsRead(ids, action == "read");
    else
        SetItemsFlag(ids, action == "flagged" ? kFlagFlagged : kFlagNone);
    return 0;
}

CliCommandRegistration markCommand("mark", "mark ID... read|unread|flagged|unflagged [--repair]",
                                   RunMark);

} // namespace
} // namespace brontle::cli
