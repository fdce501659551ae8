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

#include "retrieval/BRPlainGet.h"
#include "retrieval/BRXmlDocument.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace brontle {
namespace {

class XmlHttpTest : public ::testing::Test {
protected:
    void SetUp() override {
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
    } catch (const EPlainGetError& e) {
        EXPECT_STREQ(e.what(), "HTTP Error 404");
    }
    EXPECT_THROW(TBRXmlDocument::FromUri(Base() + "/to-file"), EPlainGetError);
    EXPECT_THROW(TBRXmlDocument::FromUri("ftp://127.0.0.1/x.xml"), EPlainGetError);
    // Nothing listens on port 1.
    EXPECT_THROW(TBRXmlDocument::FromUri("http://127.0.0.1:1/x.xml"), EPlainGetError);
}

TEST_F(XmlHttpTest, PlainGetCapsTheBody) {
    TBRPlainGetLimits limits;
    limits.maxBodyBytes = 16;
    EXPECT_THROW(PlainGet(Base() + "/feed.xml", limits), EPlainGetError);
    limits.maxBodyBytes = 1 << 20;
    EXPECT_NE(PlainGet(Base() + "/feed.xml", limits).find("<rss"), std::string::npos);
}

} // namespace
} // namespace brontle
