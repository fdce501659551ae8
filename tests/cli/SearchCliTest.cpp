// `brontle search` and `brontle add-search-folder` over a real data folder: matches printed as
// `items` prints them, best first; texts that cannot run fail with one line; search folders land
// under "Search Folders".
#include "store/BRDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>

using namespace brontle;
using namespace brontle::test;

namespace {

class SearchCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        feed_ = std::stoi(Ok({"add-feed", "http://example.org/a.xml", "--title", "Fossils"}));
        Connection c(DatabasePath(), Connection::Mode::Existing);
        // Every item gets the same fixed published date and author, so dates cannot order the
        // results; the status is given per item, and the new row id is returned.
        auto insert = [&](const std::string& title, const std::string& text, int status) {
            c.Prepare("INSERT INTO FeedItem (FeedId, Title, Description, FeedItemStatus, "
                      "PublishedDate, Author) VALUES (:F, :T, :D, :S, 45000.25, 'Mary')")
                .Bind("F", feed_)
                .Bind("T", title)
                .Bind("D", text)
                .Bind("S", status)
                .Execute();
            return static_cast<int>(c.LastInsertId());
        };
        // inText_ has the word only in its description and is unread; inTitle_ has it only in its
        // title and is read (status 2). other_ contains neither word, and removed_ matches by
        // title but is hidden by the update below.
        inText_ = insert("Notes from Lyme", "an ichthyosaur skull in the cliff", 0);
        inTitle_ = insert("Ichthyosaur found", "near the beach", 2);
        other_ = insert("Plesiosaur", "a long neck, \"quoted\"", 0);
        removed_ = insert("Ichthyosaur again", "removed from view", 0);
        c.Prepare("UPDATE FeedItem SET IsRemoved = 1 WHERE Id = :Id")
            .Bind("Id", removed_)
            .Execute();
    }

    // LC_ALL=C keeps the output the same whatever the machine's locale.
    CommandResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--data", folders_.dataDir().string()});
        return RunCli(args, {{"LC_ALL", "C"}});
    }
    std::string Ok(const std::vector<std::string>& args) {
        auto r = Run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return r.out;
    }
    // A command that must fail with one line on standard error and nothing on standard output.
    std::string Fails(const std::vector<std::string>& args) {
        auto r = Run(args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        return r.err;
    }
    std::string DatabasePath() const { return (folders_.dataDir() / "brontle.db").string(); }

    // The lines of `items` by item id.
    std::map<int, std::string> ItemLines() {
        std::map<int, std::string> lines;
        std::istringstream in(Ok({"items"}));
        for (std::string line; std::getline(in, line);)
            lines[std::stoi(line)] = line + "\n";
        return lines;
    }

    IsolatedUserFolders folders_;
    int feed_ = -1, inText_ = -1, inTitle_ = -1, other_ = -1, removed_ = -1;
};

TEST_F(SearchCliTest, PrintsMatchesBestFirstAsItemsPrintsThem) {
    auto items = ItemLines();
    ASSERT_EQ(items.size(), 3u);
    // The title outranks the text; the removed item is not listed.
    const std::string expected = items[inTitle_] + items[inText_];
    EXPECT_EQ(Ok({"search", "ichthyosaur"}), expected);
    // Case is ignored, and a trailing * matches words that start with the prefix.
    EXPECT_EQ(Ok({"search", "ICHTHY*"}), expected);
    // Several words, whether given as separate arguments or in one text, must all appear in the
    // item; only inText_ contains "lyme".
    EXPECT_EQ(Ok({"search", "lyme", "ichthyosaur"}), items[inText_]);
    EXPECT_EQ(Ok({"search", "lyme ichthyosaur"}), items[inText_]);
    // A leading minus excludes items holding the word, and inText_ contains "cliff".
    EXPECT_EQ(Ok({"search", "ichthyosaur -cliff"}), items[inTitle_]);
    // A quoted phrase can be joined with OR; "nothing" matches no item, so only other_ is found.
    EXPECT_EQ(Ok({"search", "\"long neck\" OR nothing"}), items[other_]);
    EXPECT_EQ(Ok({"search", "nowhere"}), "");
    // No matches print nothing in plain form, but the JSON form is still an empty array.
    EXPECT_EQ(Ok({"search", "nowhere", "--json"}), "[]\n");

    // JSON: the objects of `items --json`, in the search's order.
    const std::string all = Ok({"items", "--json"});
    // Cuts one object out of the items JSON, from its id key to the first closing brace after it,
    // which assumes the object holds no nested braces.
    auto objectOf = [&](int id) {
        const std::string key = "{\"id\":" + std::to_string(id) + ",";
        const auto start = all.find(key);
        EXPECT_NE(start, std::string::npos) << id;
        return all.substr(start, all.find('}', start) + 1 - start);
    };
    EXPECT_EQ(Ok({"search", "ichthyosaur", "--json"}),
              "[" + objectOf(inTitle_) + "," + objectOf(inText_) + "]\n");
}

TEST_F(SearchCliTest, TextsThatCannotRunFailInOneLine) {
    // Unbalanced or empty quotes, operators alone, an exclusion alone, punctuation only, a 100 KiB
    // word, raw bytes and a missing text must each fail with one line.
    const std::vector<std::string> cannotRun[] = {
        {"search", "\""},
        {"search", "\"\""},
        {"search", "OR NOT AND"},
        {"search", "-ichthyosaur"},
        {"search", "( ) ^ *"},
        {"search", std::string(100 * 1024, 'w')},
        {"search", "\xff\xfe\xc0\xaf"},
        {"search"},
    };
    for (const auto& args : cannotRun)
        Fails(args);
    // The engine's syntax in a text is only text: these run and find nothing or the phrase.
    EXPECT_EQ(Ok({"search", "NEAR(ichthyosaur skull)"}), "");
    // Read as plain text, the word title occurs in no item, so nothing is found.
    EXPECT_EQ(Ok({"search", "title:ichthyosaur"}), "");
    // A leading ^ and an unclosed quote are kept as text, finding other_ by its title and by its
    // quoted description.
    EXPECT_EQ(Ok({"search", "^plesiosaur", "\"quoted"}), ItemLines()[other_]);
}

TEST_F(SearchCliTest, AddSearchFolderPrintsTheNewIdUnderSearchFolders) {
    // The two arguments are joined into one query text with a space, as the tree line and the Feed
    // row show.
    const std::string id = Ok({"add-search-folder", "ichthyosaur", "-cliff"});
    ASSERT_FALSE(id.empty());
    const std::string tree = Ok({"tree"});
    // Type 9 marks a search folder. No count is shown because its only match, inTitle_, is read.
    EXPECT_NE(tree.find("  4 5 Search Folders\n    " + id.substr(0, id.size() - 1) +
                        " 9 ichthyosaur -cliff\n"),
              std::string::npos)
        << tree;
    {
        Connection c(DatabasePath(), Connection::Mode::Existing);
        // The query text is stored in the Description column of the Feed row.
        EXPECT_EQ(c.QueryText("SELECT Description FROM Feed WHERE Id = " + id),
                  "ichthyosaur -cliff");
    }
    // A plain folder placed under Search Folders (id 4) can hold further search folders.
    const std::string folder = Ok({"add-folder", "Saved", "--under", "4"});
    const std::string nested =
        Ok({"add-search-folder", "plesiosaur", "--under", folder.substr(0, folder.size() - 1)});
    // Its one match is unread: the tree shows the count like any node's.
    EXPECT_NE(
        Ok({"tree"}).find("      " + nested.substr(0, nested.size() - 1) + " 9 plesiosaur (1)\n"),
        std::string::npos);

    const std::string before = Ok({"tree"});
    Fails({"add-search-folder", "   "});
    Fails({"add-search-folder"});
    // A search folder may not go under Feeds (3), under a feed, under an unknown id or under a
    // non-numeric one. The tree compared afterwards shows that none of the failed commands added
    // anything.
    Fails({"add-search-folder", "x", "--under", "3"});
    Fails({"add-search-folder", "x", "--under", std::to_string(feed_)});
    Fails({"add-search-folder", "x", "--under", "99999"});
    Fails({"add-search-folder", "x", "--under", "minus"});
    EXPECT_EQ(Ok({"tree"}), before);
}

} // namespace
