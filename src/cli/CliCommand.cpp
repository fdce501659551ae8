/*
 * Splits a command's words into positionals and options, keeps the command table that the
 * registrations fill, and parses id arguments. CliArgs keeps its options in a multimap, so a
 * repeated option keeps every value in the order given: value() returns the last one and values()
 * returns them all.
 */
#include "cli/CliCommand.h"

#include <algorithm>
#include <charconv>

namespace brontle::cli {

CliArgs::CliArgs(const std::vector<std::string>& words, const std::vector<std::string>& flags) {
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        // A word is an option only when it is longer than two characters, so a bare "--" stays a
        // positional. A name listed in `flags` is stored with an empty value. Any other option
        // takes the next word, so `--under 5 x` gives under=5 and the positional x.
        if (w.size() > 2 && w.rfind("--", 0) == 0) {
            std::string name = w.substr(2);
            bool isFlag = std::find(flags.begin(), flags.end(), name) != flags.end();
            if (isFlag) {
                options_.emplace(name, "");
            } else {
                if (i + 1 >= words.size())
                    throw CliError("option --" + name + " needs a value");
                options_.emplace(name, words[++i]);
            }
        } else {
            positionals_.push_back(w);
        }
    }
}

std::string CliArgs::value(const std::string& option, const std::string& fallback) const {
    auto range = options_.equal_range(option);
    if (range.first == range.second)
        return fallback;
    return std::prev(range.second)->second;
}

std::vector<std::string> CliArgs::values(const std::string& option) const {
    std::vector<std::string> result;
    auto range = options_.equal_range(option);
    for (auto it = range.first; it != range.second; ++it)
        result.push_back(it->second);
    return result;
}

std::map<std::string, CliCommand>& CliCommands() {
    // The function-local static is built on first use, so registrations made during static
    // initialization in other files find it ready.
    static std::map<std::string, CliCommand> commands;
    return commands;
}

long long ParseId(const std::string& text) {
    long long id = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    // Rejects an empty string, trailing text such as "12a", overflow and negative numbers such as
    // "-3".
    if (ec != std::errc() || end != text.data() + text.size() || id < 0)
        throw CliError("not an id: " + text);
    return id;
}

} // namespace brontle::cli
