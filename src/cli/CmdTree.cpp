// The tree commands of `brontle`: tree, add-feed, add-folder, move, delete, empty-deleted.
//
// Every command opens the database of the data folder (creating it when missing) and brings an
// older file up to date. A damaged database is reported in one line and left alone, unless the
// command is given --repair or the environment has BRONTLE_REPAIR=1: then the damaged file is
// kept beside a repaired one ("brontle.db.damaged") and the command goes on.
#include "cli/CliCommand.h"
#include "cli/CliStore.h"
#include "common/BRUri.h"
#include "store/BRDatabaseFile.h"
#include "store/BRSchema.h"
#include "store/BRSearch.h"
#include "store/BRTree.h"

#include <cstdint>
#include <functional>
#include <map>
#include <ostream>

namespace brontle::cli {
namespace {

// Runs a command body, turning a damage found after opening into the same advice.
int WithStore(CliContext& context, const std::vector<std::string>& flags,
              const std::function<int(const CliArgs&)>& body) {
    // "repair" is appended to every command's flags, so each tree command accepts --repair without
    // listing it.
    std::vector<std::string> allFlags = flags;
    allFlags.push_back("repair");
    CliArgs args(context.words, allFlags);
    OpenStore(args);
    // Only damage raised by the body, after OpenStore has succeeded, is turned into the advice to
    // rerun with --repair.
    try {
        return body(args);
    } catch (const EDatabaseCorrupt& e) {
        throw CliError(std::string("The database is damaged: ") + e.what() +
                       ". Run the command again with --repair (or BRONTLE_REPAIR=1).");
    }
}

TBRNodeBounds RequireNode(const std::string& text) {
    // Ids above INT32_MAX short-circuit to no node before the cast; both cases report the id as
    // the user typed it.
    long long id = ParseId(text);
    auto node = id <= INT32_MAX ? ReadNodeBounds(static_cast<int>(id)) : std::nullopt;
    if (!node)
        throw CliError("no node with id " + text);
    return *node;
}

// The search folders' counts, or none when the index cannot answer (a store of an older build
// before the reader first made it): the tree is still worth printing.
std::vector<TSearchFolderCount> SearchFolderCountsOrNone() {
    // Damage is rethrown so that it still reaches WithStore's advice; any other database error
    // only drops the search folder counts.
    try {
        return RecountSearchFolders();
    } catch (const EDatabaseCorrupt&) {
        throw;
    } catch (const EDatabaseError&) {
        return {};
    }
}

// Feeds, search folders and weblog accounts cannot hold other nodes; every other node type can.
bool TakesChildren(TBRNodeType type) {
    return type != ntFeed && type != ntSearchFolder && type != ntWeblogAccount;
}

int RunTree(CliContext& context) {
    return WithStore(context, {}, [&](const CliArgs& args) {
        if (!args.positionals().empty())
            throw CliError("tree takes no arguments");
        auto rows = LoadTreeRows();
        // The search folder entries below overwrite this map only where a folder reports an unread
        // count.
        std::map<int, int> unread = ReadStatusCounts(0);
        // A search folder holds no items: its count is that of its unread matches.
        for (const TSearchFolderCount& folder : SearchFolderCountsOrNone())
            if (folder.unread)
                unread[folder.id] = *folder.unread;
        // The totals are indexed like rows, so totals[i] belongs to rows[i].
        auto totals = TreeUnreadTotals(rows, unread);
        for (size_t i = 0; i < rows.size(); ++i) {
            const auto& row = rows[i];
            // Each depth level indents two spaces: a node at depth 2 starts after four spaces.
            context.out << std::string(static_cast<size_t>(row.depth) * 2, ' ') << row.id << ' '
                        << NodeTypeCode(row.type) << ' ' << OneLine(row.DisplayTitle());
            // Only positive totals are shown, and the root newsbox never shows one.
            if (totals[i] > 0 && row.type != ntNewsbox)
                context.out << " (" << totals[i] << ')';
            context.out << '\n';
        }
        return 0;
    });
}

int AddUnder(const CliArgs& args, CliContext& context, const std::string& address, TBRNodeType type,
             const std::string& title) {
    TAddNodeOptions options;
    // Without --under, a new node goes into the "Feeds" folder; a given parent must be able to
    // hold children.
    if (args.has("under")) {
        TBRNodeBounds parent = RequireNode(args.value("under"));
        if (!TakesChildren(parent.type))
            throw CliError("node " + args.value("under") + " cannot hold other nodes");
        options.targetNodeId = parent.id;
    } else {
        auto feeds = FindNodeOfType(ntFeeds);
        if (!feeds)
            throw CliError("there is no \"Feeds\" folder; give --under ID");
        options.targetNodeId = feeds->id;
    }
    auto node = AddNode(address, type, "", "", title, options);
    // A null result is reported as an empty name or address, with the wording chosen by the node
    // type.
    if (!node)
        throw CliError(type == ntFolder ? "the folder name is empty" : "the address is empty");
    context.out << node->id << '\n';
    return 0;
}

int RunAddFeed(CliContext& context) {
    return WithStore(context, {}, [&](const CliArgs& args) {
        if (args.positionals().size() != 1)
            throw CliError("usage: add-feed URL [--under ID] [--title T]");
        std::string address;
        try {
            // The stored address is the one SubscribableFeedAddress returns, not the raw argument;
            // its error becomes a one-line CliError.
            address = SubscribableFeedAddress(args.positionals()[0]);
        } catch (const EFeedAddressError& e) {
            throw CliError(e.what());
        }
        return AddUnder(args, context, address, ntFeed, args.value("title"));
    });
}

int RunAddFolder(CliContext& context) {
    return WithStore(context, {}, [&](const CliArgs& args) {
        if (args.positionals().size() != 1)
            throw CliError("usage: add-folder NAME [--under ID]");
        // For a folder the name goes in the address parameter and the title stays empty.
        return AddUnder(args, context, args.positionals()[0], ntFolder, "");
    });
}

int RunMove(CliContext& context) {
    return WithStore(context, {}, [&](const CliArgs& args) {
        const auto& words = args.positionals();
        if (words.size() != 3)
            throw CliError("usage: move ID TARGET before|after|first-child|last-child");
        static const std::map<std::string, int> modes = {{"before", amBefore},
                                                         {"after", amAfter},
                                                         {"first-child", amFirstChild},
                                                         {"last-child", amLastChild}};
        auto mode = modes.find(words[2]);
        if (mode == modes.end())
            throw CliError("unknown place: " + words[2] +
                           " (before, after, first-child or last-child)");
        // Both ids must exist before the type and placement checks run.
        TBRNodeBounds node = RequireNode(words[0]);
        TBRNodeBounds target = RequireNode(words[1]);
        if (node.type != ntFeed && node.type != ntFolder)
            throw CliError("only feeds and folders can be moved");
        // Nested-set bounds: a target whose left and right indexes lie within the node's is the
        // node or one of its descendants; with node 4..11 and target 6..7 the move is refused.
        if (node.leftIndex <= target.leftIndex && target.rightIndex <= node.rightIndex)
            throw CliError("a node cannot be moved into itself");
        bool intoTarget = mode->second == amFirstChild || mode->second == amLastChild;
        if (intoTarget && !TakesChildren(target.type))
            throw CliError("node " + words[1] + " cannot hold other nodes");
        // Before and after are placements beside the target, which the root newsbox cannot have.
        if (!intoTarget && target.type == ntNewsbox)
            throw CliError("nothing can stand beside the root");
        MoveNodeOrThrow(node.id, target.id, mode->second);
        // Runs only when MoveNodeOrThrow has returned; a throwing move leaves the flags as they
        // were.
        UpdateDeletedFlags();
        return 0;
    });
}

int RunDelete(CliContext& context) {
    return WithStore(context, {"permanent"}, [&](const CliArgs& args) {
        if (args.positionals().size() != 1)
            throw CliError("usage: delete ID [--permanent]");
        TBRNodeBounds node = RequireNode(args.positionals()[0]);
        // Special folders are refused whether or not --permanent is given.
        if (IsSpecialNode(node.type))
            throw CliError("node " + args.positionals()[0] + " is a special folder");
        if (args.has("permanent")) {
            DeleteSubtree(node.id);
            UpdateDeletedFlags();
            return 0;
        }
        // The callback always returns false; an empty result is taken to mean there is no Deleted
        // Items folder, and Kept means the node is already in it.
        auto outcomes = DeleteNodes({node.id}, [](const std::string&) { return false; });
        if (outcomes.empty())
            throw CliError("there is no \"Deleted Items\" folder");
        if (outcomes[0].action == TDeleteAction::Kept)
            throw CliError("node " + args.positionals()[0] +
                           " is already in Deleted Items; give --permanent to delete it for good");
        return 0;
    });
}

int RunEmptyDeleted(CliContext& context) {
    return WithStore(context, {}, [&](const CliArgs& args) {
        if (!args.positionals().empty())
            throw CliError("empty-deleted takes no arguments");
        // Empties the one Deleted Items folder found by type; the command takes no ids.
        auto deleted = FindNodeOfType(ntDeletedItems);
        if (!deleted)
            throw CliError("there is no \"Deleted Items\" folder");
        EmptyFolder(deleted->id);
        return 0;
    });
}

// The tree command's usage line carries the --repair note that applies to every tree command.
CliCommandRegistration treeCommand(
    "tree",
    "tree [--repair]    (--repair, or BRONTLE_REPAIR=1, on any tree command: repair a damaged "
    "database, keeping the old file as brontle.db.damaged)",
    RunTree);
CliCommandRegistration
    addFeedCommand("add-feed", "add-feed URL [--under ID] [--title T] [--repair]", RunAddFeed);
CliCommandRegistration addFolderCommand("add-folder", "add-folder NAME [--under ID] [--repair]",
                                        RunAddFolder);
CliCommandRegistration
    moveCommand("move", "move ID TARGET before|after|first-child|last-child [--repair]", RunMove);
CliCommandRegistration deleteCommand("delete", "delete ID [--permanent] [--repair]", RunDelete);
CliCommandRegistration emptyDeletedCommand("empty-deleted", "empty-deleted [--repair]",
                                           RunEmptyDeleted);

} // namespace
} // namespace brontle::cli
