// FromUri and FromLocation over http against a real server on 127.0.0.1.
// The system's cpp-httplib is a compiled library built with these features; every user of the
// header must see the same definitions.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT 1
#endif
#ifndef CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT 1
#endif
#ifndef CPPHTTPLIB_BROTLI_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT 1
#endif
#include <httplib.h>

#include "retrieval/BRHttpClient.h"
#include "retrieval/BRProxySettings.h"
#include "retrieval/BRXmlDocument.h"
#include "settings/BROptions.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace brontle {
namespace {

class XmlHttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Fetches take their proxy and limits from the settings: fresh ones in a temporary data
        // folder, direct so that the machine's proxy variables cannot reroute 127.0.0.1.
        RecreateOptions();
        Options().SetProxyOption(kProxyDirect);
        server_.Get("/feed.xml", [this](const httplib::Request& req, httplib::Response& res) {
            Record(req);
            res.set_content("<rss version=\"2.0\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                            "<channel><item><dc:creator>Ann</dc:creator></item></channel></rss>",
                            "application/rss+xml");
        });
        server_.Get("/latin1.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>caf\xE9</a>",
                            "text/xml");
        });
        server_.Get("/broken.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<a><b>& </a>", "text/xml");
        });
        server_.Get("/missing.xml", [](const httplib::Request&, httplib::Response& res) {
            res.status = 404;
            res.set_content("gone", "text/plain");
        });
        server_.Get("/moved", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(Base() + "/feed.xml");
        });
        server_.Get("/to-file", [](const httplib::Request&, httplib::Response& res) {
            res.set_redirect("file:///etc/passwd");
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        ASSERT_GT(port_, 0);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    void TearDown() override {
        server_.stop();
        if (thread_.joinable())
            thread_.join();
        RecreateOptions();
    }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void Record(const httplib::Request& req) {
        std::lock_guard<std::mutex> lock(mutex_);
        targets_.push_back(req.target);
    }
    std::vector<std::string> Targets() {
        std::lock_guard<std::mutex> lock(mutex_);
        return targets_;
    }

    test::IsolatedUserFolders folders_;
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::vector<std::string> targets_;
};

TEST_F(XmlHttpTest, FromUriFetchesAndSetsUpNamespaces) {
    TBRXmlDocument doc = TBRXmlDocument::FromUri(Base() + "/feed.xml?x=1");
    EXPECT_EQ(doc.SelectSingleNode("//dc:creator").Text(), "Ann");
    TBRXmlDocument latin = TBRXmlDocument::FromUri(Base() + "/latin1.xml");
    EXPECT_EQ(latin.DocumentElement().Text(), "caf\xC3\xA9");
    TBRXmlDocument moved = TBRXmlDocument::FromUri(Base() + "/moved");
    EXPECT_TRUE(moved.SelectSingleNode("//dc:creator"));
    ASSERT_GE(Targets().size(), 2u);
    EXPECT_EQ(Targets()[0], "/feed.xml?x=1");
}

TEST_F(XmlHttpTest, QueryWithRequestParamsIsLeftOut) {
    TBRXmlDocument::FromUri(Base() + "/feed.xml?Request.Params=1&y=2#frag");
    ASSERT_EQ(Targets().size(), 1u);
    EXPECT_EQ(Targets()[0], "/feed.xml");
}

TEST_F(XmlHttpTest, BodyThatDoesNotParseLeavesAnEmptyDocument) {
    TBRXmlDocument doc = TBRXmlDocument::FromUri(Base() + "/broken.xml");
    EXPECT_FALSE(doc.DocumentElement());
    // FromLocation repairs it instead.
    TBRXmlDocument repaired = TBRXmlDocument::FromLocation(Base() + "/broken.xml");
    EXPECT_EQ(repaired.SelectNodes("/a/b").size(), 1u);
}

TEST_F(XmlHttpTest, FetchFailuresRaise) {
    try {
        TBRXmlDocument::FromUri(Base() + "/missing.xml");
        ADD_FAILURE() << "no exception for a 404";
    } catch (const EHttpError& e) {
        EXPECT_STREQ(e.what(), "HTTP Error 404");
    }
    EXPECT_THROW(TBRXmlDocument::FromLocation(Base() + "/missing.xml"), EHttpError);
    // Only http and https, also where a redirect points.
    EXPECT_THROW(TBRXmlDocument::FromUri(Base() + "/to-file"), EWinInetApiError);
    EXPECT_THROW(TBRXmlDocument::FromUri("ftp://127.0.0.1/x.xml"), EWinInetApiError);
    EXPECT_THROW(TBRXmlDocument::FromUri("127.0.0.1:" + std::to_string(port_) + "/feed.xml"),
                 EWinInetApiError);
    // Nothing listens on port 1; the credentials of the address stay out of the message.
    try {
        TBRXmlDocument::FromUri("http://me:s3cret@127.0.0.1:1/x.xml");
        ADD_FAILURE() << "no exception for a refused connection";
    } catch (const EWinInetApiError& e) {
        EXPECT_EQ(e.code(), inet::kCannotConnect);
        EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
    }
}

TEST_F(XmlHttpTest, BodyOverTheSettingsSizeCapRaises) {
    Options().SetMaxFeedSizeBytes(16);
    EXPECT_THROW(TBRXmlDocument::FromUri(Base() + "/feed.xml"), EHttpTooLarge);
    EXPECT_THROW(TBRXmlDocument::FromLocation(Base() + "/feed.xml"), EHttpTooLarge);
    Options().SetMaxFeedSizeBytes(1 << 20);
    EXPECT_TRUE(TBRXmlDocument::FromUri(Base() + "/feed.xml").SelectSingleNode("//dc:creator"));
}

TEST_F(XmlHttpTest, CustomProxyFromTheSettingsCarriesTheRequest) {
    // The local server plays a proxy that wants "me" / "pw" and answers a remote address.
    const std::string remote = "http://feeds.example.invalid/feed.xml";
    server_.Get(remote, [this](const httplib::Request& req, httplib::Response& res) {
        Record(req);
        if (req.get_header_value("Proxy-Authorization") != "Basic bWU6cHc=") {
            res.status = 407;
            res.set_header("Proxy-Authenticate", "Basic realm=\"proxy\"");
            return;
        }
        res.set_content("<rss><channel><title>via proxy</title></channel></rss>", "text/xml");
    });
    Options().SetProxyOption(kProxyCustom);
    Options().SetCustomProxyHost("127.0.0.1");
    Options().SetCustomProxyPort(port_);
    Options().SetCustomProxyUsername("me");
    Options().SetCustomProxyPassword("pw");
    Options().SetAuthenticateProxy(true); // the credentials go only to a proxy that asks for them
    TBRXmlDocument doc = TBRXmlDocument::FromUri(remote);
    EXPECT_EQ(doc.SelectSingleNode("/rss/channel/title").Text(), "via proxy");
    // The client may ask once without credentials to learn the proxy's scheme.
    ASSERT_FALSE(Targets().empty());
    for (const std::string& target : Targets())
        EXPECT_EQ(target, remote);

    Options().SetCustomProxyPassword("wrong-s3cret");
    try {
        TBRXmlDocument::FromLocation(remote);
        ADD_FAILURE() << "no exception for a refused proxy";
    } catch (const EHttpError& e) {
        EXPECT_EQ(std::string(e.what()).find("s3cret"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace brontle
