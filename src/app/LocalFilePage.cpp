/*
 * Turns a parsed feed into a reading-pane page without touching the store. LocalFeedRows and
 * LocalFeedEnclosures number items from 1 in document order, so the rows and the enclosures point
 * at the same items. Render feeds both into the shared display-document builder and then the
 * microcontent renderer. It writes to one of kPageFileCount rotating files under the "local/"
 * subfolder, and next_ is the only state kept between calls.
 */
#include "app/LocalFilePage.h"

#include "platform/BRPaths.h"
#include "render/BRMicrocontent.h"
#include "store/BRFeedItems.h"
#include "store/BRFeeds.h"

#include <filesystem>
#include <system_error>

namespace brontle {

namespace fs = std::filesystem;

namespace {

// An empty feed field becomes an unset row field rather than an empty string.
std::optional<std::string> Given(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

// The slash is added only when missing, so "/tmp" and "/tmp/" both give "/tmp/local/".
std::string LocalPagesFolder(std::string folder) {
    if (folder.empty())
        folder = GetTempFolder();
    if (folder.back() != '/')
        folder += '/';
    return folder + "local/";
}

} // namespace

std::vector<TBRDisplayItemRow> LocalFeedRows(const TBRFeed& feed) {
    std::vector<TBRDisplayItemRow> rows;
    rows.reserve(feed.items.size());
    int number = 0;
    for (const auto& item : feed.items) {
        TBRDisplayItemRow row;
        row.Id = ++number;
        row.Title = Given(item->title);
        row.Description = Given(item->description);
        row.ItemGuid = Given(item->itemGuid);
        row.Permalink = Given(item->permalink);
        row.PublishedDate = item->publishedDate;
        row.RawPublishedDate = Given(item->rawPublishedDate);
        row.FirstSeen = item->publishedDate;
        row.Author = Given(item->author);
        row.Subject = Given(item->subject);
        row.FeedTitle = Given(feed.title);
        row.FeedHomePage = Given(feed.homePage);
        row.FeedImageTitle = Given(feed.imageTitle);
        row.FeedImageURL = Given(feed.imageUrl);
        row.FeedImageLink = Given(feed.imageLink);
        row.FeedImageDescription = Given(feed.imageDescription);
        row.ContainsEnclosures = !item->enclosures.empty();
        rows.push_back(std::move(row));
    }
    return rows;
}

TBRDisplayEnclosures LocalFeedEnclosures(const TBRFeed& feed) {
    TBRDisplayEnclosures enclosures;
    int number = 0;
    for (const auto& item : feed.items) {
        // Counted for every item, even one without enclosures, so it stays equal to that item's
        // row Id.
        ++number;
        for (const TBREnclosure& enclosure : item->enclosures)
            enclosures.push_back(TBRDisplayEnclosure{static_cast<int>(enclosures.size()) + 1,
                                                     enclosure.url, enclosure.length,
                                                     enclosure.type, number, std::nullopt});
    }
    return enclosures;
}

// folder_ is declared before styles_, so it is already resolved when styles_ receives it.
TLocalFeedPages::TLocalFeedPages(std::string folder, std::string stylesFolder)
    : folder_(LocalPagesFolder(std::move(folder))), styles_(std::move(stylesFolder), folder_) {}

std::string TLocalFeedPages::Render(const TBRFeed& feed, const TBRPageSettings& settings) {
    const std::vector<TBRDisplayItemRow> rows = LocalFeedRows(feed);
    // A feed with no items returns empty before any folder is created.
    if (rows.empty())
        return {};
    fs::create_directories(folder_);
    // Key 0: the page command channel accepts no command from this page.
    TBRDisplayDocument document = BuildDisplayDocument(
        rows, 0, {}, LocalFeedEnclosures(feed), settings.expandIndividual, settings.expandOverView);
    MakeItemTextsSelfContained(document.document);
    styles_.Ensure(settings.currentStyle);

    // A new name for each page, so the browser never shows an earlier file from its cache.
    const std::string pageFile = folder_ + "feed" + std::to_string(next_) + ".html";
    // With four files the names cycle feed0 to feed3, then feed0 again.
    next_ = (next_ + 1) % kPageFileCount;
    std::error_code error;
    // Removing the old file first means the check below fails when rendering writes nothing,
    // instead of finding the earlier page; a missing file only sets error.
    fs::remove(pageFile, error);
    TMicrocontent renderer(
        std::move(document.document),
        TMicrocontentOptions{settings.removeUnsafeHtml, folder_, "", settings.blockRemotePictures});
    renderer.Render(pageFile, document.kind);
    return fs::is_regular_file(pageFile, error) ? pageFile : std::string();
}

} // namespace brontle
