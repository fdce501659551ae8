#include "store/BRItemQueries.h"

#include "store/BRFeedItems.h"
#include "store/BRFullText.h"
#include "store/BRSortValue.h"

#include <sqlite3.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <unordered_map>

namespace brontle {

namespace {

// Columns are named with their table throughout: a search joins the full-text index, whose
// columns Title, Description, Author and Subject would otherwise be ambiguous.
constexpr std::string_view kListedCondition =
    " AND FeedItem.IsArchived = 0 AND FeedItem.IsRemoved = 0";

// "FeedItem.<column> IN (<ids>)".
std::string InList(std::string_view column, const std::vector<int>& ids) {
    std::string text = "FeedItem.";
    text += column;
    text += " IN (";
    text += FormatIdList(ids);
    text += ")";
    return text;
}

// The columns of FeedItem that the search list index holds besides the id.
constexpr std::string_view kSearchListColumns[] = {
    "IsArchived", "IsRemoved",  "FeedItemStatus",    "PublishedDate",
    "FirstSeen",  "FlagStatus", "ContainsEnclosures"};

bool SearchListIndexHolds(std::string_view column) {
    return std::find(std::begin(kSearchListColumns), std::end(kSearchListColumns), column) !=
           std::end(kSearchListColumns);
}

// The index a search's matches are looked up in when the statement reads no other column than
// those of idxFeedItemSearchList (`sortColumn` empty or one of them): a common word visits a third
// of the store, and the index is a tenth of the table's size. Empty: the table.
std::string_view SearchListLookup(std::string_view sortColumn = {}) {
    return sortColumn.empty() || SearchListIndexHolds(sortColumn) ? "idxFeedItemSearchList" : "";
}

// "FROM <tables> WHERE <the source's condition>". A search walks the index's matches and looks
// each one up by its id, in `lookupIndex` when given (the engine would take the table, whose
// lookup by id it rates cheaper); CROSS JOIN keeps that order of the loops, the only one that
// does not read every item of the store for a rare word.
std::string FromWhere(const TItemSource& source, std::string_view lookupIndex = {}) {
    if (!source.IsSearch())
        return " FROM FeedItem WHERE " + InList(FilterColumnName(source.Filter()), source.Ids());
    std::string from = " FROM FeedItemSearch CROSS JOIN FeedItem ";
    if (!lookupIndex.empty())
        from += "INDEXED BY " + std::string(lookupIndex) + " ";
    return from + "ON FeedItem.Id = FeedItemSearch.rowid WHERE FeedItemSearch MATCH :match";
}

Statement PrepareFor(const TItemSource& source, const std::string& sql, Connection& c) {
    // A search finds the items still waiting for their indexing too. Inside a caller's snapshot
    // this does nothing: the caller brought the index up to date before taking it.
    if (source.IsSearch())
        TryIndexPendingItems(c);
    Statement q = c.Prepare(sql);
    if (source.IsSearch())
        q.Bind("match", source.MatchExpression());
    return q;
}

int ToItemId(std::int64_t id) {
    if (id < std::numeric_limits<std::int32_t>::min() ||
        id > std::numeric_limits<std::int32_t>::max())
        throw EItemQueryError("item id out of range: " + std::to_string(id));
    return static_cast<int>(id);
}

std::string ValueCaption(TItemGrouping grouping, const Statement& q) {
    const bool null = q.IsNull(0);
    switch (grouping) {
    case TItemGrouping::Status:
        if (null)
            return {};
        return std::string(FeedItemStatusLabel(FeedItemStatusOfCode(q.Int(0))));
    case TItemGrouping::Flag:
        // Any value above 0 is a flag, however large.
        return std::string(!null && q.Int(0) > kFlagNone ? kCaptionFlagged : kCaptionUnflagged);
    case TItemGrouping::Enclosures:
        return std::string(!null && q.Int(0) != 0 ? kCaptionWithEnclosures : kCaptionNoEnclosures);
    case TItemGrouping::Value:
    case TItemGrouping::DateBucket:
        break;
    }
    return null ? std::string() : q.Text(0);
}

// Adds `size` items under `caption`, joining the last group when it has the same caption: values
// that differ but read the same (a null and an empty author, flags 1 and 2) sort next to each
// other, so they form one run of the list.
void AddToGroups(TItemGroups& groups, std::string caption, std::size_t size) {
    if (!groups.empty() && groups.back().caption == caption)
        groups.back().size += size;
    else
        groups.push_back({std::move(caption), size});
}

TItemGroups CountValueGroups(const TItemSource& source, const TItemSort& sort, Connection& c) {
    TItemGroups groups;
    const TItemGrouping grouping = GroupingOf(sort);
    Statement q = PrepareFor(source, detail::ValueGroupSql(source, sort), c);
    while (q.Step())
        AddToGroups(groups, ValueCaption(grouping, q), static_cast<std::size_t>(q.Int(1)));
    return groups;
}

TItemGroups CountDateGroups(const TItemSource& source, std::size_t listed, const TItemSort& sort,
                            const TDateBoundaries& boundaries, Connection& c) {
    TItemGroups groups;
    std::size_t counted = 0;
    Statement q = PrepareFor(source, detail::DateGroupSql(source, sort), c);
    q.Bind("lastMonthDate", boundaries.previousMonthStart);
    while (q.Step()) {
        auto bucket = DateBucketOf(static_cast<double>(q.Int(0)), boundaries);
        if (!bucket)
            continue;
        const auto size = static_cast<std::size_t>(q.Int(1));
        AddToGroups(groups, std::string(*bucket), size);
        counted += size;
    }
    // Whatever no bucket took: older days, and items without a date.
    if (counted < listed)
        groups.push_back({std::string(kBucketOlder), listed - counted});
    if (sort.Ascending())
        std::reverse(groups.begin(), groups.end());
    return groups;
}

// Rows of (id, status, sort value) from one or more statements, put in the list's order: by the
// sort value, then the id, both in the list's direction, values compared as the engine compares
// them. So a list put together here matches what ORDER BY would give, and the groups the engine
// counts lie over it exactly; but a common word's few hundred thousand matches are sorted here in a
// fraction of the time the engine's sorter takes. Numbers (every date and flag) take a narrow path
// of doubles; any other value sends the whole list through TSortValue.
class TListSorter {
public:
    explicit TListSorter(const TItemSort& sort) : ascending_(sort.Ascending()) {}

    void AddRows(Statement& q) {
        constexpr std::int64_t kExactInDouble = std::int64_t(1) << 53;
        while (q.Step()) {
            const int id = ToItemId(q.Int(0));
            const auto status = static_cast<std::int8_t>(
                q.IsNull(1) || q.Int(1) < 0 || q.Int(1) > 127 ? TItemList::kUnknownStatus
                                                              : q.Int(1));
            sqlite3_stmt* handle = q.Handle();
            const int type = sqlite3_column_type(handle, 2);
            const std::int64_t integer =
                type == SQLITE_INTEGER ? sqlite3_column_int64(handle, 2) : 0;
            if (narrow_ && (type == SQLITE_NULL || type == SQLITE_FLOAT ||
                            (type == SQLITE_INTEGER && integer > -kExactInDouble &&
                             integer < kExactInDouble))) {
                rows_.push_back({type == SQLITE_NULL ? 0.0 : sqlite3_column_double(handle, 2), id,
                                 status, type == SQLITE_NULL});
                continue;
            }
            if (narrow_) {
                narrow_ = false;
                for (const Row& row : rows_)
                    general_.push_back({row.null ? TSortValue() : TSortValue::Real(row.number),
                                        row.id, row.status});
                rows_ = {};
            }
            general_.push_back({TSortValue::FromColumn(handle, 2), id, status});
        }
    }

    // The first `limit` rows in the list's order.
    TItemList Sorted(std::size_t limit = std::numeric_limits<std::size_t>::max()) {
        return narrow_ ? SortedRows(rows_, limit) : SortedRows(general_, limit);
    }

private:
    struct Row {
        double number; // the value when it is a number
        int id;
        std::int8_t status;
        bool null;
    };
    struct General {
        TSortValue key;
        int id;
        std::int8_t status;
    };

    bool Before(const Row& a, const Row& b) const {
        if (a.null != b.null)
            return ascending_ ? a.null : b.null;
        if (!a.null && a.number != b.number)
            return ascending_ ? a.number < b.number : a.number > b.number;
        return ascending_ ? a.id < b.id : a.id > b.id;
    }
    bool Before(const General& a, const General& b) const {
        std::strong_ordering order = a.key <=> b.key;
        if (order == 0)
            order = a.id <=> b.id;
        return ascending_ ? order < 0 : order > 0;
    }

    template <typename T> TItemList SortedRows(std::vector<T>& rows, std::size_t limit) const {
        auto before = [this](const T& a, const T& b) { return Before(a, b); };
        const std::size_t kept = std::min(limit, rows.size());
        if (kept < rows.size())
            std::partial_sort(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(kept),
                              rows.end(), before);
        else
            std::sort(rows.begin(), rows.end(), before);
        TItemList list;
        for (std::size_t i = 0; i < kept; ++i)
            list.Append(rows[i].id, rows[i].status);
        return list;
    }

    bool ascending_;
    bool narrow_ = true;
    std::vector<Row> rows_;
    std::vector<General> general_;
};

int CountOf(Statement q) {
    return q.Step() ? static_cast<int>(q.Int(0)) : 0;
}

} // namespace

// --- Id lists ------------------------------------------------------------------------------------

std::string FormatIdList(const std::vector<int>& ids) {
    std::string text;
    text.reserve(ids.size() * 8);
    for (int id : ids) {
        if (!text.empty())
            text += ", ";
        text += std::to_string(id);
    }
    return text;
}

std::vector<int> ParseIdList(std::string_view text) {
    std::vector<int> ids;
    auto blank = [](char ch) { return ch == ' ' || ch == '\t' || ch == '\r' || ch == '\n'; };
    std::size_t at = 0;
    auto skipBlanks = [&] {
        while (at < text.size() && blank(text[at]))
            ++at;
    };
    skipBlanks();
    if (at == text.size())
        return ids;
    for (;;) {
        skipBlanks();
        int value = 0;
        const char* begin = text.data() + at;
        const char* end = text.data() + text.size();
        auto [next, error] = std::from_chars(begin, end, value);
        if (error != std::errc() || next == begin)
            throw EItemQueryError("not a list of ids: \"" + std::string(text.substr(0, 200)) +
                                  "\"");
        ids.push_back(value);
        at = static_cast<std::size_t>(next - text.data());
        skipBlanks();
        if (at == text.size())
            return ids;
        if (text[at] != ',')
            throw EItemQueryError("not a list of ids: \"" + std::string(text.substr(0, 200)) +
                                  "\"");
        ++at;
    }
}

std::string_view FilterColumnName(TItemFilter filter) {
    return filter == TItemFilter::Id ? "Id" : "FeedId";
}

// --- TItemList -----------------------------------------------------------------------------------

std::optional<std::size_t> TItemList::PositionOf(int id) const {
    auto it = std::find(ids_.begin(), ids_.end(), id);
    if (it == ids_.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - ids_.begin());
}

std::vector<int> TItemList::IdsAt(std::size_t first, std::size_t count) const {
    std::vector<int> page;
    if (first >= ids_.size())
        return page;
    const std::size_t last = first + std::min(count, ids_.size() - first);
    page.assign(ids_.begin() + static_cast<std::ptrdiff_t>(first),
                ids_.begin() + static_cast<std::ptrdiff_t>(last));
    return page;
}

void TItemList::Append(int id, int status) {
    ids_.push_back(id);
    statuses_.push_back(status >= 0 && status <= std::numeric_limits<std::int8_t>::max()
                            ? static_cast<std::int8_t>(status)
                            : static_cast<std::int8_t>(kUnknownStatus));
}

void TItemList::Clear() {
    ids_.clear();
    statuses_.clear();
}

std::size_t TItemList::MemoryBytes() const {
    return ids_.capacity() * sizeof(std::int32_t) + statuses_.capacity() * sizeof(std::int8_t);
}

// --- Statements ----------------------------------------------------------------------------------

namespace detail {

// A search's matches come with their sort value and without an order: TListSorter orders them.
std::string ItemListSql(const TItemSource& source, const TItemSort& sort) {
    if (source.IsSearch())
        return "SELECT FeedItem.Id, FeedItem.FeedItemStatus, FeedItem." +
               std::string(sort.Column()) + FromWhere(source, SearchListLookup(sort.Column())) +
               std::string(kListedCondition);
    return "SELECT FeedItem.Id, FeedItem.FeedItemStatus" + FromWhere(source) +
           std::string(kListedCondition) + " ORDER BY " + BuildItemOrderBy(sort);
}

std::string ItemListSql(TItemFilter filter, const std::vector<int>& ids, const TItemSort& sort) {
    return ItemListSql(TItemSource(filter, ids), sort);
}

std::string ValueGroupSql(const TItemSource& source, const TItemSort& sort) {
    const std::string column = "FeedItem." + std::string(sort.Column());
    return "SELECT " + column + ", COUNT(*) AS NumCount" +
           FromWhere(source, SearchListLookup(sort.Column())) + std::string(kListedCondition) +
           " GROUP BY " + column + " ORDER BY " + column + std::string(sort.Direction());
}

std::string ValueGroupSql(TItemFilter filter, const std::vector<int>& ids, const TItemSort& sort) {
    return ValueGroupSql(TItemSource(filter, ids), sort);
}

// The day is taken from the sort column itself, so that the buckets follow the list's own order
// (the list sorted by received date is bucketed by received date). Only days since the previous
// month start are read; the rest is "Older" by subtraction.
std::string DateGroupSql(const TItemSource& source, const TItemSort& sort) {
    const std::string column = "FeedItem." + std::string(sort.Column());
    return "SELECT CAST(" + column + " AS INTEGER) AS Day, COUNT(*) AS NumCount" +
           FromWhere(source, SearchListLookup(sort.Column())) + " AND " + column +
           " >= :lastMonthDate" + std::string(kListedCondition) + " GROUP BY Day ORDER BY Day DESC";
}

std::string DateGroupSql(TItemFilter filter, const std::vector<int>& ids, const TItemSort& sort) {
    return DateGroupSql(TItemSource(filter, ids), sort);
}

// The unary plus keeps the engine from walking every unread item of the store through the status
// index: the few given ids are looked up by primary key instead.
std::string UnreadAmongSql(const std::vector<int>& ids) {
    return "SELECT COUNT(*) FROM FeedItem WHERE +FeedItem.FeedItemStatus = 0 AND " +
           InList("Id", ids) + std::string(kListedCondition);
}

// A search's matches drive the count, each looked up among the unread listed items alone (a
// partial index a quarter of the list index's size or less); the conditions are the index's own,
// which is what lets the engine use it.
std::string UnreadInSql(const TItemSource& source) {
    if (source.IsSearch())
        return "SELECT COUNT(*)" + FromWhere(source, "idxFeedItemUnreadListed") +
               " AND FeedItem.FeedItemStatus = 0" + std::string(kListedCondition);
    return "SELECT COUNT(*)" + FromWhere(source) + " AND +FeedItem.FeedItemStatus = 0" +
           std::string(kListedCondition);
}

std::string ItemRowsSql(const std::vector<int>& ids) {
    return "SELECT Id, Title, Description, ItemGuid, Permalink, PublishedDate, RawPublishedDate, "
           "FirstSeen, FeedItemStatus, IsArchived, IsConflict, Author, Subject, FeedId, "
           "CommentsRssUrl, CommentsUrl, CommentsRssETag, CommentsRssLastModified, "
           "ContainsEnclosures, FlagStatus, CommentsPostUrl FROM FeedItem WHERE " +
           InList("Id", ids);
}

} // namespace detail

// --- The item list -------------------------------------------------------------------------------

TItemList OpenItemList(TItemFilter filter, const std::vector<int>& ids, const TItemSort& sort,
                       Connection& c) {
    return OpenItemList(TItemSource(filter, ids), sort, c);
}

TItemList OpenItemList(const TItemSource& source, const TItemSort& sort, Connection& c) {
    TItemList list;
    if (source.Empty())
        return list;
    Statement q = PrepareFor(source, detail::ItemListSql(source, sort), c);
    if (source.IsSearch()) {
        TListSorter sorter(sort);
        sorter.AddRows(q);
        return sorter.Sorted();
    }
    while (q.Step())
        list.Append(ToItemId(q.Int(0)),
                    q.IsNull(1) ? TItemList::kUnknownStatus : static_cast<int>(q.Int(1)));
    return list;
}

TItemList OpenItemList(TItemFilter filter, const std::vector<int>& ids) {
    return OpenItemList(filter, ids, CurrentItemSort());
}

std::vector<std::optional<TItemRow>> LoadItemRows(const std::vector<int>& ids, Connection& c) {
    std::vector<std::optional<TItemRow>> rows(ids.size());
    if (ids.empty())
        return rows;
    // The first slot of each id, and for each slot the next one asking for the same id.
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::unordered_map<int, std::size_t> firstSlot;
    std::vector<std::size_t> nextSlot(ids.size(), kNone);
    firstSlot.reserve(ids.size());
    for (std::size_t i = ids.size(); i-- > 0;) {
        auto [it, added] = firstSlot.try_emplace(ids[i], i);
        if (!added) {
            nextSlot[i] = it->second;
            it->second = i;
        }
    }

    Statement q = c.Prepare(detail::ItemRowsSql(ids));
    auto text = [&q](int column) { return q.IsNull(column) ? std::string() : q.Text(column); };
    auto date = [&q](int column) -> std::optional<double> {
        if (q.IsNull(column))
            return std::nullopt;
        return q.Real(column);
    };
    while (q.Step()) {
        TItemRow row;
        row.id = ToItemId(q.Int(0));
        row.title = text(1);
        row.description = text(2);
        row.itemGuid = text(3);
        row.permalink = text(4);
        row.publishedDate = date(5);
        row.rawPublishedDate = text(6);
        row.firstSeen = date(7);
        row.status = FeedItemStatusOfCode(q.Int(8));
        row.isArchived = q.Bool(9);
        row.isConflict = q.Bool(10);
        row.author = text(11);
        row.subject = text(12);
        row.feedId = q.IsNull(13) ? -1 : static_cast<int>(q.Int(13));
        row.commentsRssUrl = text(14);
        row.commentsUrl = text(15);
        row.commentsRssETag = text(16);
        row.commentsRssLastModified = text(17);
        row.containsEnclosures = q.Bool(18);
        row.flagStatus = static_cast<int>(q.Int(19));
        row.commentsPostUrl = text(20);
        auto first = firstSlot.find(row.id);
        if (first == firstSlot.end())
            continue;
        for (std::size_t i = first->second; i != kNone; i = nextSlot[i])
            rows[i] = row;
    }
    return rows;
}

// --- Groups --------------------------------------------------------------------------------------

TItemGroups CountItemGroups(TItemFilter filter, const std::vector<int>& ids, std::size_t listed,
                            const TItemSort& sort, const TDateBoundaries& boundaries,
                            Connection& c) {
    return CountItemGroups(TItemSource(filter, ids), listed, sort, boundaries, c);
}

TItemGroups CountItemGroups(const TItemSource& source, std::size_t listed, const TItemSort& sort,
                            const TDateBoundaries& boundaries, Connection& c) {
    if (source.Empty())
        return {};
    if (GroupingOf(sort) == TItemGrouping::DateBucket)
        return CountDateGroups(source, listed, sort, boundaries, c);
    return CountValueGroups(source, sort, c);
}

TItemGroups CountItemGroups(TItemFilter filter, const std::vector<int>& ids, std::size_t listed) {
    return CountItemGroups(filter, ids, listed, CurrentItemSort(), ComputeDateBoundaries());
}

TItemListing OpenGroupedItemList(TItemFilter filter, const std::vector<int>& ids, bool withGroups,
                                 const TItemSort& sort, const TDateClock& clock, Connection& c) {
    return OpenGroupedItemList(TItemSource(filter, ids), withGroups, sort, clock, c);
}

TItemListing OpenGroupedItemList(TItemFilter filter, const std::vector<int>& ids, bool withGroups) {
    return OpenGroupedItemList(filter, ids, withGroups, CurrentItemSort(), SystemDateClock());
}

TItemListing OpenGroupedItemList(const TItemSource& source, bool withGroups, const TItemSort& sort,
                                 const TDateClock& clock, Connection& c) {
    TItemListing listing;
    listing.sort = sort;
    if (source.Empty())
        return listing;
    if (source.IsSearch())
        TryIndexPendingItems(c);
    ReadSnapshot snapshot(c);
    listing.list = OpenItemList(source, sort, c);
    if (withGroups)
        listing.groups =
            CountItemGroups(source, listing.list.Count(), sort, ComputeDateBoundaries(clock()), c);
    return listing;
}

TItemListing OpenGroupedItemList(const TItemSource& source, bool withGroups) {
    return OpenGroupedItemList(source, withGroups, CurrentItemSort(), SystemDateClock());
}

TItemGroups CountPageGroups(const TItemList& page, const TItemSort& sort, const TDateClock& clock,
                            Connection& c) {
    if (page.Empty())
        return {};
    const std::vector<int> ids = page.IdsAt(0, page.Count());
    return CountItemGroups(TItemSource(TItemFilter::Id, ids), ids.size(), sort,
                           ComputeDateBoundaries(clock()), c);
}

std::optional<TItemListing> OpenFirstListPage(const TItemSource& source, std::size_t count,
                                              bool withGroups, const TItemSort& sort,
                                              const TDateClock& clock, std::size_t fewestItems,
                                              Connection& c) {
    if (source.IsSearch() || source.Filter() != TItemFilter::FeedId || source.Empty() || count == 0)
        return std::nullopt;
    ReadSnapshot snapshot(c);
    // Counting stops at the threshold: a few milliseconds however large the list.
    Statement enough = c.Prepare("SELECT COUNT(*) FROM (SELECT 1 FROM FeedItem WHERE " +
                                 InList("FeedId", source.Ids()) + std::string(kListedCondition) +
                                 " LIMIT :fewest)");
    enough.Bind("fewest", static_cast<std::int64_t>(fewestItems));
    if (static_cast<std::size_t>(CountOf(std::move(enough))) < fewestItems)
        return std::nullopt;

    // Each feed's first `count` items come straight from its list index in order; the page is the
    // first `count` of them all, merged in the same order.
    std::vector<int> feeds = source.Ids();
    std::sort(feeds.begin(), feeds.end());
    feeds.erase(std::unique(feeds.begin(), feeds.end()), feeds.end());
    Statement firstOfFeed = c.Prepare(
        "SELECT FeedItem.Id, FeedItem.FeedItemStatus, FeedItem." + std::string(sort.Column()) +
        " FROM FeedItem WHERE FeedItem.FeedId = :feed" + std::string(kListedCondition) +
        " ORDER BY " + BuildItemOrderBy(sort) + " LIMIT :count");
    TListSorter sorter(sort);
    for (int feed : feeds) {
        firstOfFeed.Bind("feed", feed).Bind("count", static_cast<std::int64_t>(count));
        sorter.AddRows(firstOfFeed);
        firstOfFeed.Reset();
    }
    TItemListing page;
    page.sort = sort;
    page.list = sorter.Sorted(count);
    if (withGroups)
        page.groups = CountPageGroups(page.list, sort, clock, c);
    return page;
}

std::optional<TItemListing> OpenFirstListPage(const TItemSource& source, std::size_t count,
                                              bool withGroups) {
    return OpenFirstListPage(source, count, withGroups, CurrentItemSort(), SystemDateClock());
}

// --- Counts --------------------------------------------------------------------------------------

TFeedCountList ReadFeedCounts(TFeedCountKind kind, const std::vector<int>& feedIds, Connection& c) {
    const bool one = feedIds.size() == 1;
    Statement q;
    if (kind == TFeedCountKind::All) {
        q = c.StoredQuery(one ? "procSelectAllFeedItemCount" : "procSelectAllFeedItemCountAll");
    } else {
        q = c.StoredQuery(one ? "procSelectFeedItemCount" : "procSelectFeedItemCountAll");
        q.Bind("prmFeedItemStatus", kind == TFeedCountKind::Unread ? fisUnread : fisUnreadComments);
    }
    if (one)
        q.Bind("prmFeedId", feedIds.front());
    TFeedCountList counts;
    while (q.Step())
        if (!q.IsNull(0))
            counts.emplace_hint(counts.end(), static_cast<int>(q.Int(0)),
                                static_cast<int>(q.Int(1)));
    return counts;
}

TFeedCountLists ReadFeedCountLists(const std::vector<int>& feedIds, Connection& c) {
    ReadSnapshot snapshot(c);
    TFeedCountLists lists;
    lists.unread = ReadFeedCounts(TFeedCountKind::Unread, feedIds, c);
    lists.unreadComments = ReadFeedCounts(TFeedCountKind::UnreadComments, feedIds, c);
    lists.all = ReadFeedCounts(TFeedCountKind::All, feedIds, c);
    return lists;
}

// Removed and archived items are invisible to every view, so they are not counted here either:
// a search folder's figure must be one its list can bring down to 0.
int CountUnreadAmong(const std::vector<int>& itemIds, Connection& c) {
    if (itemIds.empty())
        return 0;
    return CountOf(c.Prepare(detail::UnreadAmongSql(itemIds)));
}

int CountUnreadIn(const TItemSource& source, Connection& c) {
    if (source.Empty())
        return 0;
    return CountOf(PrepareFor(source, detail::UnreadInSql(source), c));
}

int CountFeedItems(int feedId, Connection& c) {
    Statement q = c.Cached("SELECT COUNT(*) FROM FeedItem WHERE FeedId = :FeedId AND "
                           "IsArchived = 0 AND IsRemoved = 0");
    q.Bind("FeedId", feedId);
    return CountOf(std::move(q));
}

// --- Indexes -------------------------------------------------------------------------------------

namespace {

struct IndexDef {
    std::string_view name;
    std::string_view sql;
};

// One index per sort column, led by the list's filter and listed-item condition, then the sort
// column and the id (the order of the list, so a feed's list is read in order and never sorted),
// then the status (so the list never reads the rows, whose long texts lie in between). The same
// indexes serve the group counts of their column (a run of equal values is a run of the index)
// and the per-feed counts. Status is the one column without the id: the id is the last key of
// every index anyway.
const std::vector<IndexDef>& ItemQueryIndexes() {
    static const std::vector<IndexDef> indexes = {
        {"idxFeedItemListStatus", "CREATE INDEX IF NOT EXISTS idxFeedItemListStatus ON FeedItem "
                                  "(FeedId, IsRemoved, IsArchived, FeedItemStatus)"},
        {"idxFeedItemListEnclosures",
         "CREATE INDEX IF NOT EXISTS idxFeedItemListEnclosures ON FeedItem "
         "(FeedId, IsRemoved, IsArchived, ContainsEnclosures, Id, FeedItemStatus)"},
        {"idxFeedItemListTitle", "CREATE INDEX IF NOT EXISTS idxFeedItemListTitle ON FeedItem "
                                 "(FeedId, IsRemoved, IsArchived, Title, Id, FeedItemStatus)"},
        {"idxFeedItemListPublished",
         "CREATE INDEX IF NOT EXISTS idxFeedItemListPublished ON FeedItem "
         "(FeedId, IsRemoved, IsArchived, PublishedDate, Id, FeedItemStatus)"},
        {"idxFeedItemListFirstSeen",
         "CREATE INDEX IF NOT EXISTS idxFeedItemListFirstSeen ON FeedItem "
         "(FeedId, IsRemoved, IsArchived, FirstSeen, Id, FeedItemStatus)"},
        {"idxFeedItemListAuthor", "CREATE INDEX IF NOT EXISTS idxFeedItemListAuthor ON FeedItem "
                                  "(FeedId, IsRemoved, IsArchived, Author, Id, FeedItemStatus)"},
        {"idxFeedItemListSubject", "CREATE INDEX IF NOT EXISTS idxFeedItemListSubject ON FeedItem "
                                   "(FeedId, IsRemoved, IsArchived, Subject, Id, FeedItemStatus)"},
        {"idxFeedItemListFlag", "CREATE INDEX IF NOT EXISTS idxFeedItemListFlag ON FeedItem "
                                "(FeedId, IsRemoved, IsArchived, FlagStatus, Id, FeedItemStatus)"},
        // A search's matches looked up by id, with what their list, groups and counts read
        // (the numeric sort columns); see FromWhere.
        {"idxFeedItemSearchList",
         "CREATE INDEX IF NOT EXISTS idxFeedItemSearchList ON FeedItem (Id, IsArchived, "
         "IsRemoved, FeedItemStatus, PublishedDate, FirstSeen, FlagStatus, ContainsEnclosures)"},
        // The listed items in the default order (newest published first, the id breaking ties):
        // walked from the top, it gives the first page of a search that matches many items
        // without looking every match up (BRSearch.cpp).
        {"idxFeedItemPublishedOrder",
         "CREATE INDEX IF NOT EXISTS idxFeedItemPublishedOrder ON FeedItem (PublishedDate, Id, "
         "IsArchived, IsRemoved, FeedItemStatus)"},
        // The unread listed items by id, for the counts of search folders.
        {"idxFeedItemUnreadListed",
         "CREATE INDEX IF NOT EXISTS idxFeedItemUnreadListed ON FeedItem (Id) WHERE "
         "FeedItemStatus = 0 AND IsArchived = 0 AND IsRemoved = 0"},
    };
    return indexes;
}

} // namespace

void EnsureItemQueryIndexes(Connection& c) {
    for (const auto& index : ItemQueryIndexes())
        c.Execute(index.sql);
}

const std::vector<std::string_view>& ItemQueryIndexNames() {
    static const std::vector<std::string_view> names = [] {
        std::vector<std::string_view> out;
        for (const auto& index : ItemQueryIndexes())
            out.push_back(index.name);
        return out;
    }();
    return names;
}

} // namespace brontle
