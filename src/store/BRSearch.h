#pragma once
// The local search over the stored items, on the full-text index FeedItemSearch (BRFullText.h):
// whether the index can answer, its check and repair once per start, the ranked ids of a query,
// the matches opened as an item list, and the search folders (tree nodes of type ntSearchFolder
// under "Search Folders", their query in Description) with their unread counts.
//
// The user's text is translated by TranslateSearchQuery (BRSearchQuery.h). A text with nothing to
// search for, or one the engine still rejects, gives "could not run" (nothing, never an
// exception); a query that runs and finds nothing gives an empty result.
//
//     if (auto listing = SearchItems(text, grouping)) show(*listing);   // else keep the list
#include "store/BRDatabase.h"
#include "store/BRDateBoundaries.h"
#include "store/BRFeeds.h"
#include "store/BRGridHelper.h"
#include "store/BRItemQueries.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brontle {

inline constexpr std::string_view kSearchErrorCaption = "Search Error";
inline constexpr std::string_view kSearchErrorText =
    "Brontle Reader has encountered a search problem. \nThis error could be generated because "
    "the Index Server service is not running in your machine.";
inline constexpr std::string_view kIndexSizeEmptyCaption = "Index Size Empty";
inline constexpr std::string_view kIndexSizeEmptyText = "The search index size is empty.";

// --- The index --------------------------------------------------------------------------------

// The index is there and answers a query. Cheap: reads the index's structure and one word list.
bool SearchIndexAvailable(Connection& connection = SharedConnection());

enum class TSearchIndexCheck {
    Quick,    // the table, its triggers, one row per item, and a query that answers
    Thorough, // also the engine's own comparison of the index with the texts it holds (reads all)
};

enum class TSearchIndexState {
    Healthy, // nothing was done
    Created, // the table was missing and has been made and filled
    Rebuilt, // it was damaged or out of step with the items and has been made again
};

// Checks the index and, when it is missing, damaged or out of step, makes it again from the items
// and their comments (in one transaction). Throws EDatabaseError when even that fails.
TSearchIndexState CheckSearchIndex(TSearchIndexCheck depth = TSearchIndexCheck::Quick,
                                   Connection& connection = SharedConnection());

// The "index available" flag of the window, and the job that sets it once per start: Prepare
// runs in a worker thread; Available may be read from any thread at any time.
class TSearchCatalogue {
public:
    bool Available() const { return available_.load(); }
    // Clears the flag, checks (and if needed rebuilds) the index and sets the flag once it
    // answers. An error ends the job quietly with the flag cleared; the state is returned when
    // the job got through.
    std::optional<TSearchIndexState> Prepare(TSearchIndexCheck depth = TSearchIndexCheck::Quick,
                                             Connection& connection = SharedConnection());

private:
    std::atomic<bool> available_{false};
};

struct TSearchIndexSize {
    std::int64_t items = 0;            // items the index holds
    std::optional<std::int64_t> bytes; // the pages of its tables, where the engine can tell
};
// What the index holds; 0 items is "the search index size is empty".
TSearchIndexSize ReadSearchIndexSize(Connection& connection = SharedConnection());

// --- Queries ------------------------------------------------------------------------------------

// The list source of a user's text, or nothing when there is nothing to search for.
std::optional<TItemSource> SearchSource(std::string_view text);

// The listed items (neither archived nor removed) that match, best first (bm25, a word in the
// title counting more than one in the text; ties newest id first), at most `limit` of them
// (0: all). Nothing when the query could not run.
std::optional<std::vector<int>> RunIndexQuery(std::string_view text, std::size_t limit = 0,
                                              Connection& connection = SharedConnection());

// The matches as the item list shows them: in the list's order, with its groups when asked for,
// opened through the index joined to FeedItem. Nothing when the query could not run, so the
// caller keeps the list it showed; an empty listing when nothing matched.
std::optional<TItemListing> SearchItems(std::string_view text, bool withGroups,
                                        const TItemSort& sort, const TDateClock& clock,
                                        Connection& connection = SharedConnection());
// The same with the settings' order and the present day.
std::optional<TItemListing> SearchItems(std::string_view text, bool withGroups);

// The first `count` listed matches of a search in the list's order, with the groups of those
// items when asked for (the last group holds only the page's part of it): what the list shows
// while the complete listing is read. Found by walking the listed items in the list's order and
// keeping the matches, so a word in a third of the store costs a page's worth of items instead of
// looking up every match. Nothing when that is no quicker than the complete listing: an order
// without an index to walk, or fewer matches than `fewestMatches`. A page shorter than `count`
// holds every listed match. The engine's refusal of the expression raises EDatabaseError, as any
// rejected statement does.
//
// Below kManySearchMatches matches the complete listing comes as quickly as a first page.
inline constexpr std::size_t kManySearchMatches = 20000;
std::optional<TItemListing> OpenFirstSearchPage(const TItemSource& matches, std::size_t count,
                                                bool withGroups, const TItemSort& sort,
                                                const TDateClock& clock,
                                                std::size_t fewestMatches = kManySearchMatches,
                                                Connection& connection = SharedConnection());
// The same with the settings' order and the present day.
std::optional<TItemListing> OpenFirstSearchPage(const TItemSource& matches, std::size_t count,
                                                bool withGroups);

// The unread listed matches of a text; nothing when the query could not run.
std::optional<int> CountUnreadMatches(std::string_view text,
                                      Connection& connection = SharedConnection());

// --- Search folders -----------------------------------------------------------------------------

struct TSearchFolderCount {
    int id = -1;
    std::string query;         // the node's Description
    std::optional<int> unread; // nothing: the query could not run, the count stays as it was
};

// The search folders inside "Search Folders" in tree order, each with its unread matches: the
// unread listed items are read once and each folder's matches counted against them, all from one
// snapshot. Empty without a "Search Folders" node.
std::vector<TSearchFolderCount> RecountSearchFolders(Connection& connection = SharedConnection());

// Adds a search folder for the keywords (its title and query) as the last child of `parentId`,
// else of "Search Folders". Nothing for blank keywords. Throws ETreeError when there is no
// "Search Folders" node or the parent is neither it nor a folder inside it.
std::unique_ptr<TBRFeed> AddSearchFolder(const std::string& keywords, int parentId = -1,
                                         Connection& connection = SharedConnection());

} // namespace brontle
