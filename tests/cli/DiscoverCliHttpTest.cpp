/*
 * Runs `brontle discover` against a local HTTP server. A redirected page's feed links resolve
 * against the final address, and an error status gives a single line on standard error. Each run
 * gets a data folder of its own and an environment with the proxy variables cleared.
 */
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using brontle::test::FixturePath;
using brontle::test::LocalHttpServer;
using brontle::test::ReadFile;
using brontle::test::RunCli;
using brontle::test::TempDir;

namespace {

// A data folder of its own (the settings are read for the proxy), and none of the machine's proxy
// variables, which could send requests for 127.0.0.1 elsewhere.
std::vector<std::pair<std::string, std::string>> Environment(const TempDir& data) {
    // A no_proxy of "*" keeps every request direct, even if some proxy setting were still seen.
    return {{"BRONTLE_DATA_DIR", data.str()},
            {"HOME", data.str()},
            {"XDG_DATA_HOME", data.str()},
            {"http_proxy", ""},
            {"HTTP_PROXY", ""},
            {"https_proxy", ""},
            {"HTTPS_PROXY", ""},
            {"all_proxy", ""},
            {"ALL_PROXY", ""},
            {"no_proxy", "*"},
            {"NO_PROXY", "*"}};
}

TEST(DiscoverCliHttp, UrlIsFetchedAndLinksResolveAgainstTheRedirectTarget) {
    TempDir data;
    LocalHttpServer server;
    server.Get("/old", [&](const httplib::Request&, httplib::Response& res) {
        // The 302 moves /old to /blog/index.html, and the expected /blog/comments.rss shows that
        // links resolve against that target, not against /old.
        res.status = 302;
        res.set_header("Location", server.Url("/blog/index.html"));
    });
    server.Get("/blog/index.html", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(ReadFile(FixturePath("discovery/rss_links.html")), "text/html");
    });
    auto r = RunCli({"discover", server.Url("/old")}, Environment(data));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string base = server.baseUrl();
    // Each feed is one line holding its address, a tab and its title. Feeds without a title end in
    // the tab.
    EXPECT_EQ(r.out, base + "/feed.xml\tPosts\n" + base + "/blog/comments.rss\tComments\n" + base +
                         "/bare.rss\t\n" + base + "/tag.rss?a=1&b=2\t\n" + base +
                         "/atom.xml\tAtom\n");
}

TEST(DiscoverCliHttp, AnErrorStatusIsOneLineOnStandardError) {
    TempDir data;
    LocalHttpServer server;
    auto missing = RunCli({"discover", server.Url("/missing.html")}, Environment(data));
    EXPECT_NE(missing.exitCode, 0);
    EXPECT_TRUE(missing.out.empty());
    EXPECT_FALSE(missing.err.empty());
    // The only newline is the last character, so the error is exactly one line.
    EXPECT_EQ(missing.err.find('\n'), missing.err.size() - 1) << missing.err;
}

} // namespace
