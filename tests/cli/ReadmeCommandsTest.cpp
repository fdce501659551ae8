#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// The README's command list is written from `brontle help` by scripts/readme-commands.sh; a
// command added, renamed or given new options without running it shows up here.
TEST(CliReadme, CommandListIsTheProgramsOwn) {
    const std::string readme =
        brontle::test::ReadFile(std::filesystem::path(BRONTLE_SOURCE_DIR) / "README.md");
    const std::string begin = "<!-- commands:begin -->\n", end = "<!-- commands:end -->";
    const auto from = readme.find(begin);
    const auto to = readme.find(end);
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    const std::string listed = readme.substr(from + begin.size(), to - from - begin.size());

    const auto help = brontle::test::RunCli({"help"});
    ASSERT_EQ(help.exitCode, 0) << help.err;
    EXPECT_EQ(listed, "```\n" + help.out + "```\n")
        << "run: bash scripts/readme-commands.sh (the README's list is out of date)";
}

} // namespace
