// `brontle refresh`, `items` and `mark` over a real data folder and a real HTTP server on
// 127.0.0.1.
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

using namespace brontle::test;

namespace {

// Builds an RSS 2.0 channel whose items are dated one day apart from 1 January 2024, in list
// order. {"first","second","third"} gets days 01, 02 and 03, so "third" is the newest. The "0"
// prefix gives two-digit days only for up to nine items.
std::string Rss(const std::string& title, const std::vector<std::string>& items) {
    std::string doc =
        "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>" + title + "</title>";
    int day = 1;
    for (const auto& item : items)
        doc += "<item><title>" + item + "</title><link>http://example.test/" + item +
               "</link><pubDate>Mon, 0" + std::to_string(day++) +
               " Jan 2024 12:00:00 +0000</pubDate></item>";
    return doc + "</channel></rss>";
}

// Splits output into lines. getline drops the final newline, so "a\nb\n" gives two lines and not a
// trailing empty one.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Splits on tabs and keeps empty fields. "5\t1\t3\t" gives {"5","1","3",""}: the last find returns
// npos, and substr with npos takes the rest.
std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true) {
        auto tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab - start));
        if (tab == std::string::npos)
            return fields;
        start = tab + 1;
    }
}

class RefreshCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        server_.Get("/news.xml", [](const httplib::Request& req, httplib::Response& res) {
            // Once the client sends back the ETag it was given, the server answers 304 with no
            // body. That is how the second refresh shows up as not modified.
            if (req.get_header_value("If-None-Match") == "\"n1\"") {
                res.status = 304;
                return;
            }
            res.set_header("ETag", "\"n1\"");
            res.set_content(Rss("News", {"first", "second", "third"}), "application/rss+xml");
        });
        server_.Get("/down.xml",
                    [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
        // A pacing of zero keeps refreshes from waiting. The pacing test below raises it on
        // purpose.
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
        EXPECT_EQ(r.err, "") << "no progress bar when standard error is not a terminal";
        return r.out;
    }
    std::string Fails(const std::vector<std::string>& args) {
        auto r = Run(args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        return r.err;
    }
    // Returns the new node's id from the first line that add-feed prints.
    std::string AddFeed(const std::string& path) {
        auto out = Ok({"add-feed", server_.Url(path)});
        return out.substr(0, out.find('\n'));
    }

    IsolatedUserFolders folders_;
    LocalHttpServer server_;
};

TEST_F(RefreshCliTest, RefreshPrintsOneLinePerFeedAndStoresTheItems) {
    std::string news = AddFeed("/news.xml");
    std::string down = AddFeed("/down.xml");

    // Each line is feed id, a result code, the number of new items and the error. Here code 1 came
    // with three new items, 2 with the server error, and 3 below with not modified.
    EXPECT_EQ(Lines(Ok({"refresh", news, down})),
              (std::vector<std::string>{news + "\t1\t3\t", down + "\t2\t0\tServer error (500)"}));
    // The validators come back: not modified.
    EXPECT_EQ(Ok({"refresh", news}), news + "\t3\t0\t\n");

    // Newest first by default.
    auto items = Lines(Ok({"items", "--feed", news}));
    ASSERT_EQ(items.size(), 3u);
    // Item fields are id, two state fields, published time and title. The date prefix picks out
    // the day that Rss gave to "third".
    auto newest = Fields(items[0]);
    ASSERT_EQ(newest.size(), 5u);
    EXPECT_EQ(newest[1], "0");
    EXPECT_EQ(newest[2], "0");
    EXPECT_EQ(newest[3].substr(0, 10), "2024-01-03");
    EXPECT_EQ(newest[4], "third");
    EXPECT_EQ(Fields(items[2])[4], "first");

    const std::string third = newest[0], second = Fields(items[1])[0];
    // The command leaves its new items for the search index to take at the next search.
    auto found = Lines(Ok({"search", "third"}));
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(Fields(found[0])[0], third);
    // After this, "first" is the only unread item. The second state field of "second" reads 1
    // while it is flagged and 0 after it is unflagged.
    Ok({"mark", third, second, "read"});
    Ok({"mark", second, "flagged"});
    auto unread = Lines(Ok({"items", "--unread"}));
    ASSERT_EQ(unread.size(), 1u);
    EXPECT_EQ(Fields(unread[0])[4], "first");
    auto all = Lines(Ok({"items"}));
    EXPECT_EQ(all[1], second + "\t2\t1\t" + Fields(items[1])[3] + "\tsecond");
    Ok({"mark", third, "unread"});
    Ok({"mark", second, "unflagged"});
    // Marking "third" unread puts it back at the top of the newest-first unread list.
    EXPECT_EQ(Fields(Lines(Ok({"items", "--unread"}))[0])[0], third);
    EXPECT_EQ(Fields(Lines(Ok({"items"}))[1])[2], "0");

    auto json = Ok({"items", "--feed", news, "--json"});
    // The JSON output begins with the newest item's id.
    EXPECT_EQ(json.rfind("[{\"id\":" + third + ",", 0), 0u) << json;
    EXPECT_NE(json.find("\"title\":\"third\""), std::string::npos);
    EXPECT_NE(json.find("\"feedId\":" + news), std::string::npos);

    // The tree shows what was stored.
    EXPECT_NE(Ok({"tree"}).find(news + " 0 News (2)"), std::string::npos);
}

TEST_F(RefreshCliTest, RefreshAllAndFoldersTakeTheFeedsBelow) {
    auto folderOut = Ok({"add-folder", "Folder"});
    std::string folder = folderOut.substr(0, folderOut.find('\n'));
    // The feed is created inside the folder, and `down` stays outside it.
    std::string news = Lines(Ok({"add-feed", server_.Url("/news.xml"), "--under", folder}))[0];
    std::string down = AddFeed("/down.xml");
    // Refreshing the folder fetches only the feed below it, so `down` gets no line.
    EXPECT_EQ(Lines(Ok({"refresh", folder})), std::vector<std::string>{news + "\t1\t3\t"});
    // --all covers both feeds. `news` is not modified this time, and `down` fails again.
    auto lines = Lines(Ok({"refresh", "--all"}));
    EXPECT_EQ(lines,
              (std::vector<std::string>{news + "\t3\t0\t", down + "\t2\t0\tServer error (500)"}));
}

TEST_F(RefreshCliTest, RefreshRunsUnpacedUnlessAPaceIsAsked) {
    // The window's pace at its slowest, a minute per item: a refresh of three items that kept
    // it would take several minutes.
    Ok({"settings", "set", "PacingMilliseconds", "60000"});
    const std::string news = AddFeed("/news.xml");
    // `timeout` only turns such a hang into a failure (exit code 124) instead of a stuck test.
    const auto run = [&](std::vector<std::string> args) {
        // Runs the CLI under timeout with a 120-second limit, so a paced run that hangs ends with
        // exit code 124.
        args.insert(args.begin(), {"120", BRONTLE_CLI_PATH, "--data", folders_.dataDir().string()});
        return RunProgram("/usr/bin/timeout", args);
    };
    CommandResult unpaced = run({"refresh", news});
    EXPECT_EQ(unpaced.exitCode, 0) << "124: the command kept the window's pace";
    // The first run fetches all three items, and the second run gets a 304.
    EXPECT_EQ(unpaced.out, news + "\t1\t3\t\n");
    CommandResult explicitZero = run({"refresh", news, "--pace", "0"});
    EXPECT_EQ(explicitZero.exitCode, 0);
    EXPECT_EQ(explicitZero.out, news + "\t3\t0\t\n");

    // Each value is refused: a word, a negative number, 60001 (one more than 60000) and an empty
    // string. The one-line refusal comes before any fetch.
    for (const char* bad : {"soon", "-5", "60001", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_NE(
            Fails({"refresh", news, "--pace", bad}).find("--pace takes a number of milliseconds"),
            std::string::npos);
    }
    // Two requests means only the two accepted refreshes reached the server.
    EXPECT_EQ(server_.RequestCount(), 2u) << "a refused command fetched nothing";
}

TEST_F(RefreshCliTest, FeedWhoseEntitiesExpandFarBeyondItsSizeFailsWithTheReason) {
    // 106 KB that stand for 200 MB of text: one 100 KB entity used 2,000 times.
    std::string uses;
    // 2000 uses of a 100000-byte entity would expand to 200,000,000 bytes, while the document
    // itself is about 106 KB.
    for (int i = 0; i < 2000; ++i)
        uses += "&e;";
    const std::string hostile = "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY e \"" +
                                std::string(100000, 'A') +
                                "\">]><rss version=\"2.0\"><channel><title>Bomb</title><item>"
                                "<title>i</title><description>" +
                                uses + "</description></item></channel></rss>";
    // The handler captures `hostile` by reference. That is fine here because both live until the
    // end of the test.
    server_.Get("/bomb.xml", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(hostile, "application/rss+xml");
    });
    // The bound for a document of this size is ten times its size.
    const std::string reason = "Problem parsing XML: entity references would expand the document "
                               "past " +
                               std::to_string(hostile.size() * 10) + " bytes of text";
    const std::string bomb = AddFeed("/bomb.xml");
    // The refresh still exits 0. Its line carries code 2 and the reason, and no item is stored.
    EXPECT_EQ(Ok({"refresh", bomb}), bomb + "\t2\t0\t" + reason + "\n");
    EXPECT_EQ(Ok({"items", "--feed", bomb}), "");

    // `parse` refuses it the same way, as a failure of the command.
    EXPECT_EQ(Fails({"parse", server_.Url("/bomb.xml")}), reason + "\n");
}

TEST_F(RefreshCliTest, BadArgumentsAreRefusedAndChangeNothing) {
    std::string news = AddFeed("/news.xml");
    // A missing target and mixing --all with an id both get the usage line.
    EXPECT_NE(Fails({"refresh"}).find("usage"), std::string::npos);
    EXPECT_NE(Fails({"refresh", "--all", news}).find("usage"), std::string::npos);
    EXPECT_NE(Fails({"refresh", "999"}).find("no node with id 999"), std::string::npos);
    EXPECT_NE(Fails({"refresh", "x1"}).find("not an id"), std::string::npos);
    EXPECT_NE(Fails({"items", "--feed", "999"}).find("no node with id 999"), std::string::npos);
    // None of the refused commands reached the server.
    EXPECT_EQ(server_.RequestCount(), 0u);

    Ok({"refresh", news});
    std::string id = Fields(Lines(Ok({"items"}))[0])[0];
    // One unknown id refuses the whole command, and the valid id is not marked either, as the
    // count of three unread items shows.
    EXPECT_NE(Fails({"mark", id, "999999", "read"}).find("no item with id 999999"),
              std::string::npos);
    EXPECT_NE(Fails({"mark", id, "shiny"}).find("unknown mark"), std::string::npos);
    EXPECT_NE(Fails({"mark", "read"}).find("usage"), std::string::npos);
    EXPECT_EQ(Lines(Ok({"items", "--unread"})).size(), 3u) << "nothing was marked";
}

} // namespace
