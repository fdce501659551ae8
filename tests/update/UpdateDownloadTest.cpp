// The installer download against a real server on 127.0.0.1: only a file whose signature holds
// is kept, under its own name; every other outcome leaves nothing behind.
#include "UpdateTestSupport.h"
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"
#include "update/BRUpdateDownload.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

namespace brontle {
namespace {

namespace fs = std::filesystem;
using test::LocalHttpServer;
using test::TestPublisher;

// Fixture for the download tests: a local server, an empty temp folder, a publisher, and 300 *
// 1024 = 307200 bytes of installer.
class UpdateDownloadTest : public ::testing::Test {
protected:
    // The offer matches the fixture's installer exactly, in size and in installer signature. So
    // any change to the served bytes must end in Corrupted.
    TUpdateOffer Offer(const std::string& path = "/files/reader.deb") {
        TUpdateOffer offer;
        offer.downloadAddress = server.Url(path);
        offer.fileName = "reader.deb";
        offer.displayVersion = "2.1";
        offer.fileSize = installer.size();
        offer.installerSignature = publisher.SignInstaller(installer);
        return offer;
    }
    // Builds a fresh download each call and runs it synchronously on this thread. It uses the
    // publisher's key, the temp folder with a trailing slash, and a direct connection.
    TUpdateDownloadResult Download(const TUpdateOffer& offer) {
        THttpOptions http;
        http.proxyOption = kProxyDirect;
        TUpdateDownload download(offer, publisher.Key(), temp.str() + "/", http);
        return download.Run();
    }
    // The folder holds nothing at all: no installer, no partial file.
    void ExpectNothingKept() {
        // The streamed path is only evaluated when the check fails, so the folder then has at
        // least one entry to name.
        EXPECT_TRUE(fs::is_empty(temp.path())) << fs::directory_iterator(temp.path())->path();
    }
    // The body goes out exactly as given. With an encoding, the caller must already have encoded
    // it, or deliberately not, as one case does.
    void ServeBody(const std::string& body, const std::string& encoding = {}) {
        server.Get("/files/reader.deb",
                   [body, encoding](const httplib::Request&, httplib::Response& res) {
                       if (!encoding.empty())
                           res.set_header("Content-Encoding", encoding);
                       res.set_content(body, "application/vnd.debian.binary-package");
                   });
    }

    LocalHttpServer server;
    test::TempDir temp;
    TestPublisher publisher;
    const std::string installer = test::InstallerBytes(300 * 1024);
};

TEST_F(UpdateDownloadTest, VerifiedInstallerIsSavedUnderItsName) {
    ServeBody(installer);
    const TUpdateDownloadResult result = Download(Offer());
    ASSERT_EQ(TUpdateDownloadStatus::Verified, result.status);
    EXPECT_EQ(temp.str() + "/reader.deb", result.filePath);
    EXPECT_EQ(installer, test::ReadFile(result.filePath));
    // The test expects the working ".part" file to be gone once the verified file takes its final
    // name.
    EXPECT_FALSE(fs::exists(result.filePath + ".part"));
    const auto request = server.LastRequest("/files/reader.deb");
    // The test expects the client to accept any type and to send a User-Agent that starts with the
    // product prefix.
    EXPECT_NE(std::string::npos, request.Header("Accept").find("*/*"));
    EXPECT_EQ(0u, request.Header("User-Agent").find("Brontle Reader/"));
}

TEST_F(UpdateDownloadTest, GzipEncodedInstallerIsInflatedBeforeTheCheck) {
    // The size and signature in the offer are of the plain bytes, so the client must inflate
    // before it counts and checks.
    ServeBody(test::Gzip(installer), "gzip");
    const TUpdateDownloadResult result = Download(Offer());
    ASSERT_EQ(TUpdateDownloadStatus::Verified, result.status);
    EXPECT_EQ(installer, test::ReadFile(result.filePath));
}

TEST_F(UpdateDownloadTest, WrongBytesAreNeverKept) {
    std::string tampered = installer;
    // Flips one bit of the middle byte; the size stays the same, so only the signature can catch
    // it.
    tampered[tampered.size() / 2] ^= 0x20;
    std::string brokenGzip = test::Gzip(installer);
    // Half a gzip stream cannot be inflated to the full installer.
    brokenGzip.resize(brokenGzip.size() / 2);
    TestPublisher stranger;

    struct Case {
        const char* what;
        std::string body;
        std::string encoding;
        TUpdateDownloadStatus status;
    };
    // Every transfer here completes with status 200, so failures must come from the size, decoding
    // or signature checks, reported as Corrupted rather than DownloadFailed.
    const Case cases[] = {
        {"one byte changed", tampered, "", TUpdateDownloadStatus::Corrupted},
        {"shorter than announced", installer.substr(0, installer.size() - 1), "",
         TUpdateDownloadStatus::Corrupted},
        {"larger than announced", installer + "extra", "", TUpdateDownloadStatus::Corrupted},
        {"gzip cut short", brokenGzip, "gzip", TUpdateDownloadStatus::Corrupted},
        {"gzip claimed, plain sent", installer, "gzip", TUpdateDownloadStatus::Corrupted},
    };
    for (const Case& c : cases) {
        ServeBody(c.body, c.encoding);
        EXPECT_EQ(c.status, Download(Offer()).status) << c.what;
        ExpectNothingKept();
    }

    // Right bytes, signature by another key.
    ServeBody(installer);
    TUpdateOffer strangerSigned = Offer();
    strangerSigned.installerSignature = stranger.SignInstaller(installer);
    // Correct bytes and size, but the signature was made with a key the download does not trust.
    EXPECT_EQ(TUpdateDownloadStatus::Corrupted, Download(strangerSigned).status);
    ExpectNothingKept();
    // The manifest's own signature is no installer signature.
    TUpdateOffer wrongPurpose = Offer();
    // Same digest and same key, signed for the Manifest purpose; an installer check must refuse
    // it.
    wrongPurpose.installerSignature = SignUpdateDigest(
        Sha512Of(installer), TUpdateSignaturePurpose::Manifest, publisher.privateKey);
    EXPECT_EQ(TUpdateDownloadStatus::Corrupted, Download(wrongPurpose).status);
    ExpectNothingKept();
}

TEST_F(UpdateDownloadTest, OversizedBodyStopsAtTheLimit) {
    // No size in the manifest: the hard limit holds; with one, the announced size does.
    std::atomic<std::size_t> sent{0};
    // A chunked reply gives no length up front. The client must then stop by itself, at the
    // announced size or the hard limit.
    server.Get("/files/reader.deb", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [&](size_t, httplib::DataSink& sink) {
                                             const std::string chunk(64 * 1024, 'x');
                                             // Far more than the announced size, but bounded so the
                                             // test always ends.
                                             if (sent >= 8 * 1024 * 1024) {
                                                 sink.done();
                                                 return true;
                                             }
                                             sent += chunk.size();
                                             return sink.write(chunk.data(), chunk.size());
                                         });
    });
    const TUpdateDownloadResult result = Download(Offer());
    EXPECT_EQ(TUpdateDownloadStatus::Corrupted, result.status);
    // Ending below 8 MiB shows the client closed the transfer before the server ran out.
    EXPECT_LT(sent.load(), 8u * 1024 * 1024); // the client stopped reading
    ExpectNothingKept();
}

TEST_F(UpdateDownloadTest, TruncatedTransferAndErrorStatusesFail) {
    // The server announces the full length and closes the connection half-way.
    server.Get("/files/reader.deb", [&](const httplib::Request&, httplib::Response& res) {
        // The announced length is the full size, but only the first half is ever written.
        res.set_content_provider(installer.size(), "application/octet-stream",
                                 [&](size_t offset, size_t, httplib::DataSink& sink) {
                                     // Returning false makes the server drop the connection,
                                     // leaving the transfer short of its announced length.
                                     if (offset >= installer.size() / 2)
                                         return false; // drop the connection
                                     // Writes from the current offset up to the half-way point, so
                                     // the offset reaches exactly half.
                                     return sink.write(installer.data() + offset,
                                                       installer.size() / 2 - offset);
                                 });
    });
    // A broken transfer is DownloadFailed, unlike the bad-bytes cases that finished and were
    // Corrupted.
    EXPECT_EQ(TUpdateDownloadStatus::DownloadFailed, Download(Offer()).status);
    ExpectNothingKept();

    const TUpdateDownloadResult missing = Download(Offer("/files/missing.deb"));
    EXPECT_EQ(TUpdateDownloadStatus::DownloadFailed, missing.status);
    // The HTTP status of a failed answer is passed back in the result.
    EXPECT_EQ(404, missing.httpStatus);
    ExpectNothingKept();
}

TEST_F(UpdateDownloadTest, CancelStopsARunningDownload) {
    std::atomic<bool> firstChunkSent{false};
    server.Get("/files/reader.deb", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(installer.size(), "application/octet-stream",
                                 [&](size_t offset, size_t, httplib::DataSink& sink) {
                                     if (offset == 0) {
                                         firstChunkSent = true;
                                         // Exactly 1024 bytes go out first, then the server holds
                                         // the connection open.
                                         return sink.write(installer.data(), 1024);
                                     }
                                     // Then the server stalls until it is stopped.
                                     server.WaitForStop(std::chrono::seconds(30));
                                     return false;
                                 });
    });
    THttpOptions http;
    http.proxyOption = kProxyDirect;
    TUpdateDownload download(Offer(), publisher.Key(), temp.str() + "/", http);
    TUpdateDownloadResult result;
    // Run blocks, so it goes to a worker thread while this thread watches progress and cancels.
    std::thread worker([&] { result = download.Run(); });
    // Polls every 5 ms until the first bytes are counted, so Cancel lands mid-transfer and not
    // before it starts.
    while (download.Received() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // No more than the 1024 bytes can have arrived, since the server sends nothing else.
    EXPECT_EQ(1024u, download.Received());
    download.Cancel();
    // join returns only after Run has noticed the cancel and cleaned up.
    worker.join();
    EXPECT_EQ(TUpdateDownloadStatus::Cancelled, result.status);
    ExpectNothingKept();
}

} // namespace
} // namespace brontle
