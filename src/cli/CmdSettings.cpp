// brontle settings get KEY | settings set KEY VALUE
#include "cli/CliCommand.h"
#include "platform/BRSecrets.h"
#include "settings/BROptions.h"

namespace brontle::cli {

namespace {

constexpr const char* kUsage = "settings get KEY | settings set KEY VALUE";

// A secret setting is shown only as set or not set: the clear text never reaches a terminal or a
// script's log.
std::string Shown(const OptionKey& key, const std::string& value) {
    return key.secret && !value.empty() ? std::string("********") : value;
}

int RunSettings(CliContext& context) {
    CliArgs args(context.words, {});
    const auto& words = args.positionals();
    if (words.empty() || (words[0] == "get" && words.size() != 2) ||
        (words[0] == "set" && words.size() != 3) || (words[0] != "get" && words[0] != "set"))
        throw CliError(std::string("usage: ") + kUsage);

    auto id = FindOption(words[1]);
    if (!id)
        throw CliError("unknown setting: " + words[1]);
    const OptionKey& key = DescribeOption(*id);
    TBROptions& options = Options();
    if (words[0] == "set")
        options.SetByName(key.name, words[2]);
    context.out << Shown(key, options.GetByName(key.name).value_or("")) << "\n";
    // The stored value is kept, but it is of no use until the user sets the password again.
    if (options.IsStoredPasswordUnreadable(*id))
        context.err << kPasswordMustBeEnteredAgain << "\n";
    return 0;
}

CliCommandRegistration registration("settings", kUsage, RunSettings);

} // namespace

} // namespace brontle::cli
