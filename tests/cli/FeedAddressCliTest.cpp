// Only web addresses become feeds: `brontle add-feed` refuses other schemes and broken
// addresses with a reason, `import-opml` skips such outlines and says how many.
#include "store/BRDatabase.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace brontle;
using namespace brontle::test;

namespace {

// Each test gets its own user folders and a temporary folder for the OPML file.
class FeedAddressCliTest : public ::testing::Test {
protected:
    CommandResult Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--data", folders_.dataDir().string()});
        return RunCli(args);
    }
    std::string Ok(const std::vector<std::string>& args) {
        auto r = Run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // A successful command must also write nothing to standard error.
        EXPECT_EQ(r.err, "");
        return r.out;
    }
    // The stored addresses of every feed, in id order.
    std::vector<std::string> FeedAddresses() {
        Connection c((folders_.dataDir() / "brontle.db").string(), Connection::Mode::Existing);
        std::vector<std::string> addresses;
        // Ordered by Id, so the list follows the order in which the feeds were added.
        Statement s = c.Prepare("SELECT Uri FROM Feed WHERE Type = 0 ORDER BY Id");
        while (s.Step())
            addresses.push_back(s.Text(0));
        return addresses;
    }

    IsolatedUserFolders folders_;
    TempDir temp_;
};

TEST_F(FeedAddressCliTest, AddFeedRefusesAnythingButWebAddresses) {
    Ok({"tree"});
    // Each pair holds a refused address and a text its one-line error must contain. "feed:" in
    // front does not hide the scheme that follows it.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"javascript:alert(1)", "\"javascript:\""},
        {"file:///etc/passwd", "\"file:\""},
        {"data:text/xml,<rss/>", "\"data:\""},
        {"ftp://example.org/rss.xml", "\"ftp:\""},
        {"feed:javascript:alert(1)", "\"javascript:\""},
        {"http://example.org/rss\nhttp://evil.example/", "line breaks"},
        {"http://example.org/my feed.xml", "blanks"},
        {"http:///rss", "no web server"},
    };
    for (const auto& [address, reason] : refused) {
        SCOPED_TRACE(address);
        const CommandResult r = Run({"add-feed", address});
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(r.out, "");
        // Exactly one newline: the reason is a single line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(reason), std::string::npos) << r.err;
    }
    EXPECT_EQ(FeedAddresses(), std::vector<std::string>{});

    Ok({"add-feed", "https://example.org/a.xml"});
    Ok({"add-feed", "feed://example.org/b.xml"});
    Ok({"add-feed", "feed:https://example.org/c.xml"});
    // The blanks and the trailing line break are trimmed, and an address without a scheme becomes
    // http.
    Ok({"add-feed", "  example.org/d.xml\n"});
    EXPECT_EQ(FeedAddresses(),
              (std::vector<std::string>{"https://example.org/a.xml", "http://example.org/b.xml",
                                        "https://example.org/c.xml", "http://example.org/d.xml"}));
}

TEST_F(FeedAddressCliTest, ImportOpmlSkipsAndCountsOutlinesThatAreNoWebFeeds) {
    const std::string file = (temp_ / "list.opml").string();
    WriteFile(file, R"~(<?xml version="1.0"?>
<opml version="1.1"><body>
  <outline text="Good" xmlUrl="http://example.org/good.xml"/>
  <outline text="Feed link" xmlUrl="feed://example.org/feed.xml"/>
  <outline text="Script" xmlUrl="javascript:alert(1)"/>
  <outline text="Local">
    <outline text="File" xmlUrl="file:///etc/passwd"/>
    <outline text="Data" xmlUrl="data:text/xml,&lt;rss/&gt;"/>
    <outline text="Ftp" xmlUrl="ftp://example.org/rss.xml"/>
    <outline text="Broken" xmlUrl="http://example.org/a&#10;http://evil.example/"/>
    <outline text="Secure" xmlUrl=" https://example.org/secure.xml "/>
  </outline>
</body></opml>
)~");
    EXPECT_EQ(Ok({"import-opml", file}),
              "3 feeds and 1 folder added, 5 outlines skipped (not an http or https address)\n");
    EXPECT_EQ(FeedAddresses(), (std::vector<std::string>{"http://example.org/good.xml",
                                                         "http://example.org/feed.xml",
                                                         "https://example.org/secure.xml"}));
    const std::string tree = Ok({"tree"});
    // Skipped outlines leave no entry in the tree.
    EXPECT_EQ(tree.find("Script"), std::string::npos) << tree;
    EXPECT_EQ(tree.find("File"), std::string::npos) << tree;
}

} // namespace
