// `brontle import-v1` over a real data folder and the hand-written earlier data folder.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace brontle::test;

namespace {

// Runs the CLI with `--data` pointing at a fresh isolated folder, so an import starts from an
// empty tree.
class ImportV1CliTest : public ::testing::Test {
protected:
    CommandResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--data", folders_.dataDir().string()});
        return RunCli(args);
    }
    std::string Earlier() const { return FixturePath("earlier-version").string(); }

    IsolatedUserFolders folders_;
};

TEST_F(ImportV1CliTest, ImportsOnceReportsDamagedFilesAndMarksTheImportDone) {
    // The fixture folder has nine nodes, nine items, one comment and a content file that cannot be
    // parsed.
    const CommandResult first = Run({"import-v1", Earlier()});
    ASSERT_EQ(0, first.exitCode) << first.err;
    EXPECT_EQ("9 nodes, 9 items and 1 comment imported\n", first.out);
    // The damaged file is reported on standard error with its full path, but the import still
    // exits 0.
    EXPECT_EQ("Fail parsing: " + Earlier() + "/contentDB/DDC20FA5C7A3F94B805C8B49677F2215.xml\n",
              first.err);

    const std::string tree = Run({"tree"}).out;
    for (const char* title : {"My News", "Tech", "Secure Atom", "Plain", "Broken Feed",
                              "Missing Content", "Alice", "Linux watch", "My Weblog"})
        EXPECT_NE(std::string::npos, tree.find(title)) << title << "\n" << tree;
    // One node in the fixture is left out of the import.
    EXPECT_EQ(std::string::npos, tree.find("Future Feed"));

    // A second import of the same folder adds nothing, counts the nine existing nodes and leaves
    // the tree byte for byte as it was.
    const CommandResult second = Run({"import-v1", Earlier()});
    ASSERT_EQ(0, second.exitCode) << second.err;
    EXPECT_EQ("0 nodes, 0 items and 0 comments imported, 9 already there\n", second.out);
    EXPECT_EQ(tree, Run({"tree"}).out);

    // A successful import sets both flags to TRUE. The failing test below shows that ImportDone
    // stays FALSE otherwise.
    EXPECT_EQ("TRUE\n", Run({"settings", "get", "ImportDone"}).out);
    EXPECT_EQ("TRUE\n", Run({"settings", "get", "DefaultOpmlImported"}).out);
}

TEST_F(ImportV1CliTest, FolderWithoutATreeFailsWithOneLine) {
    // An empty folder has no tree file. The command fails, prints nothing on standard output,
    // names a path inside the folder and leaves ImportDone unset.
    TempDir empty;
    const CommandResult result = Run({"import-v1", empty.str()});
    EXPECT_NE(0, result.exitCode);
    EXPECT_EQ("", result.out);
    EXPECT_NE(std::string::npos, result.err.find("Fail parsing: " + empty.str() + "/"));
    EXPECT_EQ("FALSE\n", Run({"settings", "get", "ImportDone"}).out);
}

} // namespace
