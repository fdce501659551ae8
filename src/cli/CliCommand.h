#pragma once
// The command table of `brontle`. Each command lives in a file of its own and registers itself
// with a static CliCommandRegistration; main() looks the name up and runs it.
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace brontle::cli {

// The words after the command name, split into positionals and `--name [value]` options.
class CliArgs {
public:
    // `flags` lists the options that take no value (e.g. "json", "all").
    CliArgs(const std::vector<std::string>& words, const std::vector<std::string>& flags);

    const std::vector<std::string>& positionals() const { return positionals_; }
    bool has(const std::string& option) const { return options_.count(option) > 0; }
    // The last value given for the option, or `fallback`.
    std::string value(const std::string& option, const std::string& fallback = "") const;
    // Every value given for a repeatable option (`--feed 3 --feed 4`).
    std::vector<std::string> values(const std::string& option) const;

private:
    std::vector<std::string> positionals_;
    std::multimap<std::string, std::string> options_;
};

struct CliContext {
    std::vector<std::string> words; // the command's own arguments (after its name)
    std::ostream& out;
    std::ostream& err;
};

// A failure to report as one line on standard error with a non-zero exit.
struct CliError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

using CliHandler = std::function<int(CliContext&)>;

struct CliCommand {
    std::string usage; // e.g. "tree", "add-feed URL [--under ID] [--title T]"
    CliHandler run;
};

std::map<std::string, CliCommand>& CliCommands();

struct CliCommandRegistration {
    CliCommandRegistration(const std::string& name, std::string usage, CliHandler run) {
        CliCommands()[name] = CliCommand{std::move(usage), std::move(run)};
    }
};

// Parses a decimal id argument or throws CliError naming the bad text.
long long ParseId(const std::string& text);

} // namespace brontle::cli
