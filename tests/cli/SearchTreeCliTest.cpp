// `brontle tree` over a data folder with search folders: each shows the unread matches of its
// query like any other node's unread count, and "Search Folders" sums nothing.
#include "store/BRDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace brontle;
using namespace brontle::test;

namespace {

TEST(SearchTreeCliTest, SearchFoldersShowTheirUnreadMatches) {
    IsolatedUserFolders folders;
    // Runs a command against the isolated data folder, expects success and returns standard
    // output.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--data", folders.dataDir().string()});
        CommandResult r = RunCli(args, {{"LC_ALL", "C"}});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    };
    const std::string feed = run({"add-feed", "http://example.org/a.xml", "--title", "Fossils"});
    {
        Connection c((folders.dataDir() / "brontle.db").string(), Connection::Mode::Existing);
        // Unread, read, unread, and unread but removed from view.
        const struct {
            const char* title;
            int status;
            int removed;
        } items[] = {{"ichthyosaur skull", 0, 0},
                     {"ichthyosaur found", 2, 0},
                     {"plesiosaur neck", 0, 0},
                     {"ichthyosaur again", 0, 1}};
        // The rows are inserted without descriptions, so every match comes from a title.
        for (const auto& item : items)
            c.Prepare("INSERT INTO FeedItem (FeedId, Title, FeedItemStatus, IsRemoved) VALUES "
                      "(:F, :T, :S, :R)")
                .Bind("F", std::stoi(feed))
                .Bind("T", item.title)
                .Bind("S", item.status)
                .Bind("R", item.removed)
                .Execute();
    }
    // Expected counts: "ichthyosaur" matches three titles, but the read item and the removed one
    // are not counted, giving 1; the OR query adds the plesiosaur item for 2; "trilobite" matches
    // nothing, so its line shows no count.
    const int one = std::stoi(run({"add-search-folder", "ichthyosaur"}));
    const int two = std::stoi(run({"add-search-folder", "ichthyosaur OR plesiosaur"}));
    const int none = std::stoi(run({"add-search-folder", "trilobite"}));

    const std::string tree = run({"tree"});
    EXPECT_NE(tree.find("    " + std::to_string(one) + " 9 ichthyosaur (1)\n"), std::string::npos)
        << tree;
    EXPECT_NE(tree.find("    " + std::to_string(two) + " 9 ichthyosaur OR plesiosaur (2)\n"),
              std::string::npos)
        << tree;
    EXPECT_NE(tree.find("    " + std::to_string(none) + " 9 trilobite\n"), std::string::npos)
        << tree;
    // The Search Folders line ends right after its name, so the counts of its children are not
    // added to it.
    EXPECT_NE(tree.find(" 5 Search Folders\n"), std::string::npos) << tree;
}

} // namespace
