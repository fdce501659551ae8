// Hostile feed content in a real browser engine: rendered pages of every shipped style are loaded
// in headless Chromium, with a probe script that plays the user. Nothing the feed wrote may run,
// with or without the unsafe-markup filter; the style's own scripts and page commands must.
// Skipped when no Chromium is installed. All network traffic of the browser goes to a closed
// port on 127.0.0.1.
#include "HostileItems.h"
#include "RenderTestSupport.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

namespace brontle::test {
namespace {

std::string FindChromium() {
    if (const char* configured = std::getenv("BRONTLE_CHROMIUM"))
        return configured;
    for (const char* candidate :
         {"/usr/bin/chromium", "/usr/bin/chromium-browser", "/usr/bin/google-chrome"})
        if (std::filesystem::exists(candidate))
            return candidate;
    return "";
}

std::string Decode(std::string text) {
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
            text.replace(at, std::string(from).size(), to);
    return text;
}

class HostilePageTest : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        chromium_ = FindChromium();
        if (chromium_.empty())
            GTEST_SKIP() << "no Chromium to load the pages in";
        PrepareStyle(BuildStylesFolder() / "Classic.srs",
                     BuildStylesFolder() / (GetParam() + ".srs"), style_.path(),
                     FixturePath("render/probe.js"));
    }

    std::filesystem::path RenderPage(const std::vector<HostileItem>& items, bool oneFeed,
                                     bool removeUnsafeHtml, const std::string& name) {
        return RenderHostilePage(items, oneFeed, removeUnsafeHtml, style_.path(), name);
    }

    // Loads the page and returns the probe's findings, key by key.
    std::map<std::string, std::string> Load(const std::filesystem::path& page) {
        const CommandResult run = RunProgram(
            "/usr/bin/timeout",
            {"120", chromium_, "--headless", "--no-sandbox", "--disable-gpu",
             "--user-data-dir=" + (folders_.root() / "chromium").string(), "--no-first-run",
             "--no-default-browser-check", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--disable-extensions",
             "--proxy-server=http://127.0.0.1:9", "--host-resolver-rules=MAP * ~NOTFOUND",
             "--virtual-time-budget=2500", "--dump-dom", "file://" + page.string()});
        EXPECT_EQ(run.exitCode, 0) << run.err;
        dom_ = run.out;
        std::map<std::string, std::string> findings;
        const size_t start = dom_.find("PROBE-RESULT");
        if (start == std::string::npos)
            return findings;
        const std::string block = Decode(dom_.substr(start, dom_.find("</pre>", start) - start));
        size_t at = 0;
        while (at < block.size()) {
            const size_t end = std::min(block.find('\n', at), block.size());
            const std::string line = block.substr(at, end - at);
            if (const size_t eq = line.find('='); eq != std::string::npos)
                findings[line.substr(0, eq)] = line.substr(eq + 1);
            at = end + 1;
        }
        return findings;
    }

    // What every page must show: the style's scripts ran and answered page commands, nothing
    // of the feed ran, the page stayed where it was.
    void ExpectNothingRan(const std::filesystem::path& page, const std::string& what) {
        SCOPED_TRACE(what);
        const auto findings = Load(page);
        ASSERT_FALSE(findings.empty())
            << "no probe report: the style's scripts were refused or the page was replaced\n"
            << dom_;
        EXPECT_EQ(dom_.find("HOSTILE"), std::string::npos) << dom_;
        EXPECT_EQ(findings.at("alerts"), "0");
        EXPECT_EQ(findings.at("hostile-titles"), "");
        EXPECT_EQ(findings.at("base"), "file");
        EXPECT_EQ(findings.at("title"), "Brontle Reader");
        EXPECT_EQ(findings.at("command"), "BrontleCommand?Type=MarkAsRead&Id=100&SecurityKey=" +
                                              std::to_string(kHostilePageKey) + "&Seq=1");
        violations_ = std::stoi(findings.at("violations"));
    }

    IsolatedUserFolders folders_;
    TempDir style_;
    std::string chromium_;
    std::string dom_;
    int violations_ = 0;
};

TEST_P(HostilePageTest, OwnHostileItemsRunNothing) {
    for (const bool removeUnsafeHtml : {false, true}) {
        const std::string mode = removeUnsafeHtml ? "filtered" : "unfiltered";
        ExpectNothingRan(RenderPage(OwnHostileItems(), true, removeUnsafeHtml, "own-" + mode),
                         "own items, " + mode);
        if (!removeUnsafeHtml) {
            EXPECT_GT(violations_, 10) << "the policy refused nothing, so nothing was tried";
        }
    }
}

TEST_P(HostilePageTest, UnclosedScriptTagRunsNothing) {
    // The tag swallows the page's markup up to the next item's "</script>"; what it swallows
    // holds no nonce, and without one the script may not run.
    for (const bool removeUnsafeHtml : {false, true}) {
        ExpectNothingRan(RenderPage(DanglingScriptItems(), true, removeUnsafeHtml,
                                    removeUnsafeHtml ? "dangling-filtered" : "dangling"),
                         "dangling script tag");
        EXPECT_GT(violations_, 0) << "the swallowing script was not even tried";
    }
}

TEST_P(HostilePageTest, SanitizerCorpusRunsNothing) {
    BRONTLE_NEED_CORPUS("feedparser/wellformed/sanitize");
    const std::vector<HostileItem> all =
        SanitizerCorpusItems(CorporaPath("feedparser/wellformed/sanitize"));
    ASSERT_GT(all.size(), 500u);
    const size_t perPage = 400;
    for (const bool removeUnsafeHtml : {false, true}) {
        std::vector<HostileItem> corpus;
        std::copy_if(
            all.begin(), all.end(), std::back_inserter(corpus),
            [&](const HostileItem& item) { return removeUnsafeHtml || !RefreshesThePage(item); });
        for (size_t first = 0; first < corpus.size(); first += perPage) {
            const std::vector<HostileItem> slice(
                corpus.begin() + static_cast<std::ptrdiff_t>(first),
                corpus.begin() +
                    static_cast<std::ptrdiff_t>(std::min(first + perPage, corpus.size())));
            const std::string name = "corpus-" + std::to_string(first) +
                                     (removeUnsafeHtml ? "-filtered" : "-unfiltered");
            ExpectNothingRan(RenderPage(slice, false, removeUnsafeHtml, name), name);
            if (!removeUnsafeHtml) {
                EXPECT_GT(violations_, 50) << name << ": the policy refused little, so little ran";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EveryStyle, HostilePageTest, ::testing::ValuesIn(kShippedStyles),
                         [](const auto& info) { return StyleTestName(info.param); });

} // namespace
} // namespace brontle::test
