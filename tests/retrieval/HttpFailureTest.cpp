// How transfers fail: time-outs, size limits, aborts and broken connections, each with its text.
#include "retrieval/PRInternetAccess.h"
#include "support/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace brontle {
namespace {

using namespace std::chrono_literals;
using test::LocalHttpServer;

// Fixture that sends feed GETs through HttpGetFeed to a local server over a direct connection.
// Each test sets the options it needs first and reads the body from result.
class HttpFailureTest : public ::testing::Test {
protected:
    HttpFailureTest() { options.proxyOption = kProxyDirect; }

    // Returns the status of the GET of the path on the local server and fills result. The abort
    // check is optional and empty by default.
    long Get(const std::string& path, const std::function<bool()>& abort = {}) {
        return HttpGetFeed(server.Url(path), "", "", "", "", false, result, options, abort);
    }

    LocalHttpServer server;
    THttpOptions options;
    THttpFeedResult result;
};

TEST_F(HttpFailureTest, StalledServerTimesOutWithTheTimeoutText) {
    // A one-second transfer limit, well under the handler's 30-second wait.
    options.feedTransferTimeoutSeconds = 1;
    server.Get("/stall.xml", [&](const httplib::Request&, httplib::Response& res) {
        // Holds the response back until the server stops, so the client must give up by its own
        // limit.
        server.WaitForStop(30s);
        res.set_content("<rss/>", "application/rss+xml");
    });
    try {
        Get("/stall.xml");
        FAIL() << "no time-out";
    } catch (const EWinInetApiError& e) {
        EXPECT_EQ(inet::kTimeout, e.code());
        // The timeout text names the host taken from the address.
        EXPECT_EQ("The server 127.0.0.1 did not answer in time.", std::string(e.what()));
    }
}

TEST_F(HttpFailureTest, TricklingServerIsCutOffByTheTransferLimit) {
    options.feedTransferTimeoutSeconds = 1;
    server.Get("/drip.xml", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/rss+xml",
                                         [&](size_t, httplib::DataSink& sink) {
                                             sink.write("<", 1);
                                             // Sends one byte, then waits 100 ms, and goes on
                                             // until the server stops. Bytes keep arriving about
                                             // ten times a second, so only a limit on the whole
                                             // transfer, not one on silence, can end it at one
                                             // second.
                                             return !server.WaitForStop(100ms);
                                         });
    });
    try {
        Get("/drip.xml");
        FAIL() << "no time-out";
    } catch (const EWinInetApiError& e) {
        EXPECT_EQ(inet::kTimeout, e.code());
    }
}

// Bodies past the limit are refused whether the length is announced, unknown or hidden by gzip.
TEST_F(HttpFailureTest, BodyOverTheLimitIsRefused) {
    // 64 KiB against a 200 KiB body, that is 65536 against 204800 bytes.
    options.maxFeedSizeBytes = 64 * 1024;
    const std::string big(200 * 1024, 'x');
    server.Get("/announced", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content(big, "application/octet-stream");
    });
    server.Get("/chunked", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [&](size_t offset, httplib::DataSink& sink) {
                                             if (offset >= big.size()) {
                                                 sink.done();
                                                 return true;
                                             }
                                             // Writes 8192 bytes per call. 204800 is 25 times
                                             // 8192, so the last chunk ends exactly at the body's
                                             // end. The 65536-byte limit is passed with the ninth
                                             // chunk, at 73728 bytes.
                                             sink.write(big.data() + offset, 8192);
                                             return true;
                                         });
    });
    // text/plain is compressed by the server library when the client accepts gzip, so a few
    // kilobytes on the wire unpack to far more than the limit.
    server.Get("/compressed", [&](const httplib::Request& req, httplib::Response& res) {
        // Fails the test unless the client offered gzip, which the compressed case depends on.
        EXPECT_EQ("gzip", req.get_header_value("Accept-Encoding"));
        res.set_content(big, "text/plain");
    });
    for (const char* path : {"/announced", "/chunked", "/compressed"}) {
        SCOPED_TRACE(path);
        EXPECT_THROW(Get(path), EHttpTooLarge);
    }

    // An error page is never read, so its size cannot hide its status.
    server.Get("/missing", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content(big, "application/octet-stream");
    });
    // The 404 comes back as a status, not as EHttpTooLarge, though its body is over three times
    // the limit.
    EXPECT_EQ(404, Get("/missing"));

    // At the limit exactly is still fine.
    options.maxFeedSizeBytes = big.size();
    // A limit of 204800 bytes equals the body's size, so the chunked body is read whole.
    EXPECT_EQ(200, Get("/chunked"));
    EXPECT_EQ(big.size(), result.body.size());
}

TEST_F(HttpFailureTest, AbortStopsAFetchInTheMiddle) {
    // stop is set by the helper thread and read by the abort check, and started is set from the
    // server's provider. Both are shared across threads, hence atomic.
    std::atomic<bool> stop{false};
    std::atomic<bool> started{false};
    server.Get("/endless.xml", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/rss+xml",
                                         [&](size_t, httplib::DataSink& sink) {
                                             started = true;
                                             sink.write("<item/>", 7);
                                             // Writes an item every 200 ms until the server stops,
                                             // so the fetch never ends by itself.
                                             return !server.WaitForStop(200ms);
                                         });
    });
    // Waits for the first chunk so the abort lands mid-transfer, then waits 300 ms more before
    // setting stop.
    std::thread stopper([&] {
        while (!started)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(300ms);
        stop = true;
    });
    auto before = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point thrown;
    try {
        Get("/endless.xml", [&] { return stop.load(); });
        ADD_FAILURE() << "the endless fetch returned";
    } catch (const EHttpAborted& e) {
        thrown = std::chrono::steady_clock::now();
        // The abort reports the cancelled code.
        EXPECT_EQ(inet::kCancelled, e.code());
    }
    // Joined before the timing check, so the thread never outlives the flags it captured.
    stopper.join();
    // The transfer limit is two minutes; the abort must end it long before that.
    EXPECT_LT(thrown - before, 10s);
}

TEST_F(HttpFailureTest, ThreadAbortCheckAppliesWhenNoneIsPassed) {
    server.Get("/feed.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<rss/>", "application/rss+xml");
    });
    {
        // Installs a thread-wide abort check that always says stop. Get passes no check of its
        // own, so this one applies until the scope ends.
        TScopedHttpAbort abort([] { return true; });
        EXPECT_THROW(Get("/feed.xml"), EHttpAborted);
    }
    // The abort took effect before any request reached the server.
    EXPECT_EQ(0u, server.RequestCount());
    // Outside the scope the thread's fetches run again.
    EXPECT_EQ(200, Get("/feed.xml"));
}

// A listener that accepts one connection, reads the request and then closes, gracefully or
// with a reset.
class ClosingListener {
public:
    // Binds to port 0 on the loopback address so the system picks a free port, which getsockname
    // then reads back for Url.
    explicit ClosingListener(bool reset) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(fd_, 1);
        socklen_t len = sizeof addr;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        // Serves a single connection on its own thread: it takes the request, then closes.
        thread_ = std::thread([this, reset] {
            int client = accept(fd_, nullptr, nullptr);
            // accept fails when the destructor shuts the socket down before anyone connected, and
            // the thread then just ends.
            if (client < 0)
                return;
            char buffer[4096];
            (void)!recv(client, buffer, sizeof buffer, 0);
            // Linger on with zero seconds makes close send a reset instead of a normal end of
            // stream.
            if (reset) {
                linger hard{1, 0};
                setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            }
            close(client);
        });
    }
    // Shutting down the listening socket wakes an accept that is still waiting, so join cannot
    // hang when no client came.
    ~ClosingListener() {
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/feed.xml"; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

TEST(HttpConnectionFailureTest, BrokenConnectionsHaveTheirTexts) {
    THttpOptions options;
    options.proxyOption = kProxyDirect;
    THttpFeedResult result;
    struct Case {
        bool reset;
        int code;
    };
    // A normal close is expected to give the aborted-connection code, and a reset the reset code.
    for (auto c : {Case{false, inet::kConnectionAborted}, Case{true, inet::kConnectionReset}}) {
        SCOPED_TRACE(c.reset ? "reset" : "closed");
        ClosingListener listener(c.reset);
        try {
            HttpGetFeed(listener.Url(), "", "", "", "", false, result, options);
            ADD_FAILURE() << "no error";
        } catch (const EWinInetApiError& e) {
            EXPECT_EQ(c.code, e.code());
        }
    }

    // Nothing listens on a port whose listener has just gone.
    std::string refused;
    {
        // Created and destroyed at once. Its port is then closed, so a connection there is
        // refused.
        ClosingListener gone(false);
        refused = gone.Url();
    }
    try {
        HttpGetFeed(refused, "", "", "", "", false, result, options);
        ADD_FAILURE() << "no error";
    } catch (const EWinInetApiError& e) {
        EXPECT_EQ(inet::kCannotConnect, e.code());
        EXPECT_EQ("The server 127.0.0.1 refused the connection.", std::string(e.what()));
    }
}

// An https address on a server that speaks plain HTTP: said as such, not as a broken secure
// channel or an internal error.
TEST(HttpsOnPlainServerTest, AnHttpsAddressOnAPlainHttpServerSaysSo) {
    test::LocalHttpServer server;
    server.Get("/feed.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<rss/>", "application/rss+xml");
    });
    // A default-built client. The callback keeps every body, so only the connection can fail.
    THttpClient client;
    THttpRequest request;
    // An https address aimed at the plain HTTP port of the local server.
    request.url = "https://127.0.0.1:" + std::to_string(server.port()) + "/feed.xml";
    try {
        client.Perform(request, [](long) { return true; });
        ADD_FAILURE() << "no error";
    } catch (const EWinInetApiError& e) {
        EXPECT_EQ(e.code(), inet::kServerSpeaksNoTls);
        EXPECT_EQ(std::string(e.what()),
                  "The server 127.0.0.1 does not speak HTTPS (secure connections) on this port: "
                  "use an http:// address, or the server's HTTPS port.");
    }
}

// Each code is checked with and without a host. An empty host drops the name from the text, and an
// unknown code falls back to a generic text that carries the number.
TEST(HttpErrorTextTest, MessagesSayWhatHappenedInPlainWordsAndNameTheServer) {
    struct Case {
        int code;
        const char* host;
        const char* message;
    };
    const Case cases[] = {
        {inet::kCannotConnect, "127.0.0.1", "The server 127.0.0.1 refused the connection."},
        {inet::kCannotConnect, "", "The server refused the connection."},
        {inet::kNameNotResolved, "feeds.example",
         "The server name could not be found "
         "(feeds.example)."},
        {inet::kNameNotResolved, "", "The server name could not be found."},
        {inet::kConnectionReset, "a.example", "The server a.example broke off the connection."},
        {inet::kInvalidCa, "a.example", "The certificate of the server a.example is not trusted."},
        {inet::kDisconnected, "a.example", "The network connection has been lost."},
        {inet::kInvalidUrl, "", "The address is not a valid web address."},
        {99999, "a.example", "The transfer failed (network error 99999)."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.message, InternetErrorMessage(c.code, c.host)) << c.code << " " << c.host;
}

} // namespace
} // namespace brontle
