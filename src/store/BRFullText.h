#pragma once
// The full-text index of items: the FTS5 table FeedItemSearch, one row per FeedItem with
// rowid = FeedItem.Id and the columns Title, Description, Author, Subject and Comments (the
// authors, titles, subjects and texts of the item's comments, oldest first). HTML is reduced to
// its text before it is indexed, so markup never matches a search.
//
// The index keeps only its word lists, not a second copy of the texts: the view
// FeedItemSearchSource computes the indexed values from FeedItem and Comment whenever the
// engine needs them. Triggers on FeedItem and Comment keep the index in step inside the same
// transaction as the change itself; an item leaves the index with the values the view shows
// before the change, so the view and the triggers must compute them alike.
//
//     SELECT rowid FROM FeedItemSearch WHERE FeedItemSearch MATCH :query ORDER BY rank
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct sqlite3;

namespace brontle {

class Connection;

inline constexpr std::string_view kFullTextTable = "FeedItemSearch";

// The text of HTML as the index keeps it: tags, scripts and style sheets removed, character
// references decoded. Plain text passes through unchanged.
std::string SearchText(std::string_view html);
// The same appended to `out`: a caller that works through many texts keeps one buffer.
void AppendSearchText(std::string& out, std::string_view html);

// Search texts worked out ahead, on other threads, for the texts an insert is about to index:
// while the object lives, the SearchText function of this thread's statements answers a text it
// holds from it instead of working it out again (under the insert lock, where refreshes take
// turns). A text it does not hold is worked out as usual, so the answers are the same either
// way. Each pair is (text, SearchText(text)); both must outlive the object. Objects nest.
class TScopedPreparedSearchTexts {
public:
    explicit TScopedPreparedSearchTexts(
        const std::vector<std::pair<std::string_view, std::string_view>>& texts);
    ~TScopedPreparedSearchTexts();
    TScopedPreparedSearchTexts(const TScopedPreparedSearchTexts&) = delete;
    TScopedPreparedSearchTexts& operator=(const TScopedPreparedSearchTexts&) = delete;

    // The search text prepared for `text` here or in an enclosing object; none when not held.
    std::optional<std::string_view> Find(std::string_view text) const;

private:
    std::unordered_map<std::string_view, std::string_view> texts_;
    const TScopedPreparedSearchTexts* previous_;
};

// Registers the store's SQL functions (SearchText) on a connection; every Connection does this.
void RegisterStoreFunctions(sqlite3* db);

// The statements that create the table and its triggers.
const std::vector<std::string>& FullTextSchemaStatements();

// Creates the table, its view and triggers when missing and fills a new table from the stored
// items and comments; an index of the earlier form, which kept a copy of the texts, is made
// again. Returns true when the table was created now.
bool EnsureFullTextIndex(Connection& connection);

// Sets how the engine merges the index's segments; stored in the table, done once when it is
// made.
void TuneFullTextIndex(Connection& connection);

// Empties the table and fills it again from the stored items and comments.
void RebuildFullTextIndex(Connection& connection);

// Items stored while a TScopedDeferredSearchIndex is in force on the storing thread go into
// FeedItemSearchPending instead of the index: a refresh of many feeds stores its items sooner,
// and they are indexed later in one piece, which costs less than piece by piece between the
// inserts. Whatever reads the index calls TryIndexPendingItems first, so a search finds them
// all the same. Items changed or deleted while waiting are indexed as they are then, or not at all.
class TScopedDeferredSearchIndex {
public:
    explicit TScopedDeferredSearchIndex(bool defer = true);
    ~TScopedDeferredSearchIndex();
    TScopedDeferredSearchIndex(const TScopedDeferredSearchIndex&) = delete;
    TScopedDeferredSearchIndex& operator=(const TScopedDeferredSearchIndex&) = delete;

private:
    bool previous_;
};

// Indexes the waiting items, in one transaction under ItemInsertLock(); returns how many there
// were. Does nothing inside a transaction of the caller (a reader's snapshot cannot write).
int IndexPendingItems(Connection& connection);

// The same for a search, which must not wait for writers or fail because of them: when the
// lock or the store is taken by another writer right now, nothing is done and false comes back
// (the waiting items are found by a later search), nor inside a transaction of the caller. True
// when nothing is left waiting.
bool TryIndexPendingItems(Connection& connection);

// Drops the table, whatever state it is in, and makes and fills it again with its triggers, in
// one transaction. Emptying a damaged index row by row can fail on the damage itself; dropping
// it cannot.
void RecreateFullTextIndex(Connection& connection);

// The names of the triggers that keep the table in step.
const std::vector<std::string>& FullTextTriggerNames();

} // namespace brontle
