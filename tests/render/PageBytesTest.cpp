// Whole pages compared byte for byte with pages kept beside this file (tests/render/pages), so
// that work on the speed of the data document, the well-formed step, the unsafe-markup filter or
// the template engine cannot change a page unnoticed. The fixtures are what an overview shows:
// items with links, pictures and lists, comments and enclosures, hostile markup, and a template
// that uses every directive.
//
// After a deliberate change of the pages, write them again and review the difference:
//   BRONTLE_WRITE_PAGES=/tmp/pages test_render --gtest_filter='PageBytes*'
// The folder then also gets the page of the feedparser sanitizer corpus (when the corpora are
// there), too big to keep, for comparing two builds by hand.
#include "HostileItems.h"
#include "RenderTestSupport.h"

#include "render/BRBrowserUtils.h"
#include "render/BRPageBuilder.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace brontle::test {
namespace {

namespace fs = std::filesystem;

constexpr int kKey = 135792;

std::string Description(int item) {
    const std::string n = std::to_string(item);
    std::string text;
    for (int p = 0; p < 2; ++p)
        text += "<p>Paragraph " + std::to_string(p) + " of item " + n + ": <a href=\"/posts/" + n +
                "/part" + std::to_string(p) +
                "\">a relative link</a> with <em>emphasis</em> and <a "
                "href=\"http://elsewhere.example/x?y=" +
                n + "&amp;z=1\">an absolute one</a>.</p>\n";
    return text + "<p><img src=\"images/" + n + ".png\" alt=\"picture " + n +
           "\" width=\"320\"></p>\n<ul><li>one<li>two</ul><blockquote>Quoted</blockquote>";
}

TBRDisplayItemRow Row(int id, int feedId, std::string description) {
    TBRDisplayItemRow row;
    row.Id = id;
    row.Title = "Item " + std::to_string(id) + " & <b>more</b>";
    row.Description = std::move(description);
    row.Permalink = "http://site.example/posts/" + std::to_string(id);
    row.Author = "Author";
    row.PublishedDate = 38415.5 + id;
    row.FirstSeen = 38415.5 + id;
    row.FeedItemStatus = id % 2 == 0 ? 2 : 0;
    row.ItemFeedId = feedId;
    row.FeedId = feedId;
    row.FeedTitle = "Feed " + std::to_string(feedId);
    row.FeedHomePage = "http://site" + std::to_string(feedId) + ".example/blog/";
    return row;
}

struct PageData {
    std::vector<TBRDisplayItemRow> rows;
    TCommentItems comments;
    TBRDisplayEnclosures enclosures;
};

// Three items of one feed, each with three comments, the first with an enclosure; plus, for the
// multi-feed page, two hostile items of another feed and a text with characters beyond ASCII.
PageData OverviewData(bool otherFeeds) {
    PageData data;
    for (int id = 1; id <= 3; ++id) {
        data.rows.push_back(Row(id, 7, Description(id)));
        for (int k = 0; k < 3; ++k)
            data.comments.push_back(
                {id * 10 + k, id, "Re: item " + std::to_string(id),
                 "<p>I agree with <a href=\"/about\" style=\"color:red\">this</a>, mostly. "
                 "Comment " +
                     std::to_string(k) + ".</p>",
                 k == 1 ? "" : "Commenter", 38415.5 + id + k / 100.0});
    }
    data.enclosures.push_back({5, "http://media.example/ep 1.mp3", 12345678, "audio/mpeg", 1, {}});
    if (otherFeeds) {
        const std::vector<HostileItem> hostile = OwnHostileItems();
        for (std::size_t i = 0; i < hostile.size() && i < 12; ++i) {
            TBRDisplayItemRow row = Row(100 + static_cast<int>(i), 8, hostile[i].description);
            row.Title = hostile[i].title;
            data.rows.push_back(row);
        }
        data.rows.push_back(
            Row(200, 9,
                "<p>Caf\xC3\xA9 \xE2\x80\x93 na\xC3\xAFve &eacute; &#233; &#x1F600; "
                "\x01 <span STYLE='x' onClick=\"y\" ſtyle=\"z\">k</span> "
                "<scrIpt>alert(1)</SCRIPT> <!-- c --> <o:p>word</o:p>"));
    }
    return data;
}

// The page DisplayItems would write for the data, with a fixed key and nonce.
std::string RenderPage(const fs::path& folder, const PageData& data, bool removeUnsafeHtml,
                       int kind = -1) {
    ScopedEnv locale("LC_ALL", "C");
    TBRDisplayDocument document =
        BuildDisplayDocument(data.rows, kKey, data.comments, data.enclosures, true, true);
    MakeItemTextsSelfContained(document.document);
    const TMicrocontentOptions options{removeUnsafeHtml, folder.string(), kTestNonce};
    TMicrocontent renderer(std::move(document.document), options);
    const fs::path page = folder / "page.html";
    fs::remove(page);
    renderer.Render(page.string(), kind < 0 ? document.kind : kind);
    if (!fs::exists(page))
        return std::string();
    WritePageKeyScript(page.string(), options, kKey);
    return ReadPageFile(page);
}

// Every directive, nested repeats that reuse a name, namespaces declared on repeated elements,
// escaped and non-ASCII template text, a comment, and scripts with and without data.
constexpr const char* kDirectivesTemplate = R"(<!DOCTYPE html>
<html xmlns="http://www.w3.org/1999/xhtml" xmlns:mc="http://brontle-reader.org/ns/microcontent" xmlns:t="http://brontle-reader.org/ns/microcontent">
<head><title>T &amp; &lt;t&gt; — ü</title><script src="a.js" nonce="old"></script></head>
<body>
<!-- a comment of the template -->
<div mc:repeat="item feed/item" class="x" data-n="" mc:attributes="data-n item::item/id;class c;;d ${item::item/isRead}!">
<h2 mc:content="structure item::item/title">t</h2>
<p mc:condition="item::item/comment" xmlns:x="urn:x" x:a="1">
<span mc:repeat="item item::item/comment" t:omit-tag="string:1"><i mc:replace="item::comment/author"/>|<b mc:content="comment::comment/author" mc:omit-tag="not:item::comment/author">a</b></span>
</p>
<em mc:omit-tag="item/title" mc:content="${item::item/id}-${item::item/feedId}">e</em>
<script mc:content="item::item/securityKey">x</script>
<script>var a = 1 &lt; 2;</script>
<div mc:content="structure item::item/description" mc:condition="not:item::item/isRead"/>
<div mc:content="item::item/description" mc:condition="item::item/isRead"/>
</div>
<footer mc:replace="feed/item/feedTitle">f</footer>
</body>
</html>
)";

class PageBytesTest : public ::testing::Test {
protected:
    void SetUp() override { UnpackClassicStyle(folder_.path()); }

    // Compares the page with the kept one, or writes it when asked to.
    void Check(const std::string& name, const std::string& page) {
        ASSERT_FALSE(page.empty()) << name;
        if (const char* out = std::getenv("BRONTLE_WRITE_PAGES")) {
            fs::create_directories(out);
            WriteFile(fs::path(out) / name, page);
            return;
        }
        const fs::path kept = fs::path(BRONTLE_SOURCE_DIR) / "tests/render/pages" / name;
        ASSERT_TRUE(fs::exists(kept)) << kept;
        const std::string expected = ReadFile(kept);
        if (page == expected)
            return;
        std::size_t at = 0;
        while (at < page.size() && at < expected.size() && page[at] == expected[at])
            ++at;
        const std::size_t from = at < 80 ? 0 : at - 80;
        ADD_FAILURE() << name << " differs from byte " << at
                      << "\n  kept: " << expected.substr(from, 200)
                      << "\n  made: " << page.substr(from, 200);
    }

    TempDir folder_;
};

TEST_F(PageBytesTest, ClassicPagesAreUnchanged) {
    Check("classic-feed.html", RenderPage(folder_.path(), OverviewData(false), true));
    Check("classic-multifeed.html", RenderPage(folder_.path(), OverviewData(true), true));
    Check("classic-multifeed-unfiltered.html",
          RenderPage(folder_.path(), OverviewData(true), false));
    PageData one = OverviewData(false);
    one.rows.resize(1);
    Check("classic-item.html", RenderPage(folder_.path(), one, true));
}

TEST_F(PageBytesTest, EveryDirectiveRendersAsBefore) {
    WriteFile(folder_.path() / "feed.html", kDirectivesTemplate);
    Check("directives.html", RenderPage(folder_.path(), OverviewData(true), true, PageKindFeed));
    Check("directives-unfiltered.html",
          RenderPage(folder_.path(), OverviewData(true), false, PageKindFeed));
}

TEST_F(PageBytesTest, SanitizerCorpusPageIsWrittenOnRequest) {
    const char* out = std::getenv("BRONTLE_WRITE_PAGES");
    const fs::path corpus = CorporaPath("feedparser/wellformed/sanitize");
    if (out == nullptr || !fs::exists(corpus))
        GTEST_SKIP() << "only for comparing two builds by hand";
    PageData data;
    for (const HostileItem& item : SanitizerCorpusItems(corpus)) {
        TBRDisplayItemRow row =
            Row(static_cast<int>(data.rows.size()) + 1, 1 + data.rows.size() % 3, item.description);
        row.Title = item.title;
        data.rows.push_back(row);
    }
    for (const bool filter : {true, false})
        Check(filter ? "corpus.html" : "corpus-unfiltered.html",
              RenderPage(folder_.path(), data, filter));
}

} // namespace
} // namespace brontle::test
