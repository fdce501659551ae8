#pragma once
// Subscription lists in and out as OPML outline files.
//
// Import turns the outlines of a file into folders and feeds of the tree: an outline with child
// outlines becomes a folder, a childless one with an `xmlUrl` a feed (when the address is a web
// or feed: address; other outlines with an address are skipped and counted), any other
// childless one an empty folder. The whole import is one transaction, so a file either arrives
// complete or not at all, and the new feeds are handed to the caller (to queue them for refresh)
// only after it is committed.
//
// Export writes the folders and feeds under "Feeds" (and those under "Items") as one
// "Exported Feeds" outline; everything else in the tree stays out.
#include "store/BRDatabase.h"

#include <ctime>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brontle {

class TBROptions;

// An import or export that cannot be done: the parent cannot hold subscriptions, the tree has no
// "Feeds" folder, the file cannot be written...
struct EOpmlError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The name of the outline that stands for the "Feeds" folder in an exported file.
inline constexpr std::string_view kExportedFeedsName = "Exported Feeds";
// The title in the head of an exported file.
inline constexpr std::string_view kExportTitle = "Brontle Reader subscriptions";
// The name given to an outline that has neither a `title` nor a `text` attribute.
inline constexpr std::string_view kUnnamedOutline = "Unnamed";

// Texts of the file dialogs of the two commands.
inline constexpr std::string_view kImportDialogTitle = "Import Subscription...";
inline constexpr std::string_view kExportDialogTitle = "Export Subscription As...";
inline constexpr std::string_view kOpmlFileFilter = "OPML (*.opml)|*.opml";
inline constexpr std::string_view kOpmlDefaultExtension = "*.opml";
inline constexpr std::string_view kOpmlProposedFileName = "Subscription.opml";

struct TOpmlImportOptions {
    // The tree's focused node: the import goes into it when it is a folder, else into "Feeds".
    int focusedNodeId = -1;
    // When given, the import goes into this node instead, which must be a folder, "Feeds" or
    // "Items" (EOpmlError otherwise).
    int parentId = -1;
    // Called once per new feed, in file order, after the import is committed (the caller queues
    // the feed for an immediate refresh).
    std::function<void(int feedId)> onFeedAdded;
    // Called before the first change and after the last one (also when the import fails), so a
    // window can suspend and resume repainting its tree around the import.
    std::function<void()> onBegin;
    std::function<void()> onEnd;
};

struct TOpmlImportResult {
    // False when the file cannot be read or parsed or has no /opml/body: nothing was added and
    // `error` says why.
    bool imported = false;
    std::string error;
    int feedsAdded = 0;
    int foldersAdded = 0;
    // Feed outlines left out because their address is not one to subscribe to: only http,
    // https and feed: links are taken (see SubscribableFeedAddress in common/BRUri.h).
    int feedsRefused = 0;
    std::vector<int> feedIds; // the new feeds, in file order
};

// Imports an outline file into the tree. A file that cannot be parsed or has no body adds
// nothing and reports so in the result. Raises EOpmlError when there is no place to import into
// and EDatabaseError when the store fails (then nothing is added either).
TOpmlImportResult ImportOpmlFile(const std::string& path, const TOpmlImportOptions& options = {},
                                 Connection& connection = SharedConnection());

// The default subscription list shipped with the program: application folder +
// "Database/default.opml".
std::string DefaultOpmlPath();

// The one-time import of the default subscription list: when the setting DefaultOpmlImported is
// still false it is set, and when "Feeds" holds nothing the default list is imported into it.
// Returns the import's result when it ran (the caller then reloads the tree and expands "Feeds"),
// nothing otherwise. `options.parentId` and `focusedNodeId` are ignored: the list goes into
// "Feeds".
std::optional<TOpmlImportResult>
ImportDefaultSubscriptions(TBROptions& settings, const TOpmlImportOptions& options = {},
                           Connection& connection = SharedConnection());

struct TOpmlExportResult {
    int feedsWritten = 0;
    int foldersWritten = 0; // the "Exported Feeds" outline not counted
};

// The export document of the tree as UTF-8 text, with the counts: OPML 2.0, its head's
// dateCreated the time `created`.
std::string BuildOpmlExport(TOpmlExportResult& counts, Connection& connection = SharedConnection(),
                            std::time_t created = std::time(nullptr));

// A time in the date form of RFC 822 that OPML asks for, in GMT: "Tue, 02 Jun 2026 08:05:09 GMT".
// The day and month names are English whatever the locale.
std::string OpmlDate(std::time_t time);

// The question asked before an existing file is replaced.
std::string ExportReplaceQuestion(const std::string& fileName);

// Asked before an existing file is replaced; true means replace.
using ReplaceQuestion = std::function<bool(const std::string& question)>;

// Writes the export document to the file. When the file exists, `askReplace` is asked first (no
// question means replace); on No nothing is written and the result is empty. The file is
// replaced only once the new one is complete. Raises EOpmlError when the file cannot be written.
std::optional<TOpmlExportResult> ExportOpmlFile(const std::string& path,
                                                const ReplaceQuestion& askReplace = {},
                                                Connection& connection = SharedConnection());

} // namespace brontle
