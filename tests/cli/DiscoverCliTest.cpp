/*
 * Runs `brontle discover` on local files. Feed links print as "address TAB title", resolved
 * against --base or, without it, beside the file as a file address. A file that is itself a feed
 * prints its own address. Missing files and missing arguments fail with a message on standard
 * error.
 */
#include "common/BRUri.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using brontle::test::FixturePath;
using brontle::test::ReadFile;
using brontle::test::RunCli;
using brontle::test::TempDir;
using brontle::test::WriteFile;

namespace {

TEST(DiscoverCli, FileWithBasePrintsOneLinePerFeed) {
    // With --base, relative links resolve against that page. The same feed linked twice is printed
    // twice.
    auto r = RunCli({"discover", FixturePath("discovery/anchors.html").string(), "--base",
                     "http://example.net/site/page.html"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "http://example.net/site/index.xml\t\n"
                     "http://example.net/site/index.xml\t\n"
                     "http://example.net/atom.xml\t\n"
                     "http://example.net/backend.php?site=1&fmt=rss\t\n"
                     "http://other.example/news.rdf\t\n");
}

TEST(DiscoverCli, FileWithoutBaseResolvesBesideTheFile) {
    TempDir dir;
    auto page = dir / "my pages" / "index.html";
    // The title contains a line break and a tab, and the expected output has a space for each, so
    // the tab-separated line stays one line.
    WriteFile(page, "<link rel=\"alternate\" type=\"application/rss+xml\" href=\"feed.xml\" "
                    "title=\"Two\nlines\tand a tab\">");
    auto r = RunCli({"discover", page.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Without --base, the feed resolves beside the page, as a file address of the path through the
    // "my pages" folder.
    std::string feed = brontle::PathToFileUrl((dir / "my pages" / "feed.xml").string());
    EXPECT_EQ(r.out, feed + "\tTwo lines and a tab\n");

    // The same page given by its file address.
    auto byAddress = RunCli({"discover", brontle::PathToFileUrl(page.string())});
    EXPECT_EQ(byAddress.out, r.out) << byAddress.err;
}

TEST(DiscoverCli, MissingFileAndBadUsageFail) {
    auto noFile = RunCli({"discover", "/no/such/page.html"});
    EXPECT_NE(noFile.exitCode, 0);
    EXPECT_TRUE(noFile.out.empty());
    // The error names the path that could not be read.
    EXPECT_NE(noFile.err.find("/no/such/page.html"), std::string::npos) << noFile.err;

    auto usage = RunCli({"discover"});
    EXPECT_NE(usage.exitCode, 0);
    EXPECT_NE(usage.err.find("discover FILE|URL"), std::string::npos) << usage.err;
}

// Each case writes one feed.xml and passes --base, so a file accepted as a feed prints that base
// address with an empty title.
TEST(DiscoverCli, AFeedFileIsItsOwnFeed) {
    struct Case {
        const char* name;
        const char* text;
        const char* out;
    };
    const Case cases[] = {
        {"rss", "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel/></rss>",
         "http://h/feed.xml\t\n"},
        // Neither pattern of the page test knows an RDF root: the feed parsers do.
        {"rdf",
         "<?xml version=\"1.0\"?>\n<rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\" "
         "xmlns=\"http://purl.org/rss/1.0/\"><channel rdf:about=\"http://h/\"><title>T</title>"
         "</channel></rdf:RDF>",
         "http://h/feed.xml\t\n"},
        {"atom 1.0 without declaration",
         "<feed xmlns=\"http://www.w3.org/2005/Atom\"><title>T</title></feed>",
         "http://h/feed.xml\t\n"},
        {"html without feeds",
         "<?xml version=\"1.0\"?>\n<html><body><p>&lt;rss version=\"2.0\"&gt;</p></body></html>",
         ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir / "feed.xml", c.text);
        auto r = RunCli({"discover", (dir / "feed.xml").string(), "--base", "http://h/feed.xml"});
        ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.out, c.out) << c.name;
    }
}

} // namespace
