// The feed GET against a real server on 127.0.0.1: conditional requests, gzip, credentials,
// status texts, redirects and the request settings the server sees.
#include "retrieval/PRInternetAccess.h"
#include "support/LocalHttpServer.h"

#include "BrontleVersion.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace brontle {
namespace {

using test::LocalHttpServer;

// Carries an XML declaration and non-ASCII bytes that are valid UTF-8, so it is the body the
// sniffing tests expect to come back unchanged as bodyText.
const std::string kFeed =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\"><channel>"
    "<title>Caf\xC3\xA9</title></channel></rss>";

// Packs text in the gzip format so a handler can send it under Content-Encoding: gzip; it throws
// rather than return a partial stream.
std::string Gzip(const std::string& text) {
    z_stream zs{};
    // Window bits of 15 + 16 make zlib write a gzip header and trailer instead of its own wrapper,
    // which is what Content-Encoding: gzip requires.
    if (deflateInit2(&zs, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // The whole result must fit in this one buffer because deflate is called only once with
    // Z_FINISH; the 64 bytes are slack over zlib's bound.
    std::string out(deflateBound(&zs, text.size()) + 64, '\0');
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zs.avail_in = static_cast<uInt>(text.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    // With Z_FINISH and enough room, one call returns Z_STREAM_END; any other code means the
    // output did not complete.
    int rc = deflate(&zs, Z_FINISH);
    // total_out counts the bytes actually written, so this cuts off the unused room of the buffer.
    out.resize(zs.total_out);
    // The stream is released before the result code is checked, so the throw below leaves no zlib
    // state behind.
    deflateEnd(&zs);
    if (rc != Z_STREAM_END)
        throw std::runtime_error("deflate");
    return out;
}

// Each test gets its own server, options and result; Get writes into the one result, so a second
// call in a test overwrites what the first left there.
class HttpGetFeedTest : public ::testing::Test {
protected:
    HttpGetFeedTest() {
        // Whatever proxy the machine has, requests here go straight to 127.0.0.1.
        options.proxyOption = kProxyDirect;
    }

    // Returns the HTTP status from HttpGetFeed and leaves the fetched body and validators in
    // result; the defaults make an unconditional request without credentials.
    long Get(const std::string& path, const std::string& eTag = "",
             const std::string& lastModified = "", const std::string& user = "",
             const std::string& password = "", bool requireAuth = false) {
        return HttpGetFeed(server.Url(path), eTag, lastModified, user, password, requireAuth,
                           result, options);
    }

    LocalHttpServer server;
    THttpOptions options;
    THttpFeedResult result;
};

TEST_F(HttpGetFeedTest, ConditionalGetSendsBothValidatorsAndGets304WithoutBody) {
    const std::string etag = "\"v1\"";
    const std::string modified = "Tue, 02 Jan 2024 10:00:00 GMT";
    // Answers 304 only when both validators match, so a 304 proves the client sent both; the ETag
    // and Last-Modified headers go out on the 304 as well.
    server.Get("/feed.xml", [&](const httplib::Request& req, httplib::Response& res) {
        res.set_header("ETag", etag);
        res.set_header("Last-Modified", modified);
        if (req.get_header_value("If-None-Match") == etag &&
            req.get_header_value("If-Modified-Since") == modified) {
            res.status = 304;
            return;
        }
        res.set_content(kFeed, "application/rss+xml");
    });

    // The first fetch has no validators to send, so the server must answer in full.
    ASSERT_EQ(200, Get("/feed.xml"));
    EXPECT_EQ(kFeed, result.body);
    EXPECT_EQ(etag, result.eTag);
    EXPECT_EQ(modified, result.lastModified);
    // Without a redirect, the final address is the requested one.
    EXPECT_EQ(server.Url("/feed.xml"), result.finalAddress);
    auto first = server.LastRequest("/feed.xml");
    EXPECT_FALSE(first.HasHeader("If-None-Match"));
    EXPECT_FALSE(first.HasHeader("If-Modified-Since"));

    // The validators come from the first fetch's result, as a refresh would pass them back.
    ASSERT_EQ(304, Get("/feed.xml", result.eTag, result.lastModified));
    // The body from the first fetch does not survive in the reused result: a 304 leaves both body
    // forms empty.
    EXPECT_TRUE(result.body.empty());
    EXPECT_TRUE(result.bodyText.empty());
    // The eTag still matches because the 304 repeats the ETag header.
    EXPECT_EQ(etag, result.eTag);
    auto second = server.LastRequest("/feed.xml");
    EXPECT_EQ(etag, second.Header("If-None-Match"));
    EXPECT_EQ(modified, second.Header("If-Modified-Since"));
}

TEST_F(HttpGetFeedTest, RequestCarriesTheFixedSettings) {
    server.Get("/feed.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kFeed, "application/rss+xml");
    });
    ASSERT_EQ(200, Get("/feed.xml"));
    auto req = server.LastRequest("/feed.xml");
    EXPECT_EQ("GET", req.method);
    // The agent text is built from the build's version text, so this check follows the version
    // without edits.
    EXPECT_EQ(std::string("Brontle Reader/") + BRONTLE_VERSION_TEXT, req.Header("User-Agent"));
    EXPECT_EQ("image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, "
              "application/x-shockwave-flash, application/vnd.ms-powerpoint, "
              "application/vnd.ms-excel, application/msword, */*",
              req.Header("Accept"));
    // Only gzip is offered, the one encoding the gzip tests below expect to be unpacked.
    EXPECT_EQ("gzip", req.Header("Accept-Encoding"));
    EXPECT_EQ("Keep-Alive", req.Header("Connection"));
}

TEST_F(HttpGetFeedTest, FeedsOnOneThreadShareTheConnectionButNotTheCookies) {
    // Keep-alive lets the second fetch reuse the first TCP connection, which shows up below as the
    // same client port.
    server.SetKeepAlive(true);
    server.Get("/a.xml", [](const httplib::Request&, httplib::Response& res) {
        // A cookie set by the first feed must not be sent with the second, even over the same
        // connection.
        res.set_header("Set-Cookie", "tracker=1; Path=/");
        res.set_content(kFeed, "application/rss+xml");
    });
    server.Get("/b.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kFeed, "application/rss+xml");
    });
    ASSERT_EQ(200, Get("/a.xml"));
    ASSERT_EQ(200, Get("/b.xml"));
    auto a = server.LastRequest("/a.xml");
    auto b = server.LastRequest("/b.xml");
    EXPECT_EQ(a.remotePort, b.remotePort);
    EXPECT_FALSE(b.HasHeader("Cookie"));
}

TEST_F(HttpGetFeedTest, AddressWithoutSchemeGetsHttpInFront) {
    server.Get("/feed.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(kFeed, "application/rss+xml");
    });
    // Host, port and path with no scheme, as a user might type them.
    const std::string bare = "127.0.0.1:" + std::to_string(server.port()) + "/feed.xml";
    ASSERT_EQ(200, HttpGetFeed(bare, "", "", "", "", false, result, options));
    EXPECT_EQ(kFeed, result.body);
    // The reported address carries the scheme that was added.
    EXPECT_EQ("http://" + bare, result.finalAddress);

    EXPECT_EQ("http://example.org/feed.xml", NormaliseFeedAddress("example.org/feed.xml"));
    // "http" anywhere, in any case, leaves the address as typed.
    EXPECT_EQ("HTTPS://example.org/x", NormaliseFeedAddress("HTTPS://example.org/x"));
    EXPECT_EQ("example.org/http-feed", NormaliseFeedAddress("example.org/http-feed"));
}

// Gzip bodies are unpacked; the text is offered only for recognisable UTF-8.
struct GzipCase {
    const char* name;
    // The uncompressed bytes the handler packs; result.body must equal them, BOM included.
    std::string body;
    // What bodyText must hold: the body without its BOM for UTF-8, otherwise empty.
    std::string expectedText;
};

TEST_F(HttpGetFeedTest, GzipBodiesAreDecodedAndSniffed) {
    const std::string bom = "\xEF\xBB\xBF";
    const std::string latin1 =
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><rss><channel><title>Caf\xE9</title>"
        "</channel></rss>";
    const std::string noDeclaration = "<rss><channel><title>x</title></channel></rss>";
    // With a BOM, body keeps the three mark bytes while bodyText equals kFeed; the Latin-1 byte
    // and the missing declaration both leave bodyText empty.
    const GzipCase cases[] = {
        {"utf8-with-bom", bom + kFeed, kFeed},
        {"utf8-without-bom", kFeed, kFeed},
        {"latin1-declared", latin1, ""},
        {"no-declaration-no-bom", noDeclaration, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string packed = Gzip(c.body);
        // The packed bytes are captured by value so the handler owns its own copy instead of
        // referring to this loop pass's local.
        server.Get("/gz.xml", [packed](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Encoding", "gzip");
            // A type the server library does not compress by itself.
            res.set_content(packed, "application/rss+xml");
        });
        ASSERT_EQ(200, Get("/gz.xml"));
        // The body is the unpacked bytes, not what travelled on the wire.
        EXPECT_EQ(c.body, result.body);
        EXPECT_EQ(c.expectedText, result.bodyText);
    }
}

TEST_F(HttpGetFeedTest, GzipHeaderOverPlainDataIsAnError) {
    server.Get("/bad.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Content-Encoding", "gzip");
        res.set_content(kFeed, "application/rss+xml");
    });
    // A gzip label over bytes that are not gzip raises EHttpBadEncoding instead of returning a
    // status or the raw bytes.
    EXPECT_THROW(Get("/bad.xml"), EHttpBadEncoding);
}

// A server that wants Basic credentials "reader" / "s3cret".
void ProtectedFeed(LocalHttpServer& server, const std::string& path) {
    // Any other Authorization value, or none, gets a 401 with a challenge and an HTML body that
    // must not reach the result.
    server.Get(path, [](const httplib::Request& req, httplib::Response& res) {
        // "reader:s3cret" in Base64.
        if (req.get_header_value("Authorization") == "Basic cmVhZGVyOnMzY3JldA==") {
            res.set_content(kFeed, "application/rss+xml");
            return;
        }
        res.status = 401;
        res.set_header("WWW-Authenticate", "Basic realm=\"feeds\"");
        res.set_content("<html>denied</html>", "text/html");
    });
}

TEST_F(HttpGetFeedTest, UnauthorisedWithoutRequiredAuthenticationIsNotRetried) {
    ProtectedFeed(server, "/private.xml");
    // Credentials are supplied but requireAuth is false, so the 401 is returned as it is and they
    // are never sent.
    EXPECT_EQ(401, Get("/private.xml", "", "", "reader", "s3cret", false));
    // A single request means no retry followed the 401.
    EXPECT_EQ(1u, server.RequestCount());
    EXPECT_FALSE(server.LastRequest("/private.xml").HasHeader("Authorization"));
    EXPECT_TRUE(result.body.empty());
    // The 401 clears the outputs, including the HTML page the server sent.
    EXPECT_TRUE(result.finalAddress.empty());
    EXPECT_EQ("Not authorised: a user name and password are needed (401)",
              HttpStatusErrorMessage(401));
}

TEST_F(HttpGetFeedTest, RequiredAuthenticationRetriesOnceWithTheCredentials) {
    ProtectedFeed(server, "/private.xml");
    // With requireAuth, the 401 is answered by another request carrying the credentials.
    ASSERT_EQ(200, Get("/private.xml", "", "", "reader", "s3cret", true));
    EXPECT_EQ(kFeed, result.body);
    // The first request goes without credentials; only the 401 brings them out.
    auto requests = server.Requests();
    // At least two requests are allowed; only the first and the last are checked for credentials.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_FALSE(requests.front().HasHeader("Authorization"));
    EXPECT_TRUE(requests.back().HasHeader("Authorization"));

    // Cleared so the count below covers only the attempt with the wrong password.
    server.ClearRequests();
    EXPECT_EQ(401, Get("/private.xml", "", "", "reader", "wrong", true));
    EXPECT_TRUE(result.body.empty());
    // Wrong credentials are not tried over and over.
    EXPECT_LE(server.RequestCount(), 3u);
    EXPECT_TRUE(server.Requests().back().HasHeader("Authorization"));
}

// Pairs a status the server sends with the text HttpStatusErrorMessage gives for it.
struct StatusCase {
    int status;
    const char* message;
};

TEST_F(HttpGetFeedTest, ErrorStatusesLeaveTheOutputsEmptyAndHaveTheirTexts) {
    // 418 has no text of its own and gets the general one.
    const StatusCase cases[] = {
        {400, "Bad request (400)"},
        {403, "Forbidden (403)"},
        {404, "Not found (404)"},
        {410, "Gone for good (410)"},
        {418, "The server reported an error (418)"},
        {500, "Server error (500)"},
        {502, "Bad gateway (502)"},
        {503, "Service unavailable (503)"},
        {505, "HTTP version not supported (505)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.status);
        // Each error answer still carries a feed body and an ETag, so the checks below show both
        // are dropped.
        server.Get("/status", [&](const httplib::Request&, httplib::Response& res) {
            res.status = c.status;
            res.set_header("ETag", "\"error-page\"");
            res.set_content(kFeed, "application/rss+xml");
        });
        // Old validators are passed in; they must not come back in result.eTag either.
        EXPECT_EQ(c.status, Get("/status", "\"old\"", "old date"));
        EXPECT_TRUE(result.body.empty());
        EXPECT_TRUE(result.eTag.empty());
        EXPECT_TRUE(result.finalAddress.empty());
        EXPECT_EQ(c.message, HttpStatusErrorMessage(c.status));
    }
}

TEST_F(HttpGetFeedTest, StatusesOutsideTheErrorRangeKeepTheirBody) {
    server.Get("/odd", [](const httplib::Request&, httplib::Response& res) {
        res.status = 509;
        res.set_content(kFeed, "application/rss+xml");
    });
    // 509 has no text: its body is kept as for a success, and the message is empty, as it is for
    // 399 and 200.
    EXPECT_EQ(509, Get("/odd"));
    EXPECT_EQ(kFeed, result.body);
    EXPECT_EQ("", HttpStatusErrorMessage(509));
    EXPECT_EQ("", HttpStatusErrorMessage(399));
    EXPECT_EQ("", HttpStatusErrorMessage(200));
}

TEST_F(HttpGetFeedTest, RedirectsAreFollowedAndTheFinalAddressReported) {
    server.Get("/old.xml", [&](const httplib::Request&, httplib::Response& res) {
        // The chain is an absolute 301 to /moved.xml, then a relative 302 to /new.xml that must be
        // resolved against the moved address.
        res.set_redirect(server.Url("/moved.xml"), 301);
    });
    server.Get("/moved.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("/new.xml", 302);
    });
    server.Get("/new.xml", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("ETag", "\"final\"");
        res.set_content(kFeed, "application/rss+xml");
    });
    ASSERT_EQ(200, Get("/old.xml"));
    // The final address and the ETag both come from the last response, not from the one requested.
    EXPECT_EQ(server.Url("/new.xml"), result.finalAddress);
    EXPECT_EQ("\"final\"", result.eTag);
    EXPECT_EQ(kFeed, result.body);
}

TEST_F(HttpGetFeedTest, OnlyHttpAndHttpsAreFetchedEvenAfterARedirect) {
    // The path need not exist; the redirect must be refused for its scheme alone.
    const std::string secret = (std::filesystem::temp_directory_path() / "http-secret").string();
    server.Get("/evil.xml", [&](const httplib::Request&, httplib::Response& res) {
        res.set_redirect("file://" + secret, 302);
    });
    try {
        Get("/evil.xml");
        FAIL() << "a redirect to a local file was followed";
    } catch (const EWinInetApiError& e) {
        // A redirect to a scheme that cannot be fetched gets the same code and text as too many
        // redirects, naming only the host.
        EXPECT_EQ(inet::kRedirectFailed, e.code());
        EXPECT_EQ("The server 127.0.0.1 sent the request on to an address that cannot be "
                  "fetched, or sent it on too often.",
                  std::string(e.what()));
    }
    // The refused redirect leaves no body behind.
    EXPECT_TRUE(result.body.empty());

    // An address that names another scheme is refused outright ("http" in the path keeps the
    // scheme from being replaced).
    try {
        HttpGetFeed("file:///tmp/http/feed.xml", "", "", "", "", false, result, options);
        FAIL() << "a file address was read";
    } catch (const EWinInetApiError& e) {
        EXPECT_EQ(inet::kUnrecognizedScheme, e.code());
    }
}

TEST_F(HttpGetFeedTest, CredentialsNeverAppearInErrorTexts) {
    // One second is the transfer limit; the handler holds its answer for up to ten, so the fetch
    // must fail by timeout.
    options.feedTransferTimeoutSeconds = 1;
    server.Get("/slow.xml", [&](const httplib::Request&, httplib::Response& res) {
        server.WaitForStop(std::chrono::seconds(10));
        res.set_content(kFeed, "application/rss+xml");
    });
    try {
        // requireAuth with credentials, so the user name and password are at hand when the error
        // text is built.
        HttpGetFeed(server.Url("/slow.xml"), "", "", "reader", "pa55word", true, result, options);
        FAIL() << "the stalled server did not time out";
    } catch (const EHttpError& e) {
        EXPECT_EQ(std::string::npos, std::string(e.what()).find("pa55word"));
        EXPECT_EQ(std::string::npos, std::string(e.what()).find("reader"));
    }
}

TEST_F(HttpGetFeedTest, ThreadsFetchAtTheSameTimeWithoutSharingState) {
    server.SetKeepAlive(true);
    for (int i = 0; i < 6; ++i) {
        // Each path gets a body with its own number, so an answer delivered to the wrong caller is
        // detected.
        const std::string body = kFeed + "<!--" + std::to_string(i) + "-->";
        server.Get("/f" + std::to_string(i),
                   [body](const httplib::Request&, httplib::Response& res) {
                       // The ETag is the body's last five characters in quotes: for i = 3 the body
                       // ends in <!--3-->, giving -3--> as the ETag value, so it differs per path
                       // too.
                       res.set_header("ETag", "\"" + body.substr(body.size() - 5) + "\"");
                       res.set_content(body, "application/rss+xml");
                   });
    }
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round) {
                // Starting at its own index and stepping by one, each thread asks for a different
                // path from the others in every round.
                const int i = (t + round) % 6;
                const std::string expected = kFeed + "<!--" + std::to_string(i) + "-->";
                // Each thread has its own result; only the server and the options object are
                // shared.
                THttpFeedResult mine;
                long status = HttpGetFeed(server.Url("/f" + std::to_string(i)), "", "", "", "",
                                          false, mine, options);
                if (status == 200 && mine.body == expected &&
                    mine.eTag == "\"" + expected.substr(expected.size() - 5) + "\"")
                    ++good;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    // Six threads times five rounds is 30, so every single fetch must have matched.
    EXPECT_EQ(30, good.load());
}

// SniffUtf8Text returns the text without its BOM only when a BOM or an XML declaration is present
// and every byte sequence is valid UTF-8; otherwise it returns an empty string.
TEST(HttpSniffTest, Utf8IsRecognisedOnlyWhenTheBytesAreValid) {
    EXPECT_EQ("<?xml?><a/>", SniffUtf8Text("\xEF\xBB\xBF<?xml?><a/>"));
    EXPECT_EQ("<?xml?><a>\xE2\x82\xAC</a>", SniffUtf8Text("<?xml?><a>\xE2\x82\xAC</a>"));
    EXPECT_EQ("", SniffUtf8Text("<rss/>"));                     // no mark, no declaration
    EXPECT_EQ("", SniffUtf8Text("<?xml?><a>\xE9</a>"));         // a Latin-1 byte
    EXPECT_EQ("", SniffUtf8Text("<?xml?><a>\xC0\xAF</a>"));     // overlong "/"
    EXPECT_EQ("", SniffUtf8Text("<?xml?><a>\xED\xA0\x80</a>")); // a surrogate
    EXPECT_EQ("", SniffUtf8Text("<?xml?><a>\xE2\x82"));         // cut short
    EXPECT_EQ("", SniffUtf8Text("\xFF\xFE<\0?\0x\0m\0"));       // UTF-16
}

} // namespace
} // namespace brontle
