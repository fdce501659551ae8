// The general client that weblog calls and comment posts use: one handle serving several
// requests in turn must carry nothing of one request into the next.
#include "retrieval/BRHttpClient.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>

namespace brontle {
namespace {

using test::LocalHttpServer;

// One client performs a POST, a GET and a HEAD against a keep-alive server. The server's record of
// the three requests shows what carried over: the connection and the cookie, but no body, extra
// header or credentials.
TEST(HttpClientTest, ReusedClientKeepsOnlyItsConnectionAndCookies) {
    LocalHttpServer server;
    server.SetKeepAlive(true);
    server.Post("/rpc", [](const httplib::Request& req, httplib::Response& res) {
        // The cookie set here must come back on the next request, as checked for the GET.
        res.set_header("Set-Cookie", "session=abc; Path=/");
        res.set_content("posted:" + req.body, "text/xml");
    });
    server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("page", "text/plain");
    });
    THttpClientSettings settings;
    // A direct connection keeps any configured proxy out of the path to the local server.
    settings.proxy.kind = THttpProxyConfig::Kind::Direct;
    settings.userAgent = "test agent";
    THttpClient client(settings);

    THttpRequest post;
    post.method = "POST";
    post.url = server.Url("/rpc");
    post.headers.emplace_back("Content-Type", "text/xml");
    post.headers.emplace_back("X-Once", "1");
    post.body = "<methodCall/>";
    // The credentials belong to this request only, so the following GET must send no Authorization
    // header.
    post.userName = "writer";
    post.password = "secret";
    auto first = client.Perform(post);
    EXPECT_EQ(200, first.status);
    EXPECT_EQ("posted:<methodCall/>", first.body);
    EXPECT_EQ("text/xml", first.Header("content-type"));

    THttpRequest get;
    get.url = server.Url("/page");
    auto second = client.Perform(get);
    EXPECT_EQ("page", second.body);

    // Copies the GET and changes only the method, so the HEAD answer can be checked for an empty
    // body.
    THttpRequest head = get;
    head.method = "HEAD";
    auto third = client.Perform(head);
    EXPECT_EQ(200, third.status);
    EXPECT_TRUE(third.body.empty());

    auto requests = server.Requests();
    ASSERT_EQ(3u, requests.size());
    EXPECT_EQ("POST", requests[0].method);
    EXPECT_EQ("test agent", requests[0].Header("User-Agent"));
    EXPECT_EQ("GET", requests[1].method);
    EXPECT_TRUE(requests[1].body.empty());
    EXPECT_FALSE(requests[1].HasHeader("X-Once"));
    EXPECT_FALSE(requests[1].HasHeader("Authorization"));
    EXPECT_EQ("session=abc", requests[1].Header("Cookie"));
    EXPECT_EQ("HEAD", requests[2].method);
    // One connection served all three.
    EXPECT_EQ(requests[0].remotePort, requests[1].remotePort);
    EXPECT_EQ(requests[1].remotePort, requests[2].remotePort);
}

TEST(HttpClientTest, StatusIsAResultAndUnwantedBodiesAreDropped) {
    LocalHttpServer server;
    server.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content(std::string(100000, 'e'), "application/octet-stream");
    });
    THttpClientSettings settings;
    settings.proxy.kind = THttpProxyConfig::Kind::Direct;
    // The limit of 1000 bytes is far below the 100000-byte error body.
    settings.maxBodyBytes = 1000;
    THttpClient client(settings);
    THttpRequest get;
    get.url = server.Url("/missing");
    // The callback keeps the body only for statuses under 400. The 404 therefore comes back with
    // an empty body, and the limit is never reached.
    auto response = client.Perform(get, [](long status) { return status < 400; });
    EXPECT_EQ(404, response.status);
    EXPECT_TRUE(response.body.empty());
    // Kept, the same body is over the limit.
    EXPECT_THROW(client.Perform(get), EHttpTooLarge);
}

TEST(HttpClientTest, ErrorsOfCallbacksReachTheCallerUnchanged) {
    LocalHttpServer server;
    server.Get("/page", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("page", "text/plain");
    });
    THttpClientSettings settings;
    settings.proxy.kind = THttpProxyConfig::Kind::Direct;
    THttpClient client(settings);
    THttpRequest get;
    get.url = server.Url("/page");
    // An exception thrown by the status callback leaves Perform with its own type.
    EXPECT_THROW(client.Perform(get, [](long) -> bool { throw std::logic_error("keep?"); }),
                 std::logic_error);
    int asked = 0;
    // The first call returns false and the second throws. The throw therefore happens only if the
    // abort check is asked more than once during one transfer.
    client.settings().shouldAbort = [&]() -> bool {
        if (++asked > 1)
            throw std::range_error("stop?");
        return false;
    };
    EXPECT_THROW(client.Perform(get), std::range_error);
    // The client is still usable afterwards.
    client.settings().shouldAbort = nullptr;
    EXPECT_EQ("page", client.Perform(get).body);
}

} // namespace
} // namespace brontle
