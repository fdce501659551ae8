// brontle: the command-line front end over the reader's core.
#include "BrontleVersion.h"
#include "cli/CliCommand.h"

#include <cstdlib>
#include <exception>
#include <iostream>

using namespace brontle::cli;

namespace {
void PrintUsage(std::ostream& out) {
    out << "usage: brontle [--version] [--data DIR] [--repair] COMMAND ...\ncommands:\n";
    for (auto& [name, command] : CliCommands())
        out << "  " << command.usage << "\n";
}
} // namespace

int main(int argc, char** argv) {
    // words leaves out the program name.
    std::vector<std::string> words(argv + 1, argv + argc);
    // The data folder option goes into the environment, where the core's folder functions look.
    // So does --repair: the answer to the store's question whether to repair a damaged database.
    while (!words.empty() && (words[0] == "--data" || words[0] == "--repair")) {
        if (words[0] == "--repair") {
            setenv("BRONTLE_REPAIR", "1", 1);
            words.erase(words.begin());
            continue;
        }
        // --data as the last word exits with code 2.
        if (words.size() < 2) {
            std::cerr << "option --data needs a folder\n";
            return 2;
        }
        setenv("BRONTLE_DATA_DIR", words[1].c_str(), 1);
        words.erase(words.begin(), words.begin() + 2);
    }
    if (!words.empty() && words[0] == "--version") {
        std::cout << "brontle " BRONTLE_VERSION_TEXT "\n";
        return 0;
    }
    // With no command, usage goes to standard error with exit code 2; an explicit help request
    // prints it to standard output with exit code 0.
    if (words.empty() || words[0] == "--help" || words[0] == "help") {
        PrintUsage(words.empty() ? std::cerr : std::cout);
        return words.empty() ? 2 : 0;
    }
    auto it = CliCommands().find(words[0]);
    if (it == CliCommands().end()) {
        std::cerr << "unknown command: " << words[0] << "\n";
        PrintUsage(std::cerr);
        return 2;
    }
    // The command receives the words after its own name.
    CliContext context{std::vector<std::string>(words.begin() + 1, words.end()), std::cout,
                       std::cerr};
    try {
        int rc = it->second.run(context);
        // Standard output is flushed before returning, and before the error line, so normal output
        // comes first.
        std::cout.flush();
        return rc;
    } catch (const std::exception& e) {
        std::cout.flush();
        std::string message = e.what();
        // Line breaks in the message become spaces, so each fault is one line on standard error.
        for (char& c : message)
            if (c == '\n' || c == '\r')
                c = ' ';
        std::cerr << message << "\n";
        return 1;
    }
}
