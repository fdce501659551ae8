#pragma once
// The automatic deletion of old items ("Automatically delete items older than"): items that
// arrived longer ago than the chosen span leave their feeds for "Deleted Items", exactly as the
// user's Delete moves them, and items that have waited in "Deleted Items" longer than the span
// (see BRDeletionTimes.h) are deleted for good, as the user's Delete does there. Afterwards the
// free pages of the file go back to the file system where the database allows it (see
// BRFreePages.h).
//
// The age of an item is its first-seen time, not its published date: an item is kept at least
// the span after it arrived, so a feed that delivers old articles never loses them before they
// could be read. Only items of feeds are taken; items the user moved into folders stay, and so
// do weblog posts and the contents of feeds that are themselves in "Deleted Items".
#include "store/BRDatabase.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brontle {

class TBROptions;

struct TRetentionPolicy {
    int days = 0;                // items older than this many days go
    bool includeUnread = false;  // unread items (and read items with new comments) go too
    bool includeFlagged = false; // flagged items go too
};

// The policy of the settings AutoDelete, AutoArchiveTimeAmount/-Span, IncludeUnread and
// IncludeFlagged; nothing when the deletion is off or the span is not at least one day.
std::optional<TRetentionPolicy> RetentionPolicyFromSettings(const TBROptions& settings);

// What one run took from one node: a feed (items moved to "Deleted Items") or "Deleted Items"
// itself (items deleted for good).
struct TRetentionCount {
    int nodeId = -1;
    std::string title; // the user's title when set
    int items = 0;
};

struct TRetentionResult {
    std::vector<TRetentionCount> nodes; // in tree order; only nodes that lost items
    int movedToDeletedItems = 0;
    int deletedForGood = 0;
    std::int64_t pagesReclaimed = 0;
    bool stopped = false; // asked to stop before every node was done

    int total() const { return movedToDeletedItems + deletedForGood; }
};

struct TRetentionRun {
    double now = 0;      // 0: DatabaseNow()
    bool dryRun = false; // count only: nothing is changed
    // Looked at between nodes; a run that is stopped keeps what it did so far.
    const std::atomic<bool>* stop = nullptr;
};

// Applies the policy. Each node is one transaction, so the window's own writes wait for one
// feed at most. Nothing happens without a "Deleted Items" folder.
TRetentionResult ApplyRetention(const TRetentionPolicy& policy, const TRetentionRun& run = {},
                                Connection& connection = SharedConnection());

} // namespace brontle
