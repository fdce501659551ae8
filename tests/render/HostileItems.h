#pragma once
// Hostile feed content and the pages made from it, shared by the browser checks (headless
// Chromium in HostilePageTest, Qt WebEngine in qt/HostilePageCheck). Needs the render library
// only: no test framework, no Qt.
#include <filesystem>
#include <string>
#include <vector>

namespace brontle::test {

struct HostileItem {
    std::string title;
    std::string description;
    std::string permalink = "http://example.com/post";
    std::string author = "Someone";
};

// The page security key the hostile pages are rendered with.
inline constexpr int kHostilePageKey = 654321;

// Script text that leaves a trace only when it runs: it sets the page title to "HOSTILE" and
// the number, and the source never holds that marker whole. It ends in void(0) so that a
// javascript: address that runs it does not replace the page.
std::string HostileScript(int n);

// Scripts, event attributes (quoted and not), javascript: addresses, frames with srcdoc and
// data:, plugins, SVG and MathML scripts, <base>, and values that break out of the template's
// attributes and elements.
std::vector<HostileItem> OwnHostileItems();

// Two items: the first ends in an unclosed script start tag that swallows the page's markup
// after it, the second closes that script, so that it would run.
std::vector<HostileItem> DanglingScriptItems();

// One item per file of the feedparser sanitizer corpus: the markup of every text-bearing element
// (descriptions, contents, summaries, titles...). Files that do not parse are left out.
std::vector<HostileItem> SanitizerCorpusItems(const std::filesystem::path& folder);

// True for an item with a meta refresh: a navigation rather than a script, which no page policy
// can refuse (the reading pane's navigation handling decides where it may lead).
bool RefreshesThePage(const HostileItem& item);

// Unpacks the Classic style archive into folder. With a probe script, the templates load it
// right after the style's own script, as one of the style's scripts.
void PrepareClassicStyle(const std::filesystem::path& archive, const std::filesystem::path& folder,
                         const std::filesystem::path& probe = {});
// The same for any style archive: Classic's (the base every style is unpacked over) first, then
// the style's over it, as the program does.
void PrepareStyle(const std::filesystem::path& classicArchive,
                  const std::filesystem::path& styleArchive, const std::filesystem::path& folder,
                  const std::filesystem::path& probe = {});

// Renders the items on one page with the style in styleFolder: all of one feed (feed.html, or
// item.html for a single item) or each of its own feed (multifeed.html). Items get the ids 100,
// 101 and so on. Returns the page file (styleFolder/name.html).
std::filesystem::path RenderHostilePage(const std::vector<HostileItem>& items, bool oneFeed,
                                        bool removeUnsafeHtml,
                                        const std::filesystem::path& styleFolder,
                                        const std::string& name);

} // namespace brontle::test
