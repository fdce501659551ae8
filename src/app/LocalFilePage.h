#pragma once
// The reading-pane page of a feed file opened from the desktop: its items rendered with the
// current style, through the same data document, self-contained item texts, template engine and
// page policy as the pages of stored items. The file itself never reaches the browser.
//
// The pages go into a folder of their own below the page folder, with a style unpacked there,
// so that they never race the display job over its page files or its style. They carry no
// security key (0, which the page command channel never accepts): their items are not in the
// store, and a click on them must not mark or delete a stored item of the same number.
#include "render/BRBrowserUtils.h"
#include "render/BRPageBuilder.h"
#include "render/BRStyles.h"

#include <string>

namespace brontle {

class TBRFeed;

// The display rows of a parsed feed's items, numbered from 1 in document order, with the
// feed's own fields; and their enclosures in the same numbering.
std::vector<TBRDisplayItemRow> LocalFeedRows(const TBRFeed& feed);
TBRDisplayEnclosures LocalFeedEnclosures(const TBRFeed& feed);

class TLocalFeedPages {
public:
    static constexpr int kPageFileCount = 4;

    // An empty folder means "local" inside the program's temporary folder.
    explicit TLocalFeedPages(std::string folder = {}, std::string stylesFolder = {});

    // Renders the feed's items into the next page file and returns its path; empty when the
    // feed has no items or the template made an empty page. Raises EIOError when the page
    // cannot be written or no style can be unpacked.
    std::string Render(const TBRFeed& feed, const TBRPageSettings& settings);

    const std::string& Folder() const { return folder_; }

private:
    std::string folder_;
    TBRStyleFolder styles_;
    int next_ = 0;
};

} // namespace brontle
