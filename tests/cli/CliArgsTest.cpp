/*
 * Checks that an unknown command exits with status 2 and names that command on standard error.
 */
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using brontle::test::RunCli;

TEST(Cli, UnknownCommandFailsWithUsage) {
    auto r = RunCli({"no-such-command"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("unknown command: no-such-command"), std::string::npos);
}
