#pragma once
// TBRPageBuilder: the reading pane's pages, from the ids of the items to show to an HTML file in
// the temporary folder that the browser then opens. Everything of a display except the
// navigation itself:
//
//   1. a new page security key (the page command channel accepts commands only with it),
//      handed to the page's own scripts only (see WritePageKeyScript);
//   2. the comments, enclosures and rows of the items, from one snapshot of the database;
//   3. the data document, with "expandComments" as the settings ask, and the page kind: item
//      for one item, feed for several of one feed, multi-feed for items of several feeds;
//   4. the style unpacked into the temporary folder (only when it changed, see BRStyles.h);
//   5. the page rendered into the next of the 21 page files "0.html" ... "20.html", used in
//      turn so that the browser sees a new file name for each display.
//
//     TBRPageBuilder pages;                                  // one per window
//     if (auto page = pages.DisplayItems(ids, stopToken))   // in the display job
//         browser.navigate(page->pageFile);
//     ...
//     if (pages.IsCurrentSecurityKey(keyFromTitle)) ...     // the page command channel
//
// One display runs at a time (DisplayItems holds the builder's lock); the key and the last page
// file may be read from any thread.
#include "render/BRBrowserUtils.h"
#include "render/BRMicrocontent.h"
#include "render/BRStyles.h"
#include "store/BRDatabase.h"
#include "store/BRGridHelper.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace brontle {

// The settings one display reads, taken together at its start.
struct TBRPageSettings {
    std::string currentStyle{kBaseStyleName};
    bool removeUnsafeHtml = true;
    bool expandIndividual = false;
    bool expandOverView = false;
    bool blockRemotePictures = false;
    TItemSort sort;
};
// CurrentStyle, RemoveUnsafeHtml, ExpandIndividual, ExpandOverView, BlockRemotePictures, SortBy
// and SortByDir.
TBRPageSettings PageSettingsFromOptions();

// 100000 plus a random number from 0 up to 899999 (excluded), from the system's random source.
int DrawSecurityKey();

// The name of the constant that holds the page command key in a rendered page's scripts.
inline constexpr std::string_view kPageKeyConstant = "brontlePageKey";

// Gives the scripts of a rendered page (a file written by TMicrocontent with these options,
// their nonce set) the page command key: a script element that carries the page's nonce goes
// right after the page's policy, before anything of the template, and defines the constant
// kPageKeyConstant as the key in decimal. The key stands in no attribute and in no text of the
// body, so no style sheet (one a feed slipped in included) can select on it or show it; only a
// script of the page reads it. Nothing changes when the file holds no such policy (a page of
// another writer). Raises EIOError when the file cannot be read or written.
void WritePageKeyScript(const std::string& pageFile, const TMicrocontentOptions& options, int key);

// The texts of a data document (BRBrowserUtils.h) that templates put into the page as they are,
// made safe to put there whatever RemoveUnsafeHtml says: the titles, authors and descriptions of
// items and comments and the feed's titles and image description as markup made well-formed on
// its own (WellFormedHtmlFragment), so that no item reaches outside its element. The other
// fields are plain text, which the template engine escapes where it writes them.
void MakeItemTextsSelfContained(const TBRXmlDocument& data);

// What one display made.
struct TBRRenderedPage {
    std::string pageFile; // the page file handed to the browser
    int kind = 0;         // TBRPageKind
    int securityKey = 0;  // the key the page's scripts hold
    std::string scriptNonce;
    std::size_t itemCount = 0; // the items found (ids without a row are left out)
    std::string style;         // the style in effect
    // False when the template made an empty page: no file was written, and none is left there
    // from an earlier display, so the browser cannot show another selection's items.
    bool written = false;
};

class TBRPageBuilder {
public:
    static constexpr int kPageFileCount = 21;

    // Empty folders mean the program's temporary and styles folders.
    explicit TBRPageBuilder(std::string tempFolder = {}, std::string stylesFolder = {});

    // Shows the items: nothing when ids is empty or stop was requested before the page was
    // written. Raises EDatabaseError when the items cannot be read, EIOError when the page file
    // cannot be written. A style that cannot be unpacked is reported through the error reporter
    // and the page rendered with what the folder holds (a missing template makes a page that
    // says so).
    std::optional<TBRRenderedPage> DisplayItems(const std::vector<int>& ids,
                                                std::stop_token stop = {});
    std::optional<TBRRenderedPage> DisplayItems(const std::vector<int>& ids,
                                                const TBRPageSettings& settings,
                                                Connection& connection, std::stop_token stop = {});

    // The key of the last display written in decimal, compared as text.
    bool IsCurrentSecurityKey(std::string_view text) const;
    // The key of the last display; before any, a key drawn when the builder was made, which no
    // page holds.
    int SecurityKey() const { return securityKey_.load(); }
    // The page file of the last display, empty before any.
    std::string LastPageFile() const;
    // The number of the page file the next display writes (0 to 20).
    int NextPageNumber() const { return pageCounter_.load(); }
    // The path of page file n.
    std::string PageFilePath(int number) const;

    // Unpacks Classic and the style over it now, between displays (choosing a style). Returns the
    // style in effect.
    std::string ApplyStyle(const std::string& style);
    TBRStyleFolder& Styles() { return styles_; }

    // Where problems that do not stop a display go (an item description that cannot be fixed, a
    // style that cannot be unpacked). Set before the first display.
    void SetErrorReporter(TBRDisplayErrorReporter reporter) { reportError_ = std::move(reporter); }

private:
    std::string tempFolder_;
    TBRStyleFolder styles_;
    TBRDisplayErrorReporter reportError_;
    std::mutex displayMutex_;
    std::atomic<int> securityKey_{DrawSecurityKey()};
    std::atomic<int> pageCounter_{0};
    mutable std::mutex lastPageMutex_;
    std::string lastPageFile_;
};

} // namespace brontle
