// brontle parse: a file or an address, as JSON or as text.
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using brontle::test::FixturePath;
using brontle::test::IsolatedUserFolders;
using brontle::test::LocalHttpServer;
using brontle::test::ReadFile;
using brontle::test::RunCli;
using brontle::test::TempDir;
using brontle::test::WriteFile;

// Sets the CLI's time zone to UTC, so the raw "10:20:30 +0100" is printed as the UTC time
// "09:20:30".
const std::vector<std::pair<std::string, std::string>> kUtc = {{"TZ", "UTC"}};

// The expected `--json` output for the podcast fixture. Every field is present, with empty strings
// and zeros where an item has no value. The tab and the newline stay as JSON escapes, and the
// quotes in the title are escaped.
const std::string kPodcastJson =
    R"({"title":"Café \"Radio\"","description":"Talk\tand music","homePage":"http://radio.example/",)"
    R"("author":"host@radio.example","image":{"url":"http://radio.example/logo.png","title":"Logo",)"
    R"("link":"http://radio.example/","width":"88","height":"31"},"items":[)"
    R"({"title":"Episode 1","description":"<p>Line one\nline two</p>",)"
    R"("permalink":"http://radio.example/1","guid":"ep-1","author":"Ann","subject":"Music",)"
    R"("rawPublishedDate":"Fri, 04 Mar 2005 10:20:30 +0100","publishedDate":"2005-03-04T09:20:30",)"
    R"("commentsUrl":"http://radio.example/1#comments","commentsRssUrl":"http://radio.example/1/feed",)"
    R"("commentsPostUrl":"http://radio.example/1/post","commentCount":3,)"
    R"("enclosures":[{"url":"http://radio.example/1.mp3","type":"audio/mpeg","length":1234567}]},)"
    R"({"title":"No title here","description":"<b>No title</b> here",)"
    R"("permalink":"http://radio.example/2","guid":"http://radio.example/2","author":"",)"
    R"("subject":"","rawPublishedDate":"","publishedDate":"","commentsUrl":"","commentsRssUrl":"",)"
    R"("commentsPostUrl":"","commentCount":0,"enclosures":[]}]})"
    "\n";

TEST(ParseCli, FileAsJson) {
    IsolatedUserFolders folders;
    auto r = RunCli({"parse", FixturePath("parsers/podcast.rss").string(), "--json"}, kUtc);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kPodcastJson);
}

TEST(ParseCli, FileAsText) {
    IsolatedUserFolders folders;
    auto r = RunCli({"parse", FixturePath("parsers/podcast.rss").string()}, kUtc);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The text form leaves out empty fields, which is why the second item shows only its
    // permalink, guid and description. Tabs and newlines are replaced by spaces. The published
    // time is printed as UTC with the raw date in parentheses, and the image size as width x
    // height.
    EXPECT_EQ(r.out, "Title: Café \"Radio\"\n"
                     "Home page: http://radio.example/\n"
                     "Author: host@radio.example\n"
                     "Description: Talk and music\n"
                     "Image: http://radio.example/logo.png\n"
                     "Image title: Logo\n"
                     "Image link: http://radio.example/\n"
                     "Image size: 88x31\n"
                     "Items: 2\n"
                     "\n"
                     "[1] Episode 1\n"
                     "    Permalink: http://radio.example/1\n"
                     "    Guid: ep-1\n"
                     "    Author: Ann\n"
                     "    Subject: Music\n"
                     "    Published: 2005-03-04T09:20:30 (Fri, 04 Mar 2005 10:20:30 +0100)\n"
                     "    Comments: http://radio.example/1#comments\n"
                     "    Comment feed: http://radio.example/1/feed\n"
                     "    Comment post: http://radio.example/1/post\n"
                     "    Comment count: 3\n"
                     "    Enclosure: http://radio.example/1.mp3 (audio/mpeg, 1234567 bytes)\n"
                     "    Description: <p>Line one line two</p>\n"
                     "\n"
                     "[2] No title here\n"
                     "    Permalink: http://radio.example/2\n"
                     "    Guid: http://radio.example/2\n"
                     "    Description: <b>No title</b> here\n");
}

TEST(ParseCli, AddressIsFetched) {
    IsolatedUserFolders folders;
    LocalHttpServer server;
    const std::string body = ReadFile(FixturePath("parsers/podcast.rss"));
    // Serves the same fixture bytes, so fetching it must produce exactly the output that reading
    // the file did.
    server.Get("/feed.xml", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(body, "application/rss+xml");
    });
    auto r = RunCli({"parse", server.Url("/feed.xml"), "--json"}, kUtc);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kPodcastJson);

    // No route is registered for /gone.xml, so the server answers 404. The command fails with only
    // the status text on standard error and writes nothing to standard output.
    auto missing = RunCli({"parse", server.Url("/gone.xml")}, kUtc);
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_EQ(missing.err, "Not found (404)\n");
    EXPECT_TRUE(missing.out.empty());
}

// A fetched feed's relative links stand on its own address, as they do when it is refreshed.
TEST(ParseCli, RelativeLinksOfAFetchedFeedResolveAgainstItsAddress) {
    IsolatedUserFolders folders;
    LocalHttpServer server;
    server.Get("/blog/feed.xml", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content("<rss version=\"2.0\"><channel><title>T</title><link>/blog/</link>"
                        "<item><title>One</title><link>posts/1</link></item></channel></rss>",
                        "application/rss+xml");
    });
    // The item link "posts/1" is resolved against the feed's address .../blog/feed.xml, which
    // gives .../blog/posts/1.
    auto r = RunCli({"parse", server.Url("/blog/feed.xml")}, kUtc);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Permalink: " + server.Url("/blog/posts/1") + "\n"), std::string::npos)
        << r.out;
}

TEST(ParseCli, WhatIsNotAFeedFailsWithOneLine) {
    IsolatedUserFolders folders;
    TempDir dir;
    WriteFile(dir / "page.html", "<html><body>hello</body></html>");
    // The item sits directly under <rss> with no <channel>, which produces the fixed RSS error
    // message.
    WriteFile(dir / "broken.xml", R"(<rss version="2.0"><item/></rss>)");
    // A zero-byte file gets a message that mentions "empty".
    WriteFile(dir / "empty.xml", "");

    auto page = RunCli({"parse", (dir / "page.html").string()});
    EXPECT_NE(page.exitCode, 0);
    EXPECT_NE(page.err.find("not a feed"), std::string::npos) << page.err;

    auto broken = RunCli({"parse", (dir / "broken.xml").string()});
    EXPECT_NE(broken.exitCode, 0);
    EXPECT_EQ(broken.err, "The document does not seem to be a valid RSS document.\n");

    auto empty = RunCli({"parse", (dir / "empty.xml").string()});
    EXPECT_NE(empty.exitCode, 0);
    EXPECT_NE(empty.err.find("empty"), std::string::npos) << empty.err;

    // This file is never written. The error names the path that was asked for.
    auto none = RunCli({"parse", (dir / "none.xml").string()});
    EXPECT_NE(none.exitCode, 0);
    EXPECT_NE(none.err.find("none.xml"), std::string::npos) << none.err;

    // With no argument the command prints its usage, which names both the file and the address
    // forms.
    auto usage = RunCli({"parse"});
    EXPECT_NE(usage.exitCode, 0);
    EXPECT_NE(usage.err.find("parse FILE|URL"), std::string::npos) << usage.err;
}

TEST(ParseCli, JsonFeedFileAndAddress) {
    IsolatedUserFolders folders;
    // A JSON Feed file gives the same kind of JSON output as RSS: dates in UTC without a zone, and
    // enclosure type and length kept.
    auto file = RunCli(
        {"parse", FixturePath("parsers/jsonfeed/podcast-1.0.json").string(), "--json"}, kUtc);
    ASSERT_EQ(file.exitCode, 0) << file.err;
    EXPECT_NE(file.out.find(R"("title":"The Record")"), std::string::npos) << file.out;
    EXPECT_NE(file.out.find(R"("publishedDate":"2014-05-09T21:04:00")"), std::string::npos)
        << file.out;
    EXPECT_NE(file.out.find(R"("type":"audio/x-m4a","length":89970236)"), std::string::npos)
        << file.out;

    LocalHttpServer server;
    // A served JSON Feed whose item url is relative, so it is resolved against /blog/feed.json,
    // the same way as the RSS case above.
    server.Get("/blog/feed.json", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(R"({"version":"https://jsonfeed.org/version/1.1","title":"J",)"
                        R"("items":[{"id":"1","url":"posts/1","title":"First"}]})",
                        "application/feed+json");
    });
    auto fetched = RunCli({"parse", server.Url("/blog/feed.json")}, kUtc);
    ASSERT_EQ(fetched.exitCode, 0) << fetched.err;
    EXPECT_NE(fetched.out.find("[1] First\n    Permalink: " + server.Url("/blog/posts/1") + "\n"),
              std::string::npos)
        << fetched.out;

    TempDir dir;
    WriteFile(dir / "other.json", R"({"name":"not a feed"})");
    // The items array is cut off, so the JSON itself is invalid. This case fails with a parse
    // error, while other.json is valid JSON but is rejected as not a feed.
    WriteFile(dir / "broken.json", R"({"version":"https://jsonfeed.org/version/1.1","items":[)");
    auto other = RunCli({"parse", (dir / "other.json").string()});
    EXPECT_NE(other.exitCode, 0);
    EXPECT_NE(other.err.find("not a feed"), std::string::npos) << other.err;
    auto broken = RunCli({"parse", (dir / "broken.json").string()});
    EXPECT_NE(broken.exitCode, 0);
    // rfind with position 0 returns 0 only when the error begins with the prefix, so this is a
    // starts-with check.
    EXPECT_EQ(broken.err.rfind("Problem parsing JSON feed: ", 0), 0u) << broken.err;
}

} // namespace
