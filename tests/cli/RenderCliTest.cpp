// `brontle render ID... --out FILE` over a real data folder: the page file of the temporary
// folder, its copy, the current style, and failures that leave FILE as it was.
#include "common/BRIOUtils.h"
#include "store/BRDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace brontle;
using namespace brontle::test;

namespace {

namespace fs = std::filesystem;

// Looks for the text in its UTF-16LE form, since the page file is written in that encoding; its
// first two bytes are the byte order mark checked in the first test.
bool Holds(const std::string& page, const std::string& text) {
    return page.find(Utf8ToUtf16Le(text)) != std::string::npos;
}

class RenderCliTest : public ::testing::Test {
protected:
    // Each test gets its own application folder holding the built Classic style and two zipped
    // styles written here: Dark, whose item template prints DARK before each item title, and
    // Empty, whose template carries a condition on feed/nothing so the page comes out empty.
    void SetUp() override {
        // An application folder of the test's own, with Classic and two more styles.
        fs::create_directories(appDir_ / "Styles");
        fs::copy_file(fs::path(BRONTLE_BUILD_APP_DIR) / "Styles" / "Classic.srs",
                      appDir_ / "Styles" / "Classic.srs");
        WriteZip(appDir_ / "Styles" / "Dark.srs",
                 {{"item.html", "<html xmlns:mc=\"http://brontle-reader.org/ns/microcontent\">"
                                "<body><p mc:repeat=\"item feed/item\">DARK <span "
                                "mc:replace=\"item::item/title\">t</span></p></body></html>"}});
        WriteZip(appDir_ / "Styles" / "Empty.srs",
                 {{"item.html", "<html xmlns:mc=\"http://brontle-reader.org/ns/microcontent\" "
                                "mc:condition=\"feed/nothing\"><body>x</body></html>"}});

        // The feed is made through the CLI so that the database exists and its id can be parsed
        // from the output; the two items are then inserted straight into it with SQL.
        const auto r = Run({"add-feed", "http://example.org/a.xml", "--title", "Feed A"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
        feed_ = std::stoi(r.out);
        Connection c((folders_.dataDir() / "brontle.db").string(), Connection::Mode::Existing);
        // One statement inserts both rows, so Apple and Mango get consecutive ids and LastInsertId
        // returns Mango's. Mango's PublishedDate is the larger of the two, which is what puts it
        // first on the page.
        c.Execute("INSERT INTO FeedItem (FeedId, Title, Description, PublishedDate) VALUES (" +
                  std::to_string(feed_) + ", 'Apple', '<p>apple body</p>', 38001), (" +
                  std::to_string(feed_) + ", 'Mango', '<p>mango body</p>', 38002)");
        mango_ = static_cast<int>(c.LastInsertId());
        apple_ = mango_ - 1;
    }

    // Every command is pointed at the isolated data folder and at this test's application folder,
    // with LC_ALL=C so that output does not vary with the machine's locale.
    CommandResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--data", folders_.dataDir().string()});
        return RunCli(args, {{"BRONTLE_APP_DIR", appDir_.string()}, {"LC_ALL", "C"}});
    }
    // The page file lives in the temp directory of the data folder; the trailing slash lets
    // callers append a file name directly.
    std::string Temp() const { return (folders_.dataDir() / "temp").string() + "/"; }

    IsolatedUserFolders folders_;
    fs::path appDir_ = folders_.root() / "app";
    fs::path out_ = folders_.root() / "page.html";
    int feed_ = 0, apple_ = 0, mango_ = 0;
};

TEST_F(RenderCliTest, WritesThePageAndPrintsThePageFile) {
    auto r =
        Run({"render", std::to_string(apple_), std::to_string(mango_), "--out", out_.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // Standard output is only the page file's path plus a newline; the first render in a fresh
    // folder writes 0.html.
    EXPECT_EQ(r.out, Temp() + "0.html\n");
    const std::string page = ReadFile(Temp() + "0.html");
    EXPECT_EQ(ReadFile(out_), page) << "FILE holds the same page";
    ASSERT_GE(page.size(), 2u);
    EXPECT_EQ(page.substr(0, 2), "\xFF\xFE");
    EXPECT_TRUE(Holds(page, "page page-feed"));
    EXPECT_TRUE(Holds(page, "apple body"));
    EXPECT_TRUE(Holds(page, "mango body"));
    EXPECT_LT(page.find(Utf8ToUtf16Le("Mango")), page.find(Utf8ToUtf16Le("Apple")))
        << "newest first, as the list sorts";
    // The CSS of the Classic style is copied next to the page file.
    EXPECT_TRUE(fs::exists(Temp() + "classic.css")) << "the style beside the page file";

    // With another current style, its template; FILE is replaced.
    ASSERT_EQ(Run({"settings", "set", "CurrentStyle", "Dark"}).exitCode, 0);
    // Only Mango is rendered this time, so finding no Apple checks that nothing of the earlier
    // two-item page survives in FILE.
    r = Run({"render", std::to_string(mango_), "--out", out_.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string dark = ReadFile(out_);
    EXPECT_TRUE(Holds(dark, "DARK Mango"));
    EXPECT_FALSE(Holds(dark, "Apple"));
    // The printed path, minus its trailing newline, still names a file holding the same page as
    // FILE.
    EXPECT_EQ(ReadFile(r.out.substr(0, r.out.size() - 1)), dark);
}

TEST_F(RenderCliTest, FailuresSayWhyAndLeaveTheFileAlone) {
    const std::string item = std::to_string(apple_);
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // The cases break the usage (no IDs, no --out, or --out without IDs), give a non-numeric or an
    // unknown ID, or name an output file in a folder that does not exist.
    const std::vector<Case> cases = {
        {{"render"}, "usage: render ID... --out FILE"},
        {{"render", item}, "usage: render ID... --out FILE"},
        {{"render", "--out", out_.string()}, "usage: render ID... --out FILE"},
        {{"render", "x7", "--out", out_.string()}, "not an id: x7"},
        {{"render", item, "999999", "--out", out_.string()}, "no item with id 999999"},
        {{"render", item, "--out", (folders_.root() / "nowhere" / "p.html").string()},
         "Cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        // FILE is rewritten before every case, so each case on its own must leave it unchanged,
        // print nothing on standard output and print exactly one line on standard error.
        WriteFile(out_, "keep me");
        const auto r = Run(c.args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(ReadFile(out_), "keep me");
    }

    // A style whose template drops everything: no page, and FILE as it was.
    ASSERT_EQ(Run({"settings", "set", "CurrentStyle", "Empty"}).exitCode, 0);
    auto r = Run({"render", item, "--out", out_.string()});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("empty page"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(out_), "keep me");

    // Without the base style there is nothing to render with.
    fs::remove(appDir_ / "Styles" / "Classic.srs");
    ASSERT_EQ(Run({"settings", "set", "CurrentStyle", "Dark"}).exitCode, 0);
    r = Run({"render", item, "--out", out_.string()});
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("Classic.srs"), std::string::npos) << r.err;
    EXPECT_EQ(ReadFile(out_), "keep me");
}

} // namespace
