// `brontle health`: one line (or JSON object) per feed after refreshes against a real server on
// 127.0.0.1 that answers 404, 500, stalls, or moves a feed permanently.
#include "support/LocalHttpServer.h"
#include "support/TestSupport.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

using namespace brontle::test;
using namespace std::chrono_literals;

namespace {

// Holds a minimal RSS 2.0 document with one item; the /ok.xml handler serves it, and so does
// /stall.xml once its wait ends.
const std::string kFeed = "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><title>T</title>"
                          "<item><title>one</title><link>http://example.test/1</link></item>"
                          "</channel></rss>";

// Runs the CLI against its own data folder and a local server that has one route per failure kind.
// Each test adds feeds and refreshes them, then reads the `health` output back by feed id.
class HealthCliTest : public ::testing::Test {
protected:
    // Every route is registered before any feed is added, so each add-feed and refresh can reach
    // its address. The settings are written through the CLI itself, into the same data folder that
    // later commands read.
    void SetUp() override {
        server_.Get("/ok.xml", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(kFeed, "application/rss+xml");
        });
        server_.Get("/missing.xml",
                    [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
        server_.Get("/broken.xml",
                    [](const httplib::Request&, httplib::Response& res) { res.status = 500; });
        server_.Get("/stall.xml", [this](const httplib::Request&, httplib::Response& res) {
            // Holds the reply far longer than the one-second transfer timeout set below, so every
            // refresh of this feed ends as a failure. The wait is on the server, which is why the
            // handler captures `this`.
            server_.WaitForStop(30s);
            res.set_content(kFeed, "application/rss+xml");
        });
        server_.Get("/old.xml", [this](const httplib::Request&, httplib::Response& res) {
            // A 301 redirect to /ok.xml. The expectations further down check when the stored
            // address switches from /old.xml to /ok.xml.
            res.set_redirect(server_.Url("/ok.xml"), 301);
        });
        // A pacing of zero keeps the three refreshes of five feeds from waiting between requests.
        Ok({"settings", "set", "PacingMilliseconds", "0"});
        Ok({"settings", "set", "ProxyOption", "1"});
        // One second keeps the stalled feed's failure quick, so the test does not wait out the
        // handler's 30 s.
        Ok({"settings", "set", "FeedTransferTimeoutSeconds", "1"});
    }

    // Puts `--data` in front so every call uses the isolated folder. It checks exit code 0 with
    // EXPECT rather than ASSERT, so a failed command is reported and the test goes on with its
    // output.
    std::string Ok(std::vector<std::string> args) {
        args.insert(args.begin(), {"--data", folders_.dataDir().string()});
        auto r = RunCli(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return r.out;
    }
    std::string AddFeed(const std::string& path) {
        auto out = Ok({"add-feed", server_.Url(path)});
        // add-feed prints the new node's id on its first line, and that id keys every later
        // lookup. If there is no newline, find returns npos and the whole output is kept.
        return out.substr(0, out.find('\n'));
    }
    // The health lines by feed id.
    std::map<std::string, std::string> HealthLines() {
        // The id is the text before the first tab. A line with no tab is keyed by the whole line,
        // and a repeated id keeps only its last line.
        std::map<std::string, std::string> lines;
        std::istringstream in(Ok({"health"}));
        for (std::string line; std::getline(in, line);)
            lines[line.substr(0, line.find('\t'))] = line;
        return lines;
    }

    IsolatedUserFolders folders_;
    LocalHttpServer server_;
};

TEST_F(HealthCliTest, EachFeedHasItsLine) {
    const std::string ok = AddFeed("/ok.xml");
    const std::string missing = AddFeed("/missing.xml");
    const std::string broken = AddFeed("/broken.xml");
    const std::string stall = AddFeed("/stall.xml");
    const std::string moved = AddFeed("/old.xml");
    // This feed is never refreshed. The route is not registered, but that does not matter because
    // no request is ever made for it.
    const std::string never = AddFeed("/never.xml");

    auto lines = HealthLines();
    // Columns are id, state, failures, last success, days since new item, address and last error.
    // A feed that was never fetched shows "-" for both times and leaves the error empty.
    EXPECT_EQ(lines[never], never + "\tok\t0\t-\t-\t" + server_.Url("/never.xml") + "\t");

    // Five of the six feeds are refreshed on each pass. Each pass adds one failure to each failing
    // feed, so the expected count is the pass number: 1, then 2, then 3.
    for (int refresh = 1; refresh <= 3; ++refresh) {
        Ok({"refresh", ok, missing, broken, stall, moved});
        lines = HealthLines();
        const std::string n = std::to_string(refresh);
        EXPECT_EQ(lines[missing], missing + "\tfailing\t" + n + "\t-\t-\t" +
                                      server_.Url("/missing.xml") + "\tNot found (404)");
        EXPECT_EQ(lines[broken], broken + "\tfailing\t" + n + "\t-\t-\t" +
                                     server_.Url("/broken.xml") + "\tServer error (500)");
        // The timeout text is not fixed, so only the prefix up to the error column is compared.
        EXPECT_TRUE(lines[stall].starts_with(stall + "\tfailing\t" + n + "\t-\t-\t" +
                                             server_.Url("/stall.xml") + "\t"))
            << lines[stall];
        // Passes only when at least one character follows the last tab, which means the error
        // column is not empty.
        EXPECT_GT(lines[stall].size(), lines[stall].rfind('\t') + 1) << "the stall has its text";
        const std::regex okLine(
            ok + "\tok\t0\t\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\t0\t" +
            std::regex_replace(server_.Url("/ok.xml"), std::regex(R"([.])"), R"(\.)") + "\t");
        EXPECT_TRUE(std::regex_match(lines[ok], okLine)) << lines[ok];
        // The moved feed keeps its address until the third refresh sent it to the new one.
        const std::string address = refresh < 3 ? "/old.xml" : "/ok.xml";
        EXPECT_NE(lines[moved].find("\t" + server_.Url(address) + "\t"), std::string::npos)
            << refresh << ": " << lines[moved];
    }

    // The same data as JSON. The text form's "-" becomes null here, and the id becomes a number.
    const auto json = nlohmann::json::parse(Ok({"health", "--json"}));
    ASSERT_TRUE(json.is_array());
    std::map<std::string, nlohmann::json> byId;
    // The id is turned back into a string so the text ids from AddFeed can look up entries.
    for (const auto& entry : json)
        byId[std::to_string(entry.at("id").get<int>())] = entry;
    // After three refreshes the missing feed has `failures` 3 and still has no last success.
    EXPECT_EQ(byId[missing], (nlohmann::json{{"id", std::stoi(missing)},
                                             {"state", "failing"},
                                             {"failures", 3},
                                             {"lastSuccess", nullptr},
                                             {"daysSinceNewItem", nullptr},
                                             {"address", server_.Url("/missing.xml")},
                                             {"lastError", "Not found (404)"}}));
    EXPECT_EQ(byId[ok].at("state"), "ok");
    EXPECT_EQ(byId[ok].at("daysSinceNewItem"), 0);
    EXPECT_TRUE(byId[ok].at("lastSuccess").is_string());
    EXPECT_EQ(byId[moved].at("address"), server_.Url("/ok.xml"));
    // The JSON array and the text output list the same feeds, six here.
    EXPECT_EQ(byId.size(), HealthLines().size());
}

} // namespace
