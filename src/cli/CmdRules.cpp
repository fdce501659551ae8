// brontle rules list | import | export | remove | run
//
// The user's rules, through the same core as the window. Output lines (scripts rely on them):
//     list            <id>\t<enabled 0|1>\t<name>, one a rule in order; --json: the rules file's
//                     objects with their "id"
//     import FILE     <n> rules added (all of the file or, at its first fault, none)
//     export FILE     <n> rules written
//     run             <id>\t<items changed>\t<name>, one an enabled rule in order
#include "cli/CliCommand.h"
#include "cli/CliStore.h"
#include "common/BRIOUtils.h"
#include "rules/BRRuleJson.h"
#include "rules/BRRuleRun.h"
#include "rules/BRRuleStore.h"
#include "store/BRTree.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <ostream>

namespace brontle::cli {
namespace {

// Serves as the whole command's usage text, both for registration and when no action word is
// given; each action passes its own single line to NeedArguments instead.
constexpr const char* kUsage = "rules list [--json]\n"
                               "  rules import FILE\n"
                               "  rules export FILE [--force]\n"
                               "  rules remove ID\n"
                               "  rules run [--under ID]";

// Only a count of exactly one takes the singular: 0 gives "0 rules", 1 gives "1 rule" and 2 gives
// "2 rules".
std::string RuleCount(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " rule" : " rules");
}

// The count includes the action word itself, so list and run expect 1 positional while import,
// export and remove expect 2; any other number, too few or too many, fails with that action's own
// usage line.
void NeedArguments(const CliArgs& args, std::size_t count, const char* usage) {
    if (args.positionals().size() != count)
        throw CliError(std::string("usage: ") + usage);
}

int List(const CliArgs& args, CliContext& context) {
    NeedArguments(args, 1, "rules list [--json]");
    OpenStore(args);
    const std::vector<TRule> rules = LoadRules();
    if (args.has("json")) {
        // The JSON text of the rules is parsed back so that each object can gain its "id", matched
        // to rules[i] by position; the dump uses no indent (one line) and replaces invalid UTF-8
        // instead of throwing.
        nlohmann::json list = nlohmann::json::parse(RulesToJson(rules));
        for (std::size_t i = 0; i < rules.size(); ++i)
            list[i]["id"] = rules[i].id;
        context.out << list.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
        return 0;
    }
    for (const auto& rule : rules)
        context.out << rule.id << '\t' << (rule.enabled ? 1 : 0) << '\t' << OneLine(rule.name)
                    << '\n';
    return 0;
}

int Import(const CliArgs& args, CliContext& context) {
    NeedArguments(args, 2, "rules import FILE");
    const std::string& file = args.positionals()[1];
    std::string text;
    // Any read failure becomes the same short message; the underlying error text is dropped.
    try {
        text = ReadTextFile(file);
    } catch (const std::exception&) {
        throw CliError("cannot read " + file);
    }
    std::vector<TRule> rules;
    // The file is read and parsed before the store is opened, so a malformed file ends the command
    // without touching the store.
    try {
        rules = RulesFromJson(text);
    } catch (const ERuleFileError& error) {
        throw CliError(file + ": " + error.what());
    }
    OpenStore(args);
    AddRules(rules);
    // The number printed is the number of rules parsed from the file and handed to AddRules.
    context.out << RuleCount(rules.size()) << " added\n";
    return 0;
}

int Export(const CliArgs& args, CliContext& context) {
    NeedArguments(args, 2, "rules export FILE [--force]");
    const std::string& file = args.positionals()[1];
    std::error_code error;
    // The error_code overload keeps a path that cannot be inspected from throwing; it is treated
    // as not existing, and the check runs before the store is opened.
    if (std::filesystem::exists(file, error) && !args.has("force"))
        throw CliError(file + " already exists; give --force to replace it");
    OpenStore(args);
    const std::vector<TRule> rules = LoadRules();
    try {
        WriteTextFile(file, RulesToJson(rules));
    } catch (const std::exception&) {
        throw CliError("cannot write " + file);
    }
    context.out << RuleCount(rules.size()) << " written\n";
    return 0;
}

int Remove(const CliArgs& args, CliContext&) {
    NeedArguments(args, 2, "rules remove ID");
    // The id is parsed before the store is opened, so malformed input fails early.
    const long long id = ParseId(args.positionals()[1]);
    OpenStore(args);
    // An id above INT32_MAX cannot name a rule; the short-circuit also keeps it out of the
    // narrowing cast, and it shares the message of an id that RemoveRule does not find.
    if (id > INT32_MAX || !RemoveRule(static_cast<int>(id)))
        throw CliError("no rule with id " + args.positionals()[1]);
    return 0;
}

int Run(const CliArgs& args, CliContext& context) {
    NeedArguments(args, 1, "rules run [--under ID]");
    OpenStore(args);
    // Stays -1 unless --under names an existing node, whose id is then passed to RunRules.
    int under = -1;
    if (args.has("under")) {
        const long long id = ParseId(args.value("under"));
        auto node = id <= INT32_MAX ? ReadNodeBounds(static_cast<int>(id)) : std::nullopt;
        if (!node)
            throw CliError("no node with id " + args.value("under"));
        under = node->id;
    }
    // One output line per count that RunRules returns, in the order it returns them.
    for (const auto& count : RunRules(under))
        context.out << count.ruleId << '\t' << count.changed << '\t' << OneLine(count.name) << '\n';
    return 0;
}

int RunRulesCommand(CliContext& context) {
    // The action is the first positional word; each handler checks the remaining word count
    // itself.
    CliArgs args(context.words, {"json", "force", "repair"});
    if (args.positionals().empty())
        throw CliError(std::string("usage: ") + kUsage);
    const std::string& action = args.positionals()[0];
    if (action == "list")
        return List(args, context);
    if (action == "import")
        return Import(args, context);
    if (action == "export")
        return Export(args, context);
    if (action == "remove")
        return Remove(args, context);
    if (action == "run")
        return Run(args, context);
    // Reached only when no action word matched.
    throw CliError("unknown rules action: " + action + " (list, import, export, remove or run)");
}

CliCommandRegistration rulesCommand("rules", kUsage, RunRulesCommand);

} // namespace
} // namespace brontle::cli
