// `brontle rules` and rules applied by `brontle refresh`, over a real data folder and a real HTTP
// server on 127.0.0.1.
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace brontle::test;

namespace {

// Splits the text on newlines; a trailing newline adds no empty last entry, so the size equals the
// number of printed lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Builds a minimal RSS 2.0 document, with each item's link made from its title. Titles and
// descriptions are pasted in as they are, so they must not contain markup characters.
std::string Rss(const std::string& title,
                const std::vector<std::pair<std::string, std::string>>& items) {
    std::string doc =
        "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + title + "</title>";
    for (const auto& [itemTitle, description] : items)
        doc += "<item><title>" + itemTitle + "</title><link>http://example.test/" + itemTitle +
               "</link><description>" + description + "</description></item>";
    return doc + "</channel></rss>";
}

// The first rule marks items whose title contains "digest" as read. The second matches on any of
// its conditions: a title starting with "ad:", or a description matching a pattern that backtracks
// heavily. It then deletes the item and stops. The third rule is disabled.
constexpr const char* kRules = R"([
  {"name": "Quiet digests", "conditions": [{"field": "title", "op": "contains", "value": "digest"}],
   "actions": [{"do": "markRead"}]},
  {"name": "Spam", "match": "any", "conditions": [
     {"field": "title", "op": "startsWith", "value": "ad:"},
     {"field": "description", "op": "matches", "value": "^(a|a)+$"}],
   "actions": [{"do": "delete"}, {"do": "stop"}]},
  {"name": "Needles", "enabled": false,
   "conditions": [{"field": "description", "op": "contains", "value": "needle"}],
   "actions": [{"do": "flag"}]}
])";

class RulesCliTest : public ::testing::Test {
protected:
    // Both settings are written through the CLI before each test, so every refresh runs with zero
    // pacing.
    void SetUp() override {
        Ok({"settings", "set", "PacingMilliseconds", "0"});
        Ok({"settings", "set", "ProxyOption", "1"});
    }

    CommandResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--data", folders_.dataDir().string()});
        return RunCli(args);
    }
    std::string Ok(const std::vector<std::string>& args) {
        auto r = Run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }
    // Expects failure: a nonzero exit code, nothing on standard output and exactly one line on
    // standard error, which is returned so callers can match its text.
    std::string Fails(const std::vector<std::string>& args) {
        auto r = Run(args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        return r.err;
    }
    std::string File(const std::string& name, const std::string& text) {
        auto path = folders_.root() / name;
        WriteFile(path, text);
        return path.string();
    }
    // Used on the output of add-feed to get the new id as text, without its newline.
    std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

    IsolatedUserFolders folders_;
    LocalHttpServer server_;
};

TEST_F(RulesCliTest, ImportListExportAndRemove) {
    // The list prints the id, the enabled flag (1 or 0) and the name, separated by tabs; Needles
    // shows 0 because its entry has "enabled": false.
    EXPECT_EQ(Ok({"rules", "import", File("rules.json", kRules)}), "3 rules added\n");
    const auto listed = Lines(Ok({"rules", "list"}));
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0], "1\t1\tQuiet digests");
    EXPECT_EQ(listed[2], "3\t0\tNeedles");
    const std::string json = Ok({"rules", "list", "--json"});
    EXPECT_NE(json.find("\"id\":2"), std::string::npos) << json;
    EXPECT_NE(json.find("\"match\":\"any\""), std::string::npos) << json;

    const std::string exported = (folders_.root() / "out.json").string();
    EXPECT_EQ(Ok({"rules", "export", exported}), "3 rules written\n");
    // Exporting again to a file that now exists fails without --force, and the error names that
    // flag.
    EXPECT_NE(Fails({"rules", "export", exported}).find("--force"), std::string::npos);
    // Import adds after what is there.
    EXPECT_EQ(Ok({"rules", "import", exported}), "3 rules added\n");
    // The second import assigns ids 4 to 6, so the copy of Spam is id 5 at index 4, still enabled.
    EXPECT_EQ(Lines(Ok({"rules", "list"}))[4], "5\t1\tSpam");

    Ok({"rules", "remove", "2"});
    EXPECT_EQ(Lines(Ok({"rules", "list"})).size(), 5u);
    // Ids are not renumbered: after id 2 is removed five rules remain, and removing id 2 a second
    // time is an error.
    EXPECT_EQ(Fails({"rules", "remove", "2"}), "no rule with id 2\n");
}

TEST_F(RulesCliTest, AFaultyFileIsNamedAndNothingIsImported) {
    Ok({"rules", "import",
        File(
            "one.json",
            R"([{"name": "Kept", "conditions": [{"field": "author", "op": "equals", "value": "x"}], "actions": [{"do": "flag"}]}])")});
    const std::string faulty = File("faulty.json", R"([
      {"name": "Fine", "conditions": [{"field": "title", "op": "contains", "value": "x"}], "actions": [{"do": "flag"}]},
      {"name": "Broken", "conditions": [{"field": "title", "op": "matches", "value": "[unclosed"}], "actions": [{"do": "flag"}]}])");
    // The error names the rule by position and name, and the condition by position and field. The
    // valid first rule in the file is not imported either, so only Kept stays listed.
    const std::string error = Fails({"rules", "import", faulty});
    EXPECT_NE(
        error.find("rule 2 (\"Broken\"), condition 1, \"value\": not a valid regular expression"),
        std::string::npos)
        << error;
    EXPECT_EQ(Lines(Ok({"rules", "list"})).size(), 1u);
    EXPECT_NE(Fails({"rules", "import", File("text.json", "not json")}).find("not valid JSON"),
              std::string::npos);
}

TEST_F(RulesCliTest, RefreshAppliesTheRulesBeforeTheCountsAreShown) {
    // A hostile pattern meets a 1 MB description in the same pass; the refresh finishes, and
    // the item it could not judge in time is simply not matched.
    const std::string huge(1 << 20, 'a');
    server_.Get("/feed.xml", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(Rss("Mixed", {{"Weekly digest", "d"},
                                      {"ad: cheap pills", "d"},
                                      {"long read", huge + "!"},
                                      {"plain", "needle"}}),
                        "application/rss+xml");
    });
    Ok({"rules", "import", File("rules.json", kRules)});
    const std::string feed = FirstLine(Ok({"add-feed", server_.Url("/feed.xml")}));

    // The 4 in this line counts the four new items of the feed.
    EXPECT_EQ(Ok({"refresh", feed}), feed + "\t1\t4\t\n");

    // Four new items: one marked read, one moved to Deleted Items, two left unread.
    EXPECT_NE(Ok({"tree"}).find(feed + " 0 Mixed (2)"), std::string::npos) << Ok({"tree"});
    const auto items = Lines(Ok({"items", "--feed", feed}));
    ASSERT_EQ(items.size(), 3u);
    std::string digest;
    for (const auto& line : items)
        if (line.find("Weekly digest") != std::string::npos)
            digest = line;
    // Status 2 on the digest line is the read status set by the Quiet digests rule.
    EXPECT_NE(digest.find("\t2\t0\t"), std::string::npos) << digest;

    // On demand: the disabled rule, once enabled by a new import, flags what it finds in the feed.
    Ok({"rules", "import",
        File(
            "needles.json",
            R"([{"name": "Needles", "conditions": [{"field": "description", "op": "contains", "value": "needle"}], "actions": [{"do": "flag"}]}])")});
    // `run` prints the id, the match count and the name of each enabled rule. The disabled rule 3
    // is not listed, and the newly imported Needles (id 4) matches the plain item.
    EXPECT_EQ(Ok({"rules", "run", "--under", feed}),
              "1\t0\tQuiet digests\n2\t0\tSpam\n4\t1\tNeedles\n");
    // Over the whole tree, Needles reports 0 once the first run has flagged its one match.
    EXPECT_EQ(Ok({"rules", "run"}), "1\t0\tQuiet digests\n2\t0\tSpam\n4\t0\tNeedles\n");
    EXPECT_EQ(Fails({"rules", "run", "--under", "9999"}), "no node with id 9999\n");
}

} // namespace
