#include "store/BRRetention.h"

#include "settings/BROptions.h"
#include "store/BRFeeds.h"
#include "store/BRFreePages.h"
#include "store/BRItemOps.h"
#include "store/BRTree.h"

namespace brontle {

namespace {

// The items of one node that the policy takes, older than the cut-off: by their first-seen time
// in a feed, by the time they were deleted in "Deleted Items". Items without that time are left
// alone: their age is unknown.
std::vector<int> ItemsToTake(int nodeId, bool inDeletedItems, double cutOff,
                             const TRetentionPolicy& policy, Connection& connection) {
    std::string sql = inDeletedItems
                          ? "SELECT FeedItem.Id FROM FeedItem JOIN ItemDeletion ON "
                            "ItemDeletion.FeedItemId = FeedItem.Id "
                            "WHERE FeedId = :FeedId AND IsRemoved = 0 AND IsArchived = 0 AND "
                            "ItemDeletion.DeletedAt < :CutOff"
                          : "SELECT Id FROM FeedItem WHERE FeedId = :FeedId AND IsRemoved = 0 AND "
                            "IsArchived = 0 AND FirstSeen IS NOT NULL AND FirstSeen > 0 AND "
                            "FirstSeen < :CutOff";
    // Reading states only: the states of weblog posts are never an item to clean up.
    sql += policy.includeUnread ? " AND FeedItemStatus IN (0, 1, 2)" : " AND FeedItemStatus = 2";
    if (!policy.includeFlagged)
        sql += " AND (FlagStatus IS NULL OR FlagStatus = 0)";
    sql += " ORDER BY Id";
    Statement q = connection.Prepare(sql);
    q.Bind("FeedId", nodeId).Bind("CutOff", cutOff);
    std::vector<int> ids;
    while (q.Step())
        ids.push_back(static_cast<int>(q.Int(0)));
    return ids;
}

struct Source {
    int id = -1;
    std::string title;
};

// The feeds outside "Deleted Items", in tree order.
std::vector<Source> LiveFeeds(Connection& connection) {
    Statement q =
        connection.Prepare("SELECT Id, UserEditedTitle, Title FROM Feed WHERE Type = :Type AND "
                           "(IsDeleted IS NULL OR IsDeleted = 0) ORDER BY LI");
    q.Bind("Type", NodeTypeCode(ntFeed));
    std::vector<Source> feeds;
    while (q.Step()) {
        std::string title = q.Text(1);
        feeds.push_back({static_cast<int>(q.Int(0)), title.empty() ? q.Text(2) : title});
    }
    return feeds;
}

bool StopAsked(const TRetentionRun& run) {
    return run.stop != nullptr && run.stop->load();
}

} // namespace

std::optional<TRetentionPolicy> RetentionPolicyFromSettings(const TBROptions& settings) {
    if (!settings.GetAutoDelete())
        return std::nullopt;
    TRetentionPolicy policy;
    policy.days = settings.GetAutoArchiveDays();
    // "Older than 0 days" would take everything the moment it arrives: no span, no deletion.
    if (policy.days < 1)
        return std::nullopt;
    policy.includeUnread = settings.GetIncludeUnread();
    policy.includeFlagged = settings.GetIncludeFlagged();
    return policy;
}

TRetentionResult ApplyRetention(const TRetentionPolicy& policy, const TRetentionRun& run,
                                Connection& connection) {
    TRetentionResult result;
    if (policy.days < 1)
        return result;
    auto deletedItems = FindNodeOfType(ntDeletedItems, connection);
    if (!deletedItems)
        return result;
    const double now = run.now != 0 ? run.now : DatabaseNow();
    const double cutOff = now - policy.days;

    // What has waited in "Deleted Items" longer than the span goes for good, before this run
    // adds to it: an item moved there now stays restorable for a span like any other. A store
    // whose schema is not brought up to date yet has no deletion times: nothing goes for good.
    if (connection.TableExists("ItemDeletion")) {
        std::vector<int> ids = ItemsToTake(deletedItems->id, true, cutOff, policy, connection);
        if (!ids.empty()) {
            if (!run.dryRun)
                DeleteItems(ids, true, connection);
            result.deletedForGood = static_cast<int>(ids.size());
            auto title = connection.Prepare("SELECT Title FROM Feed WHERE Id = :Id");
            title.Bind("Id", deletedItems->id);
            result.nodes.push_back({deletedItems->id, title.Step() ? title.Text(0) : std::string(),
                                    result.deletedForGood});
        }
    }

    for (const Source& feed : LiveFeeds(connection)) {
        if (StopAsked(run)) {
            result.stopped = true;
            break;
        }
        std::vector<int> ids = ItemsToTake(feed.id, false, cutOff, policy, connection);
        if (ids.empty())
            continue;
        if (!run.dryRun)
            DeleteItems(ids, false, connection);
        result.movedToDeletedItems += static_cast<int>(ids.size());
        result.nodes.push_back({feed.id, feed.title, static_cast<int>(ids.size())});
    }

    if (!run.dryRun)
        result.pagesReclaimed = ReclaimFreePages(connection);
    return result;
}

} // namespace brontle
