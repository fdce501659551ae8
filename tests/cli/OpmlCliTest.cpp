// `brontle import-opml` and `export-opml` over a real data folder.
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <regex>

#include <algorithm>
#include <filesystem>

using namespace brontle::test;

namespace {

class OpmlCliTest : public ::testing::Test {
protected:
    // Prefixes `--data` so every command works in this test's folder.
    CommandResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--data", folders_.dataDir().string()});
        return RunCli(args);
    }
    // Requires an empty standard error as well as exit code 0.
    std::string Ok(const std::vector<std::string>& args) {
        auto r = Run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return r.out;
    }
    // A command that must fail with one line on standard error and leave the tree as it was.
    std::string Fails(const std::vector<std::string>& args) {
        // The tree is captured before the command so the comparison can prove that a refused
        // command changed nothing.
        const std::string before = Ok({"tree"});
        auto r = Run(args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(Ok({"tree"}), before);
        return r.err;
    }
    // Resolves a file under the fixtures' opml folder.
    std::string Fixture(const std::string& name) { return FixturePath("opml/" + name).string(); }

    IsolatedUserFolders folders_;
    TempDir temp_;
};

TEST_F(OpmlCliTest, ImportsExportsAndImportsAgain) {
    EXPECT_EQ(Ok({"import-opml", Fixture("latin1.opml")}), "1 feed and 1 folder added\n");
    // The folder gets id 9 because the first import and the existing nodes have used ids up to 8.
    // The next import relies on that id.
    EXPECT_EQ(Ok({"add-folder", "Sub & Co"}), "9\n");
    EXPECT_EQ(Ok({"import-opml", Fixture("mixed.opml"), "--under", "9"}),
              "9 feeds and 6 folders added\n");
    const std::string tree = Ok({"tree"});
    // Each level of the tree is indented two more spaces, and every line is id, a number, then the
    // title. Titles are printed as they are, with the "&" unescaped.
    EXPECT_NE(
        tree.find(
            "  3 4 Feeds\n    7 1 Actualit\u00e9s\n      8 0 Caf\u00e9 \u00abcr\u00e8me\u00bb\n"
            "    9 1 Sub & Co\n      10 1 Tech & Science\n"),
        std::string::npos)
        << tree;

    const std::string file = (temp_ / "list.opml").string();
    // Ten feeds are 1 from the first import plus 9 from the second. Eight folders are 1 plus the
    // added "Sub & Co" plus 6.
    EXPECT_EQ(Ok({"export-opml", file}), "10 feeds and 8 folders written\n");
    const std::string written = ReadFile(file);
    // In the file, the "&" is written as &amp; in both the text and title attributes.
    EXPECT_NE(written.find("<outline text=\"Sub &amp; Co\" title=\"Sub &amp; Co\">"),
              std::string::npos);

    // Replacing asks for --force; without it the file stays as it is.
    WriteFile(file, "keep me");
    // Without --force the command is refused and leaves the existing file untouched.
    EXPECT_NE(Fails({"export-opml", file}).find("--force"), std::string::npos);
    EXPECT_EQ(ReadFile(file), "keep me");
    EXPECT_EQ(Ok({"export-opml", file, "--force"}), "10 feeds and 8 folders written\n");
    // The same list again; only the time of writing in the head may differ.
    const std::regex written_at("<dateCreated>[^<]*</dateCreated>");
    EXPECT_EQ(std::regex_replace(ReadFile(file), written_at, ""),
              std::regex_replace(written, written_at, ""));

    // The exported list comes back in a new data folder as "Exported Feeds".
    IsolatedUserFolders other;
    // The fresh folder has one more folder than was exported (9 against 8), which is the wrapping
    // "Exported Feeds" folder shown below.
    auto r = RunCli({"--data", other.dataDir().string(), "import-opml", file});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "10 feeds and 9 folders added\n");
    auto listing = RunCli({"--data", other.dataDir().string(), "tree"});
    EXPECT_NE(listing.out.find("    7 1 Exported Feeds\n      8 1 Actualit\u00e9s\n"),
              std::string::npos)
        << listing.out;
}

TEST_F(OpmlCliTest, SaysWhyNothingWasImported) {
    // Each case goes through Fails, so each also leaves the tree unchanged and writes exactly one
    // line of error.
    EXPECT_NE(Fails({"import-opml", Fixture("broken.opml")}).find("not well-formed"),
              std::string::npos);
    EXPECT_NE(Fails({"import-opml", Fixture("no-body.opml")}).find("/opml/body"),
              std::string::npos);
    EXPECT_NE(Fails({"import-opml", (temp_ / "missing.opml").string()}).find("No such file"),
              std::string::npos);
    // There is no node 99, and the error names the id that was given.
    EXPECT_NE(Fails({"import-opml", Fixture("mixed.opml"), "--under", "99"}).find("99"),
              std::string::npos);
    EXPECT_NE(Fails({"import-opml", Fixture("mixed.opml"), "--under", "4"}).find("node 4"),
              std::string::npos)
        << "Search Folders holds no subscriptions";
    // A missing file argument gets the usage line.
    EXPECT_NE(Fails({"import-opml"}).find("usage"), std::string::npos);
    // The target's folder does not exist, so the write fails with a message beginning "Cannot".
    EXPECT_NE(Fails({"export-opml", (temp_ / "no-folder" / "x.opml").string()}).find("Cannot"),
              std::string::npos);
}

} // namespace
