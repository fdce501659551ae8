// `brontle weblog types` and how `weblog add-account --type` reads a type: without regard to case
// or blanks, and a mistake lists the names it takes.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace brontle::test;

namespace {

TEST(WeblogCliTest, TypesAreListedAndTakenAsUsersWriteThem) {
    IsolatedUserFolders folders;
    const CommandResult types = RunCli({"weblog", "types"});
    ASSERT_EQ(types.exitCode, 0) << types.err;
    EXPECT_EQ(types.out, "MetaWeblog\nMovable Type\nWordPress\nCustom\n");

    TempDir work;
    WriteFile(work.path() / "password", "secret\n");
    const std::string password = (work.path() / "password").string();
    auto addAccount = [&](const std::string& type) {
        // Nothing listens on port 9 of 127.0.0.1: a known type gets as far as the connection.
        return RunCli({"weblog", "add-account", "--type", type, "--endpoint",
                       "http://127.0.0.1:9/xmlrpc.php", "--user", "ann", "--password-file",
                       password});
    };
    for (const char* typed : {"wordpress", "WORDPRESS", "movabletype", "movable type"}) {
        const CommandResult known = addAccount(typed);
        EXPECT_NE(known.exitCode, 0) << typed;
        EXPECT_EQ(known.err.find("unknown weblog type"), std::string::npos) << typed << known.err;
    }
    const CommandResult unknown = addAccount("livejournal");
    EXPECT_NE(unknown.exitCode, 0);
    EXPECT_NE(
        unknown.err.find("unknown weblog type: livejournal (one of: MetaWeblog, Movable Type, "
                         "WordPress, Custom)"),
        std::string::npos)
        << unknown.err;
}

} // namespace
