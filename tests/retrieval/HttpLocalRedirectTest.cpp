// Redirects into this computer or its local network: refused for an address outside it, whether
// the redirect names an address or a host name that leads there, directly or through a proxy;
// followed for an address that is itself local.
#include "retrieval/BRLocalNetwork.h"
#include "retrieval/PRInternetAccess.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace brontle {
namespace {

using test::LocalHttpServer;
using LocalRedirects = THttpClientSettings::LocalRedirects;

TEST(LocalNetworkTest, AddressesOfThisComputerAndItsNetworkAreLocal) {
    struct Case {
        const char* host;
        bool local;
    };
    const Case cases[] = {
        {"127.0.0.1", true},
        {"127.254.3.4", true},
        {"0.0.0.0", true},
        {"10.1.2.3", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"172.32.0.1", false},
        {"172.15.255.255", false},
        {"192.168.1.1", true},
        {"192.169.1.1", false},
        {"169.254.169.254", true},
        {"8.8.8.8", false},
        {"192.0.2.2", false},
        {"::1", true},
        {"[::1]", true},
        {"::", true},
        {"fc00::1", true},
        {"fd12:3456::1", true},
        {"fe80::1%eth0", true},
        {"[febf::1]", true},
        {"fec0::1", false},
        {"2001:db8::1", false},
        {"::ffff:127.0.0.1", true},
        {"::ffff:10.0.0.1", true},
        {"::ffff:8.8.8.8", false},
        {"localhost", true},
        {"LocalHost.", true},
        {"api.localhost", true},
        {"notlocalhost", false},
        {"example.com", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(c.local, IsLocalNetworkHost(c.host));
    }

    // The same rule for the addresses connections go to.
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    inet_pton(AF_INET, "192.168.0.7", &v4.sin_addr);
    EXPECT_TRUE(IsLocalNetworkAddress(reinterpret_cast<sockaddr*>(&v4)));
    inet_pton(AF_INET, "93.184.216.34", &v4.sin_addr);
    EXPECT_FALSE(IsLocalNetworkAddress(reinterpret_cast<sockaddr*>(&v4)));
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    inet_pton(AF_INET6, "::ffff:169.254.1.1", &v6.sin6_addr);
    EXPECT_TRUE(IsLocalNetworkAddress(reinterpret_cast<sockaddr*>(&v6)));
    inet_pton(AF_INET6, "2606:2800::1", &v6.sin6_addr);
    EXPECT_FALSE(IsLocalNetworkAddress(reinterpret_cast<sockaddr*>(&v6)));
}

class HttpLocalRedirectTest : public ::testing::Test {
protected:
    // Serves "/secret" and redirects "/feed.xml" to `location`, under any host: as a proxy the
    // server sees absolute addresses.
    void Serve(const std::string& location) {
        server.SetFallback([location](const httplib::Request& req, httplib::Response& res) {
            if (EndsWith(req.path, "/secret"))
                res.set_content(
                    "<rss version=\"2.0\"><channel><title>secret</title></channel></rss>",
                    "application/rss+xml");
            else if (EndsWith(req.path, "/feed.xml"))
                res.set_redirect(location, 302);
            else
                res.status = 404;
        });
        server.ClearRequests();
    }
    static bool EndsWith(const std::string& text, const std::string& end) {
        return text.size() >= end.size() &&
               text.compare(text.size() - end.size(), end.size(), end) == 0;
    }

    THttpResponse Get(THttpClient& client, const std::string& url) {
        THttpRequest request;
        request.url = url;
        return client.Perform(request);
    }

    // Expects the fetch to be refused, naming the host, without the target being asked.
    void ExpectRefused(THttpClient& client, const std::string& url, const std::string& host) {
        try {
            THttpResponse response = Get(client, url);
            ADD_FAILURE() << "followed, status " << response.status << " from "
                          << response.effectiveUrl;
        } catch (const EHttpRedirectRefused& e) {
            const auto message = [](const std::string& refused) {
                return "The server redirected to an address on this computer or its local "
                       "network (" +
                       refused + "), which is not followed for an address outside it.";
            };
            // "localhost" may lead to the IPv6 loopback first.
            const bool ipv6Loopback = host == "127.0.0.1" && e.what() == message("::1");
            if (!ipv6Loopback) {
                EXPECT_EQ(std::string(e.what()), message(host));
            }
        }
        for (const auto& seen : server.Requests())
            EXPECT_FALSE(EndsWith(seen.path, "/secret")) << "the target was asked: " << seen.path;
    }

    LocalHttpServer server;
};

TEST_F(HttpLocalRedirectTest, LocalAddressMayRedirectWithinTheLocalNetwork) {
    Serve("http://localhost:" + std::to_string(server.port()) + "/secret");
    THttpClient client;
    client.settings().proxy.kind = THttpProxyConfig::Kind::Direct;
    THttpResponse response = Get(client, server.Url("/feed.xml"));
    EXPECT_EQ(200, response.status);
    EXPECT_NE(response.body.find("secret"), std::string::npos);
}

TEST_F(HttpLocalRedirectTest, ConnectionsOfRedirectsIntoTheLocalNetworkAreRefused) {
    // Without a proxy the address each connection goes to decides, so a host name leading to
    // this computer is caught as well as an address. The requested address itself is local
    // here (the only server a test may reach), so the stricter setting stands in for a feed
    // on the internet; the redirects lead to another server on this computer.
    LocalHttpServer origin;
    const std::string port = std::to_string(server.port());
    struct Case {
        const char* name;
        std::string location;
    };
    const Case cases[] = {
        {"address", "http://127.0.0.1:" + port + "/secret"},
        {"name", "http://localhost:" + port + "/secret"},
        {"another spelling of the address", "http://2130706433:" + port + "/secret"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Serve(c.location);
        origin.Get("/feed.xml", [&](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(c.location, 302);
        });
        origin.ClearRequests();
        THttpClient client;
        client.settings().proxy.kind = THttpProxyConfig::Kind::Direct;
        client.settings().localRedirects = LocalRedirects::Never;
        ExpectRefused(client, origin.Url("/feed.xml"), "127.0.0.1");
        // The requested address itself is always reached.
        EXPECT_EQ(1u, origin.RequestCount());
        EXPECT_EQ(0u, server.RequestCount());
    }

    // A connection kept open from an earlier request is no way around the check.
    server.SetKeepAlive(true);
    {
        THttpClient client;
        client.settings().proxy.kind = THttpProxyConfig::Kind::Direct;
        client.settings().localRedirects = LocalRedirects::Never;
        EXPECT_EQ(200, Get(client, server.Url("/secret")).status);
        Serve(server.Url("/secret"));
        origin.Get("/feed.xml", [&](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(server.Url("/secret"), 302);
        });
        ExpectRefused(client, origin.Url("/feed.xml"), "127.0.0.1");
    }
    server.SetKeepAlive(false);

    // A redirect within the requested server is no way into the local network.
    origin.Get("/feed.xml", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect(origin.Url("/moved.xml"), 302);
    });
    origin.Get("/moved.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<rss/>", "application/rss+xml");
    });
    THttpClient client;
    client.settings().proxy.kind = THttpProxyConfig::Kind::Direct;
    client.settings().localRedirects = LocalRedirects::Never;
    EXPECT_EQ(200, Get(client, origin.Url("/feed.xml")).status);
}

TEST_F(HttpLocalRedirectTest, ThroughAProxyTheRedirectsHostIsJudged) {
    // The local server acts as the proxy of feeds "on the internet".
    struct Case {
        const char* location;
        const char* refusedHost; // nullptr: followed
    };
    const Case cases[] = {
        {"http://127.0.0.1:5335/subscribe?url=http://evil.example/", "127.0.0.1"},
        {"http://[::1]:8080/secret", "[::1]"},
        {"http://LOCALHOST./secret", "LOCALHOST."},
        {"http://192.168.1.1/secret", "192.168.1.1"},
        {"/secret", nullptr},
        {"http://elsewhere.example.invalid/secret", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        Serve(c.location);
        THttpClient client;
        client.settings().proxy = {
            THttpProxyConfig::Kind::Named, "127.0.0.1", server.port(), {}, {}, {}};
        if (c.refusedHost != nullptr) {
            ExpectRefused(client, "http://feeds.example.invalid/feed.xml", c.refusedHost);
        } else {
            THttpResponse response = Get(client, "http://feeds.example.invalid/feed.xml");
            EXPECT_EQ(200, response.status);
            EXPECT_NE(response.body.find("secret"), std::string::npos);
        }
    }

    // A feed whose own address is local may go on within the local network.
    Serve("http://192.168.1.1/secret");
    THttpClient client;
    client.settings().proxy = {
        THttpProxyConfig::Kind::Named, "127.0.0.1", server.port(), {}, {}, {}};
    EXPECT_EQ(200, Get(client, "http://10.0.0.5/feed.xml").status);
}

TEST_F(HttpLocalRedirectTest, RefreshRecordsTheRefusedRedirect) {
    // The report: a feed that redirects to the local subscribe listener.
    Serve("http://127.0.0.1:5335/subscribe?url=http://evil.example/feed");
    THttpOptions options;
    options.proxyOption = kProxyCustom;
    options.customProxyHost = "127.0.0.1";
    options.customProxyPort = server.port();
    std::unique_ptr<TBRFeed> feed =
        FetchAndParseFeed("http://news.example.invalid/feed.xml", "", "", "", "", false,
                          ParseWithFeedParsers, options);
    ASSERT_TRUE(feed);
    EXPECT_EQ(feed->errorMessage, "The server redirected to an address on this computer or its "
                                  "local network (127.0.0.1), which is not followed for an "
                                  "address outside it.");
    EXPECT_TRUE(feed->items.empty());
}

} // namespace
} // namespace brontle
