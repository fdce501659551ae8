// Proxy modes of both clients, the system proxy read from the environment, and requests that
// really pass through a proxy (the local server answering absolute addresses, as a proxy does).
#include "retrieval/BRProxyBypass.h"
#include "retrieval/BRProxySettings.h"
#include "retrieval/IEProxyInfo.h"
#include "retrieval/PRInternetAccess.h"
#include "settings/BROptions.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace brontle {
namespace {

using test::LocalHttpServer;
using test::ScopedEnv;
using EnvValues = std::vector<std::pair<std::string, std::string>>;

// Sets every proxy variable for the test's life: the given ones to their values, the others
// to empty, so the machine's own proxy settings never leak in.
class ProxyEnvironment {
public:
    // Each of the twelve names gets exactly one ScopedEnv. A name missing from values is set to
    // the empty string, and names in values that are not in the list are ignored. If values names
    // a variable twice, the inner loop keeps overwriting, so the last pair wins.
    explicit ProxyEnvironment(const std::vector<std::pair<std::string, std::string>>& values = {}) {
        for (const char* name :
             {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "ftp_proxy", "FTP_PROXY",
              "gopher_proxy", "socks_proxy", "all_proxy", "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
            std::string value;
            for (const auto& [n, v] : values) {
                if (n == name)
                    value = v;
            }
            // The ScopedEnv objects are owned through unique_ptr, so growing the vector moves only
            // pointers and never the objects themselves. Their lifetime ends with this
            // ProxyEnvironment's.
            env_.push_back(std::make_unique<ScopedEnv>(name, value));
        }
    }

private:
    std::vector<std::unique_ptr<ScopedEnv>> env_;
};

// asked is the protocol passed to ReadSystemProxy and found is its expected return value.
// protocol, host and port are the fields the setting should hold afterwards. Every case with found
// false expects Generic and empty strings, so a miss must reset the setting rather than leave it
// as it was.
struct SystemProxyCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> env;
    TProxyProtocol asked;
    bool found;
    TProxyProtocol protocol;
    std::string host;
    std::string port;
};

TEST(SystemProxyTest, EntriesAreFoundByProtocolThenGeneric) {
    using P = TProxyProtocol;
    const SystemProxyCase cases[] = {
        {"own protocol",
         {{"ftp_proxy", "a:21"}, {"http_proxy", "b:8080"}},
         P::Http,
         true,
         P::Http,
         "b",
         "8080"},
        {"other protocol",
         {{"ftp_proxy", "a:21"}, {"http_proxy", "b:8080"}},
         P::Ftp,
         true,
         P::Ftp,
         "a",
         "21"},
        {"url with credentials and path",
         {{"https_proxy", "http://user:p@ss@proxy.lan:3128/"}},
         P::Https,
         true,
         P::Https,
         "proxy.lan",
         "3128"},
        {"generic serves the rest",
         {{"http_proxy", "b:8080"}, {"all_proxy", "socks5://c:1080"}},
         P::Https,
         true,
         P::Generic,
         "c",
         "1080"},
        {"own beats generic",
         {{"all_proxy", "c:1080"}, {"http_proxy", "b:8080"}},
         P::Http,
         true,
         P::Http,
         "b",
         "8080"},
        {"ipv6", {{"http_proxy", "http://[::1]:3128"}}, P::Http, true, P::Http, "[::1]", "3128"},
        {"no port", {{"http_proxy", "http://proxy.lan"}}, P::Http, true, P::Http, "proxy.lan", ""},
        {"non-numeric port kept as text",
         {{"http_proxy", "b:web"}},
         P::Http,
         true,
         P::Http,
         "b",
         "web"},
        {"upper-case HTTP_PROXY is not trusted",
         {{"HTTP_PROXY", "evil:1"}},
         P::Http,
         false,
         P::Generic,
         "",
         ""},
        {"upper-case HTTPS_PROXY is read",
         {{"HTTPS_PROXY", "s:443"}},
         P::Https,
         true,
         P::Https,
         "s",
         "443"},
        {"nothing configured", {}, P::Http, false, P::Generic, "", ""},
        {"empty host", {{"http_proxy", ":8080"}}, P::Http, false, P::Generic, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProxyEnvironment env(c.env);
        TProxySetting setting;
        // The host is preset so the not-found cases, which expect "", prove that ReadSystemProxy
        // overwrites a stale value instead of keeping it.
        setting.host = "stale";
        EXPECT_EQ(c.found, ReadSystemProxy(c.asked, setting));
        EXPECT_EQ(c.protocol, setting.protocol);
        EXPECT_EQ(c.host, setting.host);
        EXPECT_EQ(c.port, setting.port);
    }
}

TEST(ProxyModeTest, SecondClientTakesServerAndPortByMode) {
    THttpOptions options;
    options.customProxyHost = "custom.lan";
    options.customProxyPort = 8888;
    options.customProxyUsername = "me";
    options.customProxyPassword = "pw";
    options.authenticateProxy = true;

    {
        // System mode copies http_proxy's host and port into a Named proxy, and no_proxy goes into
        // noProxy. userName stays empty, so the custom credentials are not used here even though
        // authenticateProxy is true.
        ProxyEnvironment env(
            {{"ftp_proxy", "a:21"}, {"http_proxy", "b:8080"}, {"no_proxy", "localhost"}});
        options.proxyOption = kProxySystem;
        THttpClient client;
        ApplyProxySettings(client, options);
        const auto& proxy = client.settings().proxy;
        EXPECT_EQ(THttpProxyConfig::Kind::Named, proxy.kind);
        EXPECT_EQ("b", proxy.host);
        EXPECT_EQ(8080, proxy.port);
        EXPECT_TRUE(proxy.userName.empty());
        EXPECT_EQ("localhost", proxy.noProxy);
        // The feed GET leaves the environment to libcurl, address by address.
        EXPECT_EQ(THttpProxyConfig::Kind::Environment, FeedProxyConfig(options).kind);
    }
    {
        ProxyEnvironment env(EnvValues{{"http_proxy", "b:web"}});
        auto proxy = FormPostProxyConfig(options);
        EXPECT_EQ("b", proxy.host);
        EXPECT_EQ(0, proxy.port); // not a number: left to the default
    }

    // Direct mode needs no environment: both the form POST config and the feed config come out
    // Direct.
    options.proxyOption = kProxyDirect;
    EXPECT_EQ(THttpProxyConfig::Kind::Direct, FormPostProxyConfig(options).kind);
    EXPECT_EQ(THttpProxyConfig::Kind::Direct, FeedProxyConfig(options).kind);

    options.proxyOption = kProxyCustom;
    // The initializer list builds both configs from the same options, so the loop checks that
    // custom mode gives the same host, port and credentials to each.
    for (const auto& proxy : {FormPostProxyConfig(options), FeedProxyConfig(options)}) {
        EXPECT_EQ(THttpProxyConfig::Kind::Named, proxy.kind);
        EXPECT_EQ("custom.lan", proxy.host);
        EXPECT_EQ(8888, proxy.port);
        EXPECT_EQ("me", proxy.userName);
        EXPECT_EQ("pw", proxy.password);
    }
}

TEST(HttpOptionsTest, SettingsFillTheOptionsAndBadLimitsKeepTheirDefaults) {
    test::IsolatedUserFolders folders;
    TBROptions settings;
    // A fresh TBROptions yields system proxy mode, a 50 MiB feed cap (52,428,800 bytes), a
    // 120-second transfer timeout and a 60,000 ms connect timeout.
    THttpOptions defaults = HttpOptionsFromSettings(settings);
    EXPECT_EQ(kProxySystem, defaults.proxyOption);
    EXPECT_EQ(50u * 1024u * 1024u, defaults.maxFeedSizeBytes);
    EXPECT_EQ(120, defaults.feedTransferTimeoutSeconds);
    EXPECT_EQ(60000, defaults.connectTimeoutMs);

    settings.SetProxyOption(kProxyCustom);
    settings.SetCustomProxyHost("proxy.lan");
    settings.SetCustomProxyPort(3128);
    settings.SetCustomProxyUsername("me");
    settings.SetCustomProxyPassword("pw");
    // A zero size and a negative timeout are not taken as given: the checks below expect the
    // defaults from above to come back.
    settings.SetMaxFeedSizeBytes(0);
    settings.SetFeedTransferTimeoutSeconds(-5);
    THttpOptions options = HttpOptionsFromSettings(settings);
    EXPECT_EQ(kProxyCustom, options.proxyOption);
    EXPECT_EQ("proxy.lan", options.customProxyHost);
    EXPECT_EQ(3128, options.customProxyPort);
    EXPECT_EQ("me", options.customProxyUsername);
    EXPECT_EQ("pw", options.customProxyPassword);
    EXPECT_EQ(50u * 1024u * 1024u, options.maxFeedSizeBytes);
    EXPECT_EQ(120, options.feedTransferTimeoutSeconds);

    // Positive values pass through unchanged: 4096 bytes and 7 seconds.
    settings.SetMaxFeedSizeBytes(4096);
    settings.SetFeedTransferTimeoutSeconds(7);
    options = HttpOptionsFromSettings(settings);
    EXPECT_EQ(4096u, options.maxFeedSizeBytes);
    EXPECT_EQ(7, options.feedTransferTimeoutSeconds);
}

// The name is under the reserved .invalid domain, so it never resolves. A fetch of it can only
// succeed through a proxy that answers the absolute address.
const std::string kRemote = "http://feeds.example.invalid/feed.xml";

// The local server as a proxy: it answers the absolute address of a remote feed.
class ProxiedFetchTest : public ::testing::Test {
protected:
    // The proxy matches the whole absolute address, which is the form a client sends to a proxy.
    // The origin matches only the path. The two different bodies tell which server answered.
    ProxiedFetchTest() {
        proxy.Get(kRemote, [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<rss>via proxy</rss>", "application/rss+xml");
        });
        origin.Get("/feed.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<rss>direct</rss>", "application/rss+xml");
        });
    }

    LocalHttpServer proxy;
    LocalHttpServer origin;
    THttpOptions options;
    THttpFeedResult result;
};

TEST_F(ProxiedFetchTest, CustomProxyWithCredentialsCarriesTheFeedGet) {
    // A proxy that demands credentials "me" / "pw".
    proxy.Get(kRemote, [](const httplib::Request& req, httplib::Response& res) {
        // Any request without exactly this header value gets 407 with a Basic challenge, so the
        // 200 below shows that the client sent the expected Proxy-Authorization value.
        if (req.get_header_value("Proxy-Authorization") != "Basic bWU6cHc=") {
            res.status = 407;
            res.set_header("Proxy-Authenticate", "Basic realm=\"proxy\"");
            return;
        }
        res.set_content("<rss>via proxy</rss>", "application/rss+xml");
    });
    // The empty environment leaves the custom settings as the only route to the proxy.
    ProxyEnvironment env;
    options.proxyOption = kProxyCustom;
    options.customProxyHost = "127.0.0.1";
    options.customProxyPort = proxy.port();
    options.customProxyUsername = "me";
    options.customProxyPassword = "pw";
    options.authenticateProxy = true;
    ASSERT_EQ(200, HttpGetFeed(kRemote, "", "", "", "", false, result, options));
    EXPECT_EQ("<rss>via proxy</rss>", result.body);
    // finalAddress still equals the requested address, so going through the proxy did not replace
    // it with the proxy's own address.
    EXPECT_EQ(kRemote, result.finalAddress);
}

TEST_F(ProxiedFetchTest, SystemModeFollowsTheEnvironmentAndDirectModeIgnoresIt) {
    // System mode picks up http_proxy, here the local proxy server's base URL.
    ProxyEnvironment env(EnvValues{{"http_proxy", proxy.baseUrl()}});
    options.proxyOption = kProxySystem;
    ASSERT_EQ(200, HttpGetFeed(kRemote, "", "", "", "", false, result, options));
    EXPECT_EQ("<rss>via proxy</rss>", result.body);

    // Direct: the proxy variable is ignored and the origin answers itself.
    options.proxyOption = kProxyDirect;
    ASSERT_EQ(200, HttpGetFeed(origin.Url("/feed.xml"), "", "", "", "", false, result, options));
    EXPECT_EQ("<rss>direct</rss>", result.body);
    // The variable is still set during the Direct fetch, yet the count stays at one, the request
    // made by the earlier system-mode fetch.
    EXPECT_EQ(1u, proxy.RequestCount());
}

TEST(ProxyBypassTest, LocalHostsAreThoseOfThisMachineAndItsNetwork) {
    struct Case {
        const char* host;
        bool local;
        bool singleLabel;
    };
    // Local means loopback names and addresses, .localhost and .local suffixes, the private 10 and
    // 192.168 ranges, and link-local IPv6. Case and a trailing dot do not matter ("LOCALHOST."). A
    // single-label name such as "intranet" also counts as local. Dotted public names, a public
    // IPv4 address, the documentation IPv6 prefix and the empty string do not.
    const Case cases[] = {
        {"localhost", true, true},       {"LOCALHOST.", true, true},
        {"app.localhost", true, false},  {"printer.local", true, false},
        {"intranet", true, true},        {"127.0.0.1", true, false},
        {"[::1]", true, false},          {"192.168.1.20", true, false},
        {"10.1.2.3", true, false},       {"[fe80::1]", true, false},
        {"example.org", false, false},   {"93.184.216.34", false, false},
        {"[2001:db8::1]", false, false}, {"", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        EXPECT_EQ(c.local, IsBypassedAsLocal(c.host));
        EXPECT_EQ(c.singleLabel, IsSingleLabelName(c.host));
    }
    // libcurl's list cannot say "no dot", so the request's own single-label name is added.
    EXPECT_EQ("corp.lan," + LocalAddressBypassList() + ",intranet",
              NoProxyListWithLocalAddresses("corp.lan", "intranet"));
    // example.org contains a dot, so nothing is appended, and an empty first argument adds no
    // leading comma. The result is the local list alone.
    EXPECT_EQ(LocalAddressBypassList(), NoProxyListWithLocalAddresses("", "example.org"));
}

// The proxy of these tests forwards what it is asked for the origin server to it, as a real
// proxy does, and answers for any other host itself; it records every request either way.
class ForwardingProxyTest : public ProxiedFetchTest {
protected:
    ForwardingProxyTest() {
        // The fallback handles requests that no registered handler matches, and it captures this
        // fixture so it can read origin's address on each call.
        proxy.SetFallback([this](const httplib::Request& req, httplib::Response& res) {
            const std::string base = origin.baseUrl();
            if (req.target.rfind(base, 0) != 0) {
                res.set_content("<rss>answered by the proxy</rss>", "application/rss+xml");
                return;
            }
            httplib::Client client("127.0.0.1", origin.port());
            auto forwarded = client.Get(req.target.substr(base.size()));
            // No response from the origin becomes a 502, so the fetch fails instead of getting an
            // empty 200.
            if (!forwarded) {
                res.status = 502;
                return;
            }
            // Only the status, body and Content-Type are copied back; the origin's other headers
            // are dropped.
            res.status = forwarded->status;
            res.set_content(forwarded->body, forwarded->get_header_value("Content-Type"));
        });
        // Every test of this fixture starts in custom mode pointing at the proxy. env empties the
        // proxy variables, so these settings alone decide the route.
        settings.SetProxyOption(kProxyCustom);
        settings.SetCustomProxyHost("127.0.0.1");
        settings.SetCustomProxyPort(proxy.port());
    }

    test::IsolatedUserFolders folders;
    TBROptions settings;
    ProxyEnvironment env;
};

TEST_F(ForwardingProxyTest, TheLocalBypassSendsLocalAddressesDirectAndTheRestThroughTheProxy) {
    struct Case {
        std::string address;
        bool bypass;
        bool throughProxy;
        std::string body;
    };
    const std::string local = origin.Url("/feed.xml");
    const std::string byName = "http://localhost:" + std::to_string(origin.port()) + "/feed.xml";
    const Case cases[] = {
        {local, false, true, "<rss>direct</rss>"},
        {local, true, false, "<rss>direct</rss>"},
        {byName, false, true, "<rss>answered by the proxy</rss>"},
        {byName, true, false, "<rss>direct</rss>"},
        {kRemote, true, true, "<rss>via proxy</rss>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + (c.bypass ? " with the bypass" : " without the bypass"));
        settings.SetBypassProxy(c.bypass);
        // Both counters are cleared on every pass, so RequestCount reflects only this case's
        // fetch.
        proxy.ClearRequests();
        origin.ClearRequests();
        // The options are rebuilt from settings on every pass; without this, SetBypassProxy would
        // not reach the fetch.
        ASSERT_EQ(200, HttpGetFeed(c.address, "", "", "", "", false, result,
                                   HttpOptionsFromSettings(settings)));
        EXPECT_EQ(c.body, result.body);
        EXPECT_EQ(c.throughProxy ? 1u : 0u, proxy.RequestCount());
    }
}

TEST_F(ForwardingProxyTest, CredentialsGoToTheProxyOnlyWhenItRequiresAuthentication) {
    proxy.Get(kRemote, [](const httplib::Request& req, httplib::Response& res) {
        if (req.get_header_value("Proxy-Authorization") != "Basic bWU6cHc=") {
            res.status = 407;
            res.set_header("Proxy-Authenticate", "Basic realm=\"proxy\"");
            return;
        }
        res.set_content("<rss>via proxy</rss>", "application/rss+xml");
    });
    settings.SetCustomProxyUsername("me");
    settings.SetCustomProxyPassword("pw");

    // The credentials are stored, but with authentication off they must not be sent. The proxy's
    // 407 comes back as the fetch's status.
    settings.SetAuthenticateProxy(false);
    EXPECT_EQ(407, HttpGetFeed(kRemote, "", "", "", "", false, result,
                               HttpOptionsFromSettings(settings)));
    // Without this guard, the loop below would pass even if no request had reached the proxy at
    // all.
    ASSERT_GT(proxy.RequestCount(), 0u);
    for (const auto& request : proxy.Requests())
        EXPECT_FALSE(request.HasHeader("Proxy-Authorization"));

    settings.SetAuthenticateProxy(true);
    ASSERT_EQ(200, HttpGetFeed(kRemote, "", "", "", "", false, result,
                               HttpOptionsFromSettings(settings)));
    EXPECT_EQ("<rss>via proxy</rss>", result.body);
    // LastRequest(kRemote) checks the request that got the 200, not an earlier unauthenticated
    // attempt.
    EXPECT_EQ("Basic bWU6cHc=", proxy.LastRequest(kRemote).Header("Proxy-Authorization"));
}

TEST_F(ProxiedFetchTest, SecondClientPostsThroughTheSystemProxy) {
    std::string received;
    proxy.Post("http://comments.example.invalid/post",
               [&](const httplib::Request& req, httplib::Response& res) {
                   received = req.body;
                   res.set_content("thanks", "text/plain");
               });
    ProxyEnvironment env(EnvValues{{"http_proxy", proxy.baseUrl()}});
    // Default-constructed options, together with http_proxy pointing at the local server, route
    // this POST through it. The expectations below depend on that.
    THttpOptions systemMode;
    THttpClient client;
    ApplyProxySettings(client, systemMode);

    THttpRequest request;
    request.method = "POST";
    request.url = "http://comments.example.invalid/post";
    request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    request.body = "author=A&comment=Hello%20there";
    // The proxy's handler is registered for the absolute address of the remote form, so a 200 with
    // "thanks" shows the request went through it. The checks after it show that the body and
    // Content-Type arrived unchanged.
    auto response = client.Perform(request);
    EXPECT_EQ(200, response.status);
    EXPECT_EQ("thanks", response.body);
    EXPECT_EQ(request.body, received);
    EXPECT_EQ("application/x-www-form-urlencoded",
              proxy.LastRequest(request.url).Header("Content-Type"));
}

} // namespace
} // namespace brontle
