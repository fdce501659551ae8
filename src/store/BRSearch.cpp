#include "store/BRSearch.h"

#include "store/BRFullText.h"
#include "store/BRSearchQuery.h"
#include "store/BRTree.h"

#include <algorithm>
#include <set>

namespace brontle {

namespace {

// A query that makes the index read its structure and one word list: a damaged index fails it.
bool IndexAnswers(Connection& c) {
    Statement probe = c.Prepare("SELECT rowid FROM FeedItemSearch WHERE FeedItemSearch MATCH "
                                "'\"brontle\"' LIMIT 1");
    probe.Step();
    return true;
}

bool TriggersPresent(Connection& c) {
    std::set<std::string> present;
    Statement q = c.Prepare("SELECT name FROM sqlite_master WHERE type = 'trigger'");
    while (q.Step())
        present.insert(q.Text(0));
    for (const auto& name : FullTextTriggerNames())
        if (!present.count(name))
            return false;
    return true;
}

// One index row per item, the newest included: what a missed trigger or an interrupted fill
// leaves behind shows here. The index keeps one size row per document, which counts cheaply.
// Items waiting for their indexing (FeedItemSearchPending) count as in step.
bool InStepWithItems(Connection& c) {
    return c.QueryInt("SELECT (SELECT COUNT(*) FROM FeedItem) = (SELECT COUNT(*) FROM "
                      "FeedItemSearch_docsize) + (SELECT COUNT(*) FROM FeedItemSearchPending) "
                      "AND ((SELECT max(Id) FROM FeedItem) IS (SELECT max(id) FROM "
                      "FeedItemSearch_docsize) OR (SELECT max(Id) FROM FeedItem) IN (SELECT Id "
                      "FROM FeedItemSearchPending))")
               .value_or(0) == 1;
}

bool NothingPending(Connection& c) {
    return c.QueryInt("SELECT NOT EXISTS (SELECT 1 FROM FeedItemSearchPending)").value_or(0) == 1;
}

// The engine's own check: every word of every item's text, as the view computes it, against
// the index (the rank argument 1 asks for that comparison, not only the index's own structure).
bool IntegrityHolds(Connection& c) {
    c.Execute("INSERT INTO FeedItemSearch (FeedItemSearch, rank) VALUES ('integrity-check', 1)");
    return true;
}

bool Healthy(TSearchIndexCheck depth, Connection& c) {
    // A store busy elsewhere leaves the waiting items for the next search.
    TryIndexPendingItems(c);
    try {
        if (!TriggersPresent(c) || !InStepWithItems(c) || !IndexAnswers(c))
            return false;
        // The engine's check compares the index with every item, waiting ones included.
        return depth == TSearchIndexCheck::Quick || !NothingPending(c) || IntegrityHolds(c);
    } catch (const EDatabaseError&) {
        return false;
    }
}

// The ranking: a word in the title says more about an item than one in its text, and a word in
// its comments less (columns Title, Description, Author, Subject, Comments).
constexpr const char* kRankOrder =
    "bm25(FeedItemSearch, 4.0, 1.0, 2.0, 2.0, 0.5), FeedItem.Id DESC";

constexpr const char* kListed = " AND FeedItem.IsArchived = 0 AND FeedItem.IsRemoved = 0";

// The ids of the unread listed items, ascending.
std::vector<std::int64_t> UnreadListedIds(Connection& c) {
    std::vector<std::int64_t> ids;
    // The conditions are those of idxFeedItemUnreadListed, which lets the engine read that small
    // index alone (and still answer without it, on a store that lacks it).
    Statement q = c.Prepare("SELECT Id FROM FeedItem WHERE FeedItemStatus = 0 AND IsArchived = 0 "
                            "AND IsRemoved = 0 ORDER BY Id");
    while (q.Step())
        ids.push_back(q.Int(0));
    return ids;
}

// How many matches of a text are among `sortedIds`; nothing when the query could not run.
std::optional<int> CountAmong(std::string_view text, const std::vector<std::int64_t>& sortedIds,
                              Connection& c) {
    std::optional<std::string> match = TranslateSearchQuery(text);
    if (!match)
        return std::nullopt;
    try {
        Statement q = c.Prepare("SELECT rowid FROM FeedItemSearch WHERE FeedItemSearch MATCH "
                                ":match ORDER BY rowid");
        q.Bind("match", *match);
        int count = 0;
        auto next = sortedIds.begin();
        while (q.Step() && next != sortedIds.end()) {
            const std::int64_t id = q.Int(0);
            while (next != sortedIds.end() && *next < id)
                ++next;
            if (next != sortedIds.end() && *next == id)
                ++count;
        }
        return count;
    } catch (const EDatabaseError&) {
        return std::nullopt;
    }
}

// The index that holds the listed items in a sort column's order with the id breaking ties
// (idxFeedItemPublishedOrder of BRItemQueries.cpp); empty for a column without one.
std::string_view OrderIndexOf(std::string_view column) {
    return column == "PublishedDate" ? "idxFeedItemPublishedOrder" : "";
}

// The item ids a MATCH expression finds, ascending; the index alone answers this.
std::vector<std::int64_t> MatchingIds(const std::string& match, Connection& c) {
    std::vector<std::int64_t> ids;
    Statement q = c.Prepare("SELECT rowid FROM FeedItemSearch WHERE FeedItemSearch MATCH :match "
                            "ORDER BY rowid");
    q.Bind("match", match);
    while (q.Step())
        ids.push_back(q.Int(0));
    return ids;
}

} // namespace

// --- The index --------------------------------------------------------------------------------

bool SearchIndexAvailable(Connection& c) {
    try {
        return c.TableExists(kFullTextTable) && IndexAnswers(c);
    } catch (const EDatabaseError&) {
        return false;
    }
}

TSearchIndexState CheckSearchIndex(TSearchIndexCheck depth, Connection& c) {
    // The search statements name the indexes they look matches up in.
    if (c.QueryInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name IN "
                   "('idxFeedItemSearchList', 'idxFeedItemUnreadListed')") != 2)
        EnsureItemQueryIndexes(c);
    if (!c.TableExists(kFullTextTable)) {
        EnsureFullTextIndex(c);
        return TSearchIndexState::Created;
    }
    if (Healthy(depth, c))
        return TSearchIndexState::Healthy;
    RecreateFullTextIndex(c);
    return TSearchIndexState::Rebuilt;
}

std::optional<TSearchIndexState> TSearchCatalogue::Prepare(TSearchIndexCheck depth, Connection& c) {
    available_ = false;
    try {
        TSearchIndexState state = CheckSearchIndex(depth, c);
        if (!SearchIndexAvailable(c))
            return std::nullopt;
        available_ = true;
        return state;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

TSearchIndexSize ReadSearchIndexSize(Connection& c) {
    TSearchIndexSize size;
    if (!c.TableExists(kFullTextTable))
        return size;
    size.items = c.QueryInt("SELECT COUNT(*) FROM FeedItemSearch_docsize").value_or(0);
    try {
        // The page statistics table is an optional part of the engine.
        size.bytes =
            c.QueryInt("SELECT SUM(pgsize) FROM dbstat WHERE name LIKE "
                       "'FeedItemSearch%' OR name LIKE 'sqlite_autoindex_FeedItemSearch%'");
    } catch (const EDatabaseError&) {
        size.bytes.reset();
    }
    return size;
}

// --- Queries ------------------------------------------------------------------------------------

std::optional<TItemSource> SearchSource(std::string_view text) {
    std::optional<std::string> match = TranslateSearchQuery(text);
    if (!match)
        return std::nullopt;
    return TItemSource::SearchMatches(std::move(*match));
}

std::optional<std::vector<int>> RunIndexQuery(std::string_view text, std::size_t limit,
                                              Connection& c) {
    std::optional<std::string> match = TranslateSearchQuery(text);
    if (!match)
        return std::nullopt;
    TryIndexPendingItems(c);
    std::string sql = "SELECT FeedItem.Id FROM FeedItemSearch CROSS JOIN FeedItem INDEXED BY "
                      "idxFeedItemSearchList ON FeedItem.Id = FeedItemSearch.rowid WHERE "
                      "FeedItemSearch MATCH :match";
    sql += kListed;
    sql += " ORDER BY ";
    sql += kRankOrder;
    if (limit > 0)
        sql += " LIMIT " + std::to_string(limit);
    try {
        Statement q = c.Prepare(sql);
        q.Bind("match", *match);
        std::vector<int> ids;
        while (q.Step())
            ids.push_back(static_cast<int>(q.Int(0)));
        return ids;
    } catch (const EDatabaseError&) {
        return std::nullopt;
    }
}

std::optional<TItemListing> SearchItems(std::string_view text, bool withGroups,
                                        const TItemSort& sort, const TDateClock& clock,
                                        Connection& c) {
    std::optional<TItemSource> source = SearchSource(text);
    if (!source)
        return std::nullopt;
    try {
        return OpenGroupedItemList(*source, withGroups, sort, clock, c);
    } catch (const EDatabaseError&) {
        return std::nullopt;
    }
}

std::optional<TItemListing> SearchItems(std::string_view text, bool withGroups) {
    return SearchItems(text, withGroups, CurrentItemSort(), SystemDateClock());
}

std::optional<TItemListing> OpenFirstSearchPage(const TItemSource& matches, std::size_t count,
                                                bool withGroups, const TItemSort& sort,
                                                const TDateClock& clock, std::size_t fewestMatches,
                                                Connection& c) {
    const std::string_view orderIndex = OrderIndexOf(sort.Column());
    if (!matches.IsSearch() || matches.Empty() || count == 0 || orderIndex.empty())
        return std::nullopt;
    TryIndexPendingItems(c);
    ReadSnapshot snapshot(c);
    const std::vector<std::int64_t> ids = MatchingIds(matches.MatchExpression(), c);
    if (ids.size() < fewestMatches)
        return std::nullopt;
    // The walk stops after a page: with a match in every few items that is a few hundred steps.
    Statement walk = c.Prepare("SELECT FeedItem.Id, FeedItem.FeedItemStatus FROM FeedItem "
                               "INDEXED BY " +
                               std::string(orderIndex) +
                               " WHERE FeedItem.IsArchived = 0 AND FeedItem.IsRemoved = 0 "
                               "ORDER BY " +
                               BuildItemOrderBy(sort));
    TItemListing page;
    page.sort = sort;
    while (page.list.Count() < count && walk.Step()) {
        const std::int64_t id = walk.Int(0);
        if (!std::binary_search(ids.begin(), ids.end(), id))
            continue;
        page.list.Append(static_cast<int>(id), walk.IsNull(1) ? TItemList::kUnknownStatus
                                                              : static_cast<int>(walk.Int(1)));
    }
    if (withGroups)
        page.groups = CountPageGroups(page.list, sort, clock, c);
    return page;
}

std::optional<TItemListing> OpenFirstSearchPage(const TItemSource& matches, std::size_t count,
                                                bool withGroups) {
    return OpenFirstSearchPage(matches, count, withGroups, CurrentItemSort(), SystemDateClock());
}

std::optional<int> CountUnreadMatches(std::string_view text, Connection& c) {
    std::optional<TItemSource> source = SearchSource(text);
    if (!source)
        return std::nullopt;
    try {
        return CountUnreadIn(*source, c);
    } catch (const EDatabaseError&) {
        return std::nullopt;
    }
}

// --- Search folders -----------------------------------------------------------------------------

std::vector<TSearchFolderCount> RecountSearchFolders(Connection& c) {
    std::vector<TSearchFolderCount> counts;
    TryIndexPendingItems(c);
    ReadSnapshot snapshot(c);
    std::optional<TBRNodeBounds> searchFolders = FindNodeOfType(ntSearchFolders, c);
    if (!searchFolders)
        return counts;
    Statement q = c.Prepare("SELECT Id, Description FROM Feed WHERE Type = :Type AND LI > :LI AND "
                            "RI < :RI ORDER BY LI");
    q.Bind("Type", ntSearchFolder)
        .Bind("LI", searchFolders->leftIndex)
        .Bind("RI", searchFolders->rightIndex);
    while (q.Step())
        counts.push_back({static_cast<int>(q.Int(0)), q.IsNull(1) ? std::string() : q.Text(1), {}});
    if (counts.empty())
        return counts;
    // Looking each folder's matches up in the item table costs more than everything else put
    // together (a common word matches a third of the store, fifty folders millions of items).
    // The unread listed items are read once instead, and each folder's matches, which the index
    // gives in id order, are counted against them in one merging pass.
    const std::vector<std::int64_t> unread = UnreadListedIds(c);
    for (auto& folder : counts)
        folder.unread = CountAmong(folder.query, unread, c);
    return counts;
}

std::unique_ptr<TBRFeed> AddSearchFolder(const std::string& keywords, int parentId, Connection& c) {
    std::optional<TBRNodeBounds> searchFolders = FindNodeOfType(ntSearchFolders, c);
    if (!searchFolders)
        throw ETreeError("there is no \"Search Folders\" folder");
    if (parentId >= 0 && parentId != searchFolders->id) {
        std::optional<TBRNodeBounds> parent = ReadNodeBounds(parentId, c);
        const bool inside = parent && parent->type == ntFolder &&
                            parent->leftIndex > searchFolders->leftIndex &&
                            parent->rightIndex < searchFolders->rightIndex;
        if (!inside)
            throw ETreeError("a search folder goes into \"Search Folders\" or a folder inside it");
    }
    TAddNodeOptions options;
    options.targetNodeId = parentId >= 0 ? parentId : searchFolders->id;
    return AddNode(keywords, ntSearchFolder, "", "", "", options, c);
}

} // namespace brontle
