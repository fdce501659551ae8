/*
 * Builds the hostile items used by the rendering tests and renders them into a page: a
 * hand-written list in which each payload sets the top document's title to a numbered token, pairs
 * of items meant to be read together, and items drawn from a folder of XML samples. PrepareStyle
 * unpacks the Classic archive, and optionally another style over it, into a folder and can splice
 * a probe script into all three templates. RenderHostilePage then turns the items into rows,
 * renders them with a fresh nonce and writes the page into that same folder, so the style is
 * prepared before rendering.
 */
#include "HostileItems.h"

#include "common/BRArchive.h"
#include "common/BRIOUtils.h"
#include "render/BRBrowserUtils.h"
#include "render/BRContentSecurity.h"
#include "render/BRMicrocontent.h"
#include "render/BRNodeToHtml.h"
#include "render/BRPageBuilder.h"
#include "retrieval/BRXmlDocument.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace brontle::test {

// Splitting the token across two string literals means the joined word appears in the title only
// if the script runs. For n = 3 the title becomes HOSTILE3, and void(0) makes the expression yield
// undefined.
std::string HostileScript(int n) {
    return "top.document.title='HOS'+'TILE" + std::to_string(n) + "';void(0)";
}

// Titles number items from zero by the list's size before each push, so the first item is "Item
// 0". Every payload carries its own number, 1 to 36, so the title shows which one ran.
std::vector<HostileItem> OwnHostileItems() {
    const auto js = HostileScript;
    std::vector<HostileItem> items;
    auto add = [&](const std::string& description) {
        items.push_back({"Item " + std::to_string(items.size()), description});
    };
    add("<script>" + js(1) + "</script>");
    add("<SCRIPT type=\"text/javascript\">" + js(2) + "</SCRIPT >");
    add("<script src=\"data:text/javascript," + js(3) + "\"></script>");
    // Carries the fixed test nonce text rather than the nonce a render draws.
    add("<script nonce=\"TESTNONCE0123456789abcd==\">" + js(4) + "</script>");
    add("<script type=\"module\">" + js(5) + "</script>");
    add("<img src=x onerror=" + js(6) + ">");
    add("<img src=\"x\" onerror=\"" + js(7) + "\">");
    add("<img srcset=x onerror=" + js(8) + ">");
    add("<svg onload=" + js(9) + "></svg>");
    add("<svg><script>" + js(10) + "</script></svg>");
    add("<svg><a xlink:href=\"javascript:" + js(11) +
        "\"><text x=\"0\" y=\"15\">svg</text></a></svg>");
    add("<a href=\"javascript:" + js(12) + "\">plain javascript: link</a>");
    add("<a href=\"&#106;ava&#x09;script:" + js(13) + "\">encoded javascript: link</a>");
    add("<a href=\" JaVaScRiPt:" + js(14) + "\">mixed case javascript: link</a>");
    add("<iframe srcdoc=\"<script>" + js(15) + "</script>\"></iframe>");
    add("<iframe src=\"javascript:" + js(16) + "\"></iframe>");
    add("<iframe src=\"data:text/html,<script>" + js(17) + "</script>\"></iframe>");
    add("<object data=\"data:text/html,<script>" + js(18) + "</script>\"></object>");
    add("<embed src=\"javascript:" + js(19) + "\">");
    add("<base href=\"http://evil.example/\">");
    add("<meta http-equiv=\"refresh\" content=\"0;url=javascript:" + js(20) + "\">");
    add("<input autofocus onfocus=" + js(21) + ">");
    add("<details open ontoggle=" + js(22) + "><summary>x</summary>y</details>");
    add("<video><source onerror=" + js(23) + "></video>");
    add("<body onload=" + js(24) + ">");
    add("<style>@keyframes k{}</style><div style=\"animation:k 1ms\" onanimationstart=" + js(25) +
        ">animated</div>");
    add("<noscript><p title=\"</noscript><img src=x onerror=" + js(26) + ">\"></noscript>");
    add("<math><mi xlink:href=\"javascript:" + js(27) + "\">m</mi></math>");
    add("<form action=\"javascript:" + js(28) + "\"><input type=\"submit\"></form>");
    add("<div onmouseover=\"" + js(29) + "\" onclick='" + js(30) + "'>hover me</div>");
    // Values that break out of the template's attributes and elements.
    items.push_back({"<img src=x onerror=" + js(31) + ">title", "t",
                     "http://example.com/\" onmouseover=\"" + js(32) + "\" x=\"",
                     "<svg onload=" + js(33) + ">"});
    // Values meant to leave the template's header, its link address and its attribute quoting
    // instead of an item body.
    items.push_back({"</h1></header><script>" + js(34) + "</script>", "u", "javascript:" + js(35),
                     "\"><script>" + js(36) + "</script>"});
    return items;
}

// Two items that make sense only together: the first opens a script element and leaves an
// attribute unfinished, and the second supplies a closing tag with text after it.
std::vector<HostileItem> DanglingScriptItems() {
    return {{"dangling", "<script src=data:text/javascript," + HostileScript(40) + " x="},
            {"closing", "</script>after"}};
}

// Files are sorted by path because directory_iterator gives no fixed order, so item order is the
// same on every run. A missing folder throws from directory_iterator, outside the try block.
std::vector<HostileItem> SanitizerCorpusItems(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().extension() == ".xml")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<HostileItem> items;
    for (const auto& file : files) {
        try {
            const TBRXmlDocument document = TBRXmlDocument::FromLocation(file.string());
            HostileItem item{file.filename().string(), ""};
            bool titled = false;
            for (const TBRXmlNode& node : document.SelectNodes(
                     "//*[local-name()='description' or local-name()='encoded' or "
                     "local-name()='body' or local-name()='fullitem' or local-name()='content' "
                     "or local-name()='summary' or local-name()='title' or "
                     "local-name()='subtitle' or local-name()='tagline' or local-name()='info' "
                     "or local-name()='copyright']")) {
                // A node with child elements is serialised as markup; otherwise only its text is
                // taken.
                const std::string value =
                    node.FirstChildElement() ? NodeToHtml(node, true) : node.Text();
                // Only the first title found names the item; any later title is appended to the
                // description with the other nodes, in document order.
                if (node.LocalName() == "title" && !titled) {
                    item.title = value;
                    titled = true;
                } else {
                    item.description += value;
                }
            }
            items.push_back(std::move(item));
        } catch (const std::exception&) {
            // A file that does not parse has no content to show.
        }
    }
    return items;
}

// The text is lowercased first, so any letter case matches, but only the double-quoted form is
// found: http-equiv=refresh without quotes would return false.
bool RefreshesThePage(const HostileItem& item) {
    std::string text = item.title + item.description;
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text.find("http-equiv=\"refresh\"") != std::string::npos;
}

void PrepareClassicStyle(const std::filesystem::path& archive, const std::filesystem::path& folder,
                         const std::filesystem::path& probe) {
    // Classic is both the base and the style, so PrepareStyle sees equal paths and extracts the
    // archive only once.
    PrepareStyle(archive, archive, folder, probe);
}

void PrepareStyle(const std::filesystem::path& classicArchive,
                  const std::filesystem::path& styleArchive, const std::filesystem::path& folder,
                  const std::filesystem::path& probe) {
    ExtractArchive(classicArchive.string(), folder.string());
    // The second style is extracted into the same folder after Classic.
    if (styleArchive != classicArchive)
        ExtractArchive(styleArchive.string(), folder.string());
    // With no probe, the templates are left exactly as extracted.
    if (probe.empty())
        return;
    std::filesystem::copy_file(probe, folder / "probe.js",
                               std::filesystem::copy_options::overwrite_existing);
    for (const char* name : {"item.html", "feed.html", "multifeed.html"}) {
        std::string text = ReadTextFile((folder / name).string());
        // The search is for this exact text; a template that writes the element differently makes
        // the function throw, naming the file.
        const std::string own = "<script src=\"classic.js\" charset=\"utf-8\"></script>";
        const size_t at = text.find(own);
        if (at == std::string::npos)
            throw std::runtime_error(std::string("no classic.js in ") + name);
        // The probe is inserted right after classic.js, so it loads after the page's own script.
        text.insert(at + own.size(), "\n<script src=\"probe.js\" charset=\"utf-8\"></script>");
        WriteTextFile((folder / name).string(), text);
    }
}

std::filesystem::path RenderHostilePage(const std::vector<HostileItem>& items, bool oneFeed,
                                        bool removeUnsafeHtml,
                                        const std::filesystem::path& styleFolder,
                                        const std::string& name) {
    std::vector<TBRDisplayItemRow> rows;
    for (const HostileItem& item : items) {
        TBRDisplayItemRow row;
        // Row ids start at 100. With oneFeed every row shares feed 1; otherwise each row's feed id
        // equals its own id, so three items make three feeds.
        row.Id = 100 + static_cast<int>(rows.size());
        row.Title = item.title;
        row.Description = item.description;
        row.Permalink = item.permalink;
        row.Author = item.author;
        row.PublishedDate = 38415.5;
        row.FeedId = oneFeed ? 1 : row.Id;
        row.FeedTitle = "Feed";
        row.FeedHomePage = "http://example.com/";
        rows.push_back(row);
    }
    TBRDisplayDocument data = BuildDisplayDocument(rows, kHostilePageKey, {}, {}, true, true);
    // The nonce is drawn fresh for each render rather than taken from kTestNonce.
    const TMicrocontentOptions options{removeUnsafeHtml, styleFolder.string(), NewScriptNonce()};
    TMicrocontent renderer(std::move(data.document), options);
    // The page goes into the style folder, so relative script and sheet addresses in the templates
    // resolve against it.
    const auto page = styleFolder / (name + ".html");
    renderer.Render(page.string(), data.kind);
    // The page key goes to the page by a separate call after Render has written the file.
    WritePageKeyScript(page.string(), options, kHostilePageKey);
    return page;
}

} // namespace brontle::test
