// The update check against a real server on 127.0.0.1: only a verified manifest with a newer
// version makes an offer; validators are sent and kept as the answers say.
#include "UpdateTestSupport.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"
#include "update/BRUpdateCheck.h"

#include <gtest/gtest.h>

namespace brontle {
namespace {

using test::LocalHttpServer;
using test::TestPublisher;

// Fixture shared by the check tests: one local server, one temporary folder and one publisher key.
// The loops below register the same path again and again, and rely on the latest handler being the
// one that answers.
class UpdateCheckTest : public ::testing::Test {
protected:
    TUpdateCheckRequest Request(const std::string& path = "/Manifest2.xml") {
        TUpdateCheckRequest request;
        request.manifestLocation = server.Url(path);
        request.currentVersion = "2.0.5.0";
        request.tempFolder = temp.str() + "/";
        request.key = publisher.Key();
        request.http.proxyOption = kProxyDirect;
        return request;
    }
    // Serves the manifest with a fixed ETag and Last-Modified. The lambda holds its own copy of
    // the manifest, so the text outlives this call.
    void Serve(const std::string& manifest) {
        server.Get("/Manifest2.xml",
                   [manifest](const httplib::Request& req, httplib::Response& res) {
                       // Only the ETag decides the 304. If-Modified-Since is received but never
                       // changes the answer here, so a stored ETag alone is enough for "not
                       // modified".
                       if (req.get_header_value("If-None-Match") == "\"m1\"") {
                           res.status = 304;
                           return;
                       }
                       res.set_header("ETag", "\"m1\"");
                       res.set_header("Last-Modified", "Tue, 01 Jul 2025 10:00:00 GMT");
                       res.set_content(manifest, "text/xml");
                   });
    }

    LocalHttpServer server;
    test::TempDir temp;
    TestPublisher publisher;
};

TEST_F(UpdateCheckTest, NewerSameAndOlderVersions) {
    struct Case {
        const char* version;
        bool offered;
    };
    const Case cases[] = {{"2.0.10.0", true}, {"2.1", true},      {"2.0.5.0", false},
                          {"2.0.5", false},   {"2.0.4.9", false}, {"1.9", false}};
    for (const Case& c : cases) {
        Serve(publisher.Manifest(c.version, "https://downloads.example/files/", "reader.deb",
                                 "installer"));
        // The request carries no validators, so every case gets the full manifest with status 200
        // rather than a 304.
        const TUpdateCheckResult result = CheckForUpdate(Request());
        ASSERT_EQ(c.offered, result.offer.has_value()) << c.version;
        // A verified manifest that offers nothing leaves its validators for the next check; an
        // offer is fetched in full again next time.
        EXPECT_EQ(!c.offered, result.storeValidators) << c.version;
        if (result.offer) {
            EXPECT_EQ("https://downloads.example/files/reader.deb", result.offer->downloadAddress);
            EXPECT_EQ(std::string(c.version) + " (test)", result.offer->displayVersion);
            // 9 is the length of "installer", the bytes this manifest was made for.
            EXPECT_EQ(9u, result.offer->fileSize);
            // The offer passes on the publisher's installer signature untouched, for the download
            // to check later.
            EXPECT_EQ(publisher.SignInstaller("installer"), result.offer->installerSignature);
        } else {
            // With no offer, the validators of the 200 answer come back to the caller for storing.
            EXPECT_EQ("\"m1\"", result.eTag);
            EXPECT_EQ("Tue, 01 Jul 2025 10:00:00 GMT", result.lastModified);
        }
    }
}

// Both validators are set as a previous check would have stored them. The server then answers 304,
// so the newer 3.0 manifest behind it is never read and nothing new is stored.
TEST_F(UpdateCheckTest, ValidatorsAreSentAndNotModifiedIsNoUpdate) {
    Serve(publisher.Manifest("3.0", "https://downloads.example/", "reader.deb", "x"));
    TUpdateCheckRequest request = Request();
    request.eTag = "\"m1\"";
    request.lastModified = "Tue, 01 Jul 2025 10:00:00 GMT";
    const TUpdateCheckResult result = CheckForUpdate(request);
    EXPECT_FALSE(result.offer);
    EXPECT_FALSE(result.storeValidators);
    // LastRequest shows the headers the client actually sent, not what the request struct held.
    const auto sent = server.LastRequest("/Manifest2.xml");
    EXPECT_EQ("\"m1\"", sent.Header("If-None-Match"));
    EXPECT_EQ("Tue, 01 Jul 2025 10:00:00 GMT", sent.Header("If-Modified-Since"));
}

// Each body is served with a different ETag and status 200. Only verification decides, and no case
// may produce an offer.
TEST_F(UpdateCheckTest, AnythingButAVerifiedManifestOffersNothing) {
    TestPublisher stranger;
    const std::string good =
        publisher.Manifest("3.0", "https://downloads.example/", "reader.deb", "x");
    std::string oneByte = good;
    // Turns the first "3.0" into "4.0": a newer version whose signature no longer covers the
    // bytes.
    oneByte[oneByte.find("3.0")] = '4';
    std::string oversized = good;
    // The comment alone is kMaxManifestBytes long, so the whole body is over the limit whatever
    // the rest adds.
    oversized.insert(oversized.find("</Manifest>"),
                     "<!--" + std::string(kMaxManifestBytes, 'x') + "-->");

    // The last three cases carry a signature that holds. They fail on content instead: a file name
    // with "../", a location that is not http(s), and a version that is not dotted numbers.
    const std::pair<const char*, std::string> cases[] = {
        {"tampered by one byte", oneByte},
        {"signed by another key",
         stranger.Manifest("3.0", "https://downloads.example/", "reader.deb", "x")},
        {"over the size limit", oversized},
        {"not XML", "hello"},
        {"empty", ""},
        {"unsafe installer name",
         publisher.Manifest("3.0", "https://downloads.example/", "../reader.deb", "x")},
        {"installer not on the web", publisher.Manifest("3.0", "file:///etc/", "reader.deb", "x")},
        {"version that is no number",
         publisher.Manifest("3.0-beta", "https://downloads.example/", "reader.deb", "x")},
    };
    for (const auto& [what, body] : cases) {
        server.Get("/Manifest2.xml", [body](const httplib::Request&, httplib::Response& res) {
            res.set_header("ETag", "\"other\"");
            res.set_content(body, "text/xml");
        });
        const TUpdateCheckResult result = CheckForUpdate(Request());
        EXPECT_FALSE(result.offer) << what;
    }
    // The validators of an unverified answer are never kept.
    server.Get("/Manifest2.xml", [&](const httplib::Request&, httplib::Response& res) {
        res.set_header("ETag", "\"other\"");
        res.set_content(oneByte, "text/xml");
    });
    // Same one-byte change as above: the 200 answer carries an ETag, yet an unverified body still
    // yields nothing to store.
    EXPECT_FALSE(CheckForUpdate(Request()).storeValidators);
}

TEST_F(UpdateCheckTest, NoAddressNoKeyNoServerAndErrorsAreQuietlyNoUpdate) {
    Serve(publisher.Manifest("3.0", "https://downloads.example/", "reader.deb", "x"));
    TUpdateCheckRequest noAddress = Request();
    noAddress.manifestLocation.clear();
    // With an empty location, no request is made at all.
    EXPECT_FALSE(CheckForUpdate(noAddress).offer);
    TUpdateCheckRequest noKey = Request();
    noKey.key = TUpdatePublicKey();
    // A default key is empty, and the check gives up before contacting the server.
    EXPECT_FALSE(CheckForUpdate(noKey).offer);
    // The count of zero proves both refusals above happened before any network traffic.
    EXPECT_EQ(0u, server.RequestCount()); // neither asked the server

    // No handler exists for this path, so the server answers 404, which counts as no update rather
    // than an error.
    EXPECT_FALSE(CheckForUpdate(Request("/missing.xml")).offer); // 404
    int closedPort = 0;
    {
        LocalHttpServer gone;
        closedPort = gone.port();
    }
    TUpdateCheckRequest unreachable = Request();
    unreachable.manifestLocation = "http://127.0.0.1:" + std::to_string(closedPort) + "/m.xml";
    // A refused connection is also just "no offer".
    EXPECT_FALSE(CheckForUpdate(unreachable).offer);
}

// An installer file left in the temp folder under the manifest's file name is deleted once the
// manifest shows no newer version. Other files in the folder stay.
TEST_F(UpdateCheckTest, SameVersionRemovesTheEarlierInstaller) {
    test::WriteFile(temp.path() / "reader.deb", "old installer");
    test::WriteFile(temp.path() / "other.deb", "not ours");
    Serve(publisher.Manifest("2.0.5.0", "https://downloads.example/", "reader.deb", "x"));
    EXPECT_FALSE(CheckForUpdate(Request()).offer);
    EXPECT_FALSE(std::filesystem::exists(temp.path() / "reader.deb"));
    EXPECT_TRUE(std::filesystem::exists(temp.path() / "other.deb"));
}

TEST_F(UpdateCheckTest, AnOlderManifestThanOneSeenBeforeIsRefused) {
    // The publisher's manifests of two releases, both signed; the older one is sent again later.
    const std::string older =
        publisher.Manifest("2.1", "https://downloads.example/", "reader-2.1.deb", "old");
    const std::string newer =
        publisher.Manifest("2.2", "https://downloads.example/", "reader-2.2.deb", "new");

    Serve(newer);
    TUpdateCheckResult first = CheckForUpdate(Request());
    ASSERT_TRUE(first.offer);
    EXPECT_EQ("2.2", first.newestSeenVersion);
    EXPECT_TRUE(first.refusal.empty());

    server.Get("/Manifest2.xml", [older](const httplib::Request&, httplib::Response& res) {
        res.set_header("ETag", "\"replayed\"");
        res.set_content(older, "text/xml");
    });
    TUpdateCheckRequest later = Request();
    // The caller passes back the stored newest version, as a program would after a restart.
    later.newestSeenVersion = first.newestSeenVersion;
    const TUpdateCheckResult replayed = CheckForUpdate(later);
    EXPECT_FALSE(replayed.offer);
    EXPECT_FALSE(replayed.storeValidators);
    // An empty newestSeenVersion means there is nothing new to remember after a refusal.
    EXPECT_TRUE(replayed.newestSeenVersion.empty());
    // The refusal text is built from the offered version first, then the newest seen.
    EXPECT_EQ(OlderManifestRefusal("2.1", "2.2"), replayed.refusal);
    EXPECT_NE(std::string::npos, replayed.refusal.find("refused"));

    // The same manifest again, or a newer one, is still read.
    Serve(newer);
    // A manifest equal to the newest seen (2.2 against 2.2) is accepted again and still makes an
    // offer.
    TUpdateCheckRequest again = Request();
    again.newestSeenVersion = "2.2";
    EXPECT_TRUE(CheckForUpdate(again).offer);
}

// IsolatedUserFolders points per-user storage at a private location for the test's lifetime.
// Before anything is remembered the stored version reads as empty.
TEST(UpdateManifestMemory, TheNewestVersionSeenIsKeptPerUser) {
    test::IsolatedUserFolders folders;
    EXPECT_EQ("", NewestSeenManifestVersion());
    ASSERT_TRUE(RememberNewestManifestVersion("2.2"));
    EXPECT_EQ("2.2", NewestSeenManifestVersion());
}

} // namespace
} // namespace brontle
