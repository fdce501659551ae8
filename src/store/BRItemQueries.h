#pragma once
// The read side of the item store: the item list (which items a view lists and in what order),
// the rows of a page of that list, the groups that cut a sorted list into captioned runs, and
// the per-feed counts of the tree. Nothing here writes.
//
// Listed items are the items that pass the list's filter and are neither archived nor removed.
// Ids reach a statement only as " IN (" + FormatIdList(ids) + ")", made from integers; the sort
// column only through TItemSort (BRGridHelper.h); everything else is a bound parameter. The
// matches of a full-text search are a source of their own (TItemSource): they are listed through
// the index joined to the item table, never as a list of ids.
//
// The list holds two narrow values per item (id and status) so that a feed of 100,000 items opens
// at once; the texts are read by id, a page at a time. Groups are counted by the engine in one
// grouped statement with the list's own filter and order, so they always lie over the list's rows
// exactly: group k covers the next groups[k].size items of the list.
//
//     TItemListing listing = OpenGroupedItemList(TItemFilter::FeedId, SelectedFeedIds(), true);
//     auto rows = LoadItemRows(listing.list.IdsAt(top, pageSize));
#include "store/BRDatabase.h"
#include "store/BRDateBoundaries.h"
#include "store/BRFeedItems.h"
#include "store/BRGridHelper.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brontle {

// A list of ids that cannot be read.
struct EItemQueryError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// --- Id lists ------------------------------------------------------------------------------------

// "1, 2, 3": the ids as decimal numbers joined by ", ".
std::string FormatIdList(const std::vector<int>& ids);
// The reverse, for ids that travel as text. Blanks around the numbers are allowed; an empty text
// gives no ids. Throws EItemQueryError for anything that is not a list of whole numbers.
std::vector<int> ParseIdList(std::string_view text);

// The column a list's ids name: the feeds and folders whose items are listed (the tree), or the
// items themselves (a search).
enum class TItemFilter { FeedId, Id };
std::string_view FilterColumnName(TItemFilter filter);

// --- What a list shows
// ----------------------------------------------------------------------------

// The items a list is made of: those whose filter column is one of some ids (the items of feeds
// and folders, or given items), or the matches of a full-text search, given as a MATCH expression
// of TranslateSearchQuery (BRSearchQuery.h). A search may match half the store, so its matches
// reach the statements as the index joined to FeedItem, where a list of their ids would grow with
// them.
class TItemSource {
public:
    TItemSource(TItemFilter filter, std::vector<int> ids) : filter_(filter), ids_(std::move(ids)) {}
    static TItemSource SearchMatches(std::string matchExpression) {
        TItemSource source(TItemFilter::Id, {});
        source.match_ = std::move(matchExpression);
        source.search_ = true;
        return source;
    }

    bool IsSearch() const { return search_; }
    TItemFilter Filter() const { return filter_; }
    const std::vector<int>& Ids() const { return ids_; }
    const std::string& MatchExpression() const { return match_; }
    // Nothing to list: no ids, or an empty expression.
    bool Empty() const { return search_ ? match_.empty() : ids_.empty(); }

    bool operator==(const TItemSource&) const = default;

private:
    TItemFilter filter_;
    std::vector<int> ids_;
    std::string match_;
    bool search_ = false;
};

// --- The item list -------------------------------------------------------------------------------

// The listed items in list order: (id, status) pairs in two compact arrays, 5 bytes an item.
class TItemList {
public:
    // The status kept for a null or out-of-range FeedItemStatus.
    static constexpr int kUnknownStatus = -1;

    std::size_t Count() const { return ids_.size(); }
    bool Empty() const { return ids_.empty(); }
    int IdAt(std::size_t position) const { return ids_.at(position); }
    TBRFeedItemStatus StatusAt(std::size_t position) const {
        return FeedItemStatusOfCode(statuses_.at(position));
    }
    const std::vector<std::int32_t>& Ids() const { return ids_; }

    // The position of an item in the list, or nothing.
    std::optional<std::size_t> PositionOf(int id) const;
    // The ids of up to `count` items from `first` on, in list order (a page for LoadItemRows).
    std::vector<int> IdsAt(std::size_t first, std::size_t count) const;

    void Append(int id, int status);
    void Clear();
    // Memory held by the two arrays.
    std::size_t MemoryBytes() const;

private:
    std::vector<std::int32_t> ids_;
    std::vector<std::int8_t> statuses_;
};

// The listed items whose filter column is one of `ids`, in the given order (or the settings'
// order). No ids: an empty list.
TItemList OpenItemList(TItemFilter filter, const std::vector<int>& ids, const TItemSort& sort,
                       Connection& connection = SharedConnection());
TItemList OpenItemList(TItemFilter filter, const std::vector<int>& ids);
// The listed items of any source in the given order. A search whose expression the engine
// rejects raises EDatabaseError, as any rejected statement does.
TItemList OpenItemList(const TItemSource& source, const TItemSort& sort,
                       Connection& connection = SharedConnection());

// --- Rows of a page ------------------------------------------------------------------------------

// The columns of one item that the list and the reading pane show. Date-times are store
// date-times; a null date stays empty.
struct TItemRow {
    int id = -1;
    std::string title;
    std::string description;
    std::string itemGuid;
    std::string permalink;
    std::optional<double> publishedDate;
    std::string rawPublishedDate;
    std::optional<double> firstSeen;
    TBRFeedItemStatus status = fisUnread;
    bool isArchived = false;
    bool isConflict = false;
    std::string author;
    std::string subject;
    int feedId = -1;
    std::string commentsRssUrl;
    std::string commentsUrl;
    std::string commentsRssETag;
    std::string commentsRssLastModified;
    bool containsEnclosures = false;
    int flagStatus = 0;
    std::string commentsPostUrl;
};

// The rows of the given items, one entry per id in the order of `ids` (so a page of the list
// comes back in list order whatever changed since the list was opened); an id whose row is gone
// gives an empty entry. No listed-item condition: the ids come from a list.
std::vector<std::optional<TItemRow>> LoadItemRows(const std::vector<int>& ids,
                                                  Connection& connection = SharedConnection());

// --- Groups --------------------------------------------------------------------------------------

struct TItemGroup {
    std::string caption; // empty when the value is empty or null
    std::size_t size = 0;
    bool operator==(const TItemGroup&) const = default;
};
using TItemGroups = std::vector<TItemGroup>;

// The groups of the list that OpenItemList gives for the same filter, ids and order; `listed` is
// that list's item count (the date buckets leave the remainder to "Older" instead of reading old
// items). Value groupings give one group per run of equal captions; date buckets are reckoned on
// the sort column itself (PublishedDate or FirstSeen) from `boundaries`, newest first, reversed
// when ascending; empty buckets are left out.
TItemGroups CountItemGroups(TItemFilter filter, const std::vector<int>& ids, std::size_t listed,
                            const TItemSort& sort, const TDateBoundaries& boundaries,
                            Connection& connection = SharedConnection());
// The same with the settings' order and the present day.
TItemGroups CountItemGroups(TItemFilter filter, const std::vector<int>& ids, std::size_t listed);
// The groups of the list that OpenItemList gives for the same source and order.
TItemGroups CountItemGroups(const TItemSource& source, std::size_t listed, const TItemSort& sort,
                            const TDateBoundaries& boundaries,
                            Connection& connection = SharedConnection());

// A list with its groups, read from one snapshot of the database so that a refresh writing at the
// same time cannot make them disagree.
struct TItemListing {
    TItemSort sort;
    TItemList list;
    TItemGroups groups; // empty unless asked for
};
TItemListing OpenGroupedItemList(TItemFilter filter, const std::vector<int>& ids, bool withGroups,
                                 const TItemSort& sort, const TDateClock& clock,
                                 Connection& connection = SharedConnection());
// The same with the settings' order and the present day.
TItemListing OpenGroupedItemList(TItemFilter filter, const std::vector<int>& ids, bool withGroups);
// The same for any source.
TItemListing OpenGroupedItemList(const TItemSource& source, bool withGroups, const TItemSort& sort,
                                 const TDateClock& clock,
                                 Connection& connection = SharedConnection());
TItemListing OpenGroupedItemList(const TItemSource& source, bool withGroups);

// The groups of a first page of a list (the last group holds only the page's part of it).
TItemGroups CountPageGroups(const TItemList& page, const TItemSort& sort, const TDateClock& clock,
                            Connection& connection = SharedConnection());

// The first `count` listed items of the feeds a source names, in the list's order, with their
// groups when asked for: what the list shows while the complete listing is read. Each feed's first
// items come from its list index without reading the rest, so a feed of a million items costs a
// page's worth. Nothing when that is no quicker than the complete listing: a search or a list of
// given items, or fewer listed items than `fewestItems` (counted up to that many).
//
// Below kManyListedItems items the complete listing comes as quickly as a first page.
inline constexpr std::size_t kManyListedItems = 20000;
std::optional<TItemListing> OpenFirstListPage(const TItemSource& source, std::size_t count,
                                              bool withGroups, const TItemSort& sort,
                                              const TDateClock& clock,
                                              std::size_t fewestItems = kManyListedItems,
                                              Connection& connection = SharedConnection());
// The same with the settings' order and the present day.
std::optional<TItemListing> OpenFirstListPage(const TItemSource& source, std::size_t count,
                                              bool withGroups);

// --- Counts --------------------------------------------------------------------------------------

enum class TFeedCountKind {
    Unread,         // status 0
    UnreadComments, // status 1
    All,            // every listed item
};

// Listed-item counts by feed id; a feed without a matching item is missing (not 0).
using TFeedCountList = std::map<int, int>;

// One feed id counts that feed; any other number of ids (none too) counts every feed in one
// grouped pass, and the caller picks the feeds it wants. Runs the stored count queries.
TFeedCountList ReadFeedCounts(TFeedCountKind kind, const std::vector<int>& feedIds,
                              Connection& connection = SharedConnection());

// The three kinds the tree shows, read in one snapshot.
struct TFeedCountLists {
    TFeedCountList unread;
    TFeedCountList unreadComments;
    TFeedCountList all;
};
TFeedCountLists ReadFeedCountLists(const std::vector<int>& feedIds,
                                   Connection& connection = SharedConnection());

// The unread listed items among the given items (a search folder's count); 0 for no ids.
int CountUnreadAmong(const std::vector<int>& itemIds, Connection& connection = SharedConnection());

// The unread listed items of a source (a search folder's count: its matches that its list shows
// as unread); 0 for an empty source.
int CountUnreadIn(const TItemSource& source, Connection& connection = SharedConnection());

// The listed items stored under one node.
int CountFeedItems(int feedId, Connection& connection = SharedConnection());

// --- Indexes -------------------------------------------------------------------------------------

// The indexes the statements above rely on (CREATE INDEX IF NOT EXISTS; cheap when present).
void EnsureItemQueryIndexes(Connection& connection);
// Their names, to check that a file has them.
const std::vector<std::string_view>& ItemQueryIndexNames();

namespace detail {
// The statements of the hot queries, for checks of their query plans.
std::string ItemListSql(TItemFilter filter, const std::vector<int>& ids, const TItemSort& sort);
std::string ValueGroupSql(TItemFilter filter, const std::vector<int>& ids, const TItemSort& sort);
std::string DateGroupSql(TItemFilter filter, const std::vector<int>& ids, const TItemSort& sort);
std::string ItemRowsSql(const std::vector<int>& ids);
std::string UnreadAmongSql(const std::vector<int>& ids);
// The same statements for any source; a search's expression is the parameter :match.
std::string ItemListSql(const TItemSource& source, const TItemSort& sort);
std::string ValueGroupSql(const TItemSource& source, const TItemSort& sort);
std::string DateGroupSql(const TItemSource& source, const TItemSort& sort);
std::string UnreadInSql(const TItemSource& source);
} // namespace detail

} // namespace brontle
