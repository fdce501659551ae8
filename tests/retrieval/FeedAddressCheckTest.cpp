// What an address answers before it is subscribed to, against a real server on 127.0.0.1: a
// feed, a page naming feeds, and failures in plain words.
#include "retrieval/BRFeedAddressCheck.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <memory>

namespace brontle {
namespace {

using test::LocalHttpServer;
using Outcome = TFeedAddressCheck::Outcome;

// Served both openly at /feed.xml and behind the credential check at /private.xml.
const char* kRss = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>Harbour</title>"
                   "<item><title>One</title><link>http://example.test/1</link></item>"
                   "</channel></rss>";

class FeedAddressCheckTest : public ::testing::Test {
protected:
    // Handlers are registered in the constructor, so they exist before any test body runs.
    FeedAddressCheckTest() {
        options.proxyOption = kProxyDirect;
        server.Get("/feed.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kRss, "application/rss+xml");
        });
        server.Get("/page.html", [](const httplib::Request&, httplib::Response& res) {
            // The page names /posts.xml twice, the second time without a title, and gives
            // comments.atom as a relative address.
            res.set_content(
                "<html><head><link rel=\"alternate\" type=\"application/rss+xml\" "
                "title=\"Posts\" href=\"/posts.xml\"><link rel=\"alternate\" "
                "type=\"application/atom+xml\" title=\"Comments\" href=\"comments.atom\">"
                "<link rel=\"alternate\" type=\"application/rss+xml\" href=\"/posts.xml\">"
                "</head><body>Welcome</body></html>",
                "text/html");
        });
        server.Get("/plain.html", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><body>No feeds here</body></html>", "text/html");
        });
        server.Get("/empty", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("", "text/plain");
        });
        // Any Authorization header is accepted, since its value is never checked. Without one, the
        // handler answers 401 with a Basic challenge.
        server.Get("/private.xml", [](const httplib::Request& req, httplib::Response& res) {
            if (req.get_header_value("Authorization").empty()) {
                res.status = 401;
                res.set_header("WWW-Authenticate", "Basic realm=\"feeds\"");
                return;
            }
            res.set_content(kRss, "application/rss+xml");
        });
    }

    // A password of "pw" is sent only when a user name is given. Otherwise both credentials are
    // empty.
    TFeedAddressCheck Check(const std::string& address, const std::string& user = {}) {
        return CheckFeedAddress(address, user, user.empty() ? "" : "pw", options);
    }

    LocalHttpServer server;
    THttpOptions options;
};

TEST_F(FeedAddressCheckTest, EachAnswerHasItsOutcome) {
    struct Case {
        std::string address;
        std::string user;
        Outcome outcome;
        std::string message;
    };
    // The temporary server is destroyed as soon as the lambda returns, so only its freed port is
    // kept.
    const int closedPort = [] { return LocalHttpServer().port(); }(); // nobody listens there now
    const Case cases[] = {
        {server.Url("/feed.xml"), "", Outcome::Feed, ""},
        {server.Url("/private.xml"), "reader", Outcome::Feed, ""},
        {server.Url("/private.xml"), "", Outcome::Failed,
         "Not authorised: a user name and password are needed (401)"},
        {server.Url("/missing.xml"), "", Outcome::Failed, "Not found (404)"},
        {server.Url("/plain.html"), "", Outcome::Failed, kPageNamesNoFeed},
        {server.Url("/empty"), "", Outcome::Failed, kNothingAnswered},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/feed.xml", "", Outcome::Failed,
         "The server 127.0.0.1 refused the connection."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const TFeedAddressCheck check = Check(c.address, c.user);
        EXPECT_EQ(c.outcome, check.outcome);
        EXPECT_EQ(c.message, check.message);
        // A plain feed answer and every failure both leave the candidate list empty.
        EXPECT_TRUE(check.feeds.empty());
    }
}

// Only the first mention of /posts.xml is kept, with its title "Posts". comments.atom is resolved
// against the page's address, and the candidates keep the page's order.
TEST_F(FeedAddressCheckTest, APageOffersEachFeedItNamesOnceWithAbsoluteAddresses) {
    const TFeedAddressCheck check = Check(server.Url("/page.html"));
    EXPECT_EQ(Outcome::Page, check.outcome);
    EXPECT_EQ(check.feeds,
              (std::vector<TFeedCandidate>{{server.Url("/posts.xml"), "Posts"},
                                           {server.Url("/comments.atom"), "Comments"}}));
}

// The stop callback answers true at once, so the check throws EHttpAborted instead of returning an
// outcome.
TEST_F(FeedAddressCheckTest, AStopAskedForEndsTheCheck) {
    EXPECT_THROW(CheckFeedAddress(server.Url("/feed.xml"), "", "", options, [] { return true; }),
                 EHttpAborted);
}

} // namespace
} // namespace brontle
