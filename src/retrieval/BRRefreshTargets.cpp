#include "retrieval/BRRefreshTargets.h"

#include "store/BRFeedHealth.h"
#include "store/BRFeeds.h"
#include "store/BRTree.h"

#include <set>

namespace brontle {

namespace {

bool HoldsNoSubscriptions(TBRNodeType type) {
    return type == ntDeletedItems || type == ntSearchFolders || type == ntWeblogAccounts ||
           type == ntItems || type == ntReserved;
}

// The feeds among rows[first, last) (tree order), skipping the subtrees of the special folders.
std::vector<int> FeedsIn(const std::vector<TBRTreeRow>& rows, std::size_t first, std::size_t last,
                         const std::function<bool()>& cancelled) {
    std::vector<int> ids;
    int skipUntil = -1; // RI of the special folder being skipped
    for (std::size_t i = first; i < last; ++i) {
        if (cancelled && cancelled())
            break;
        const TBRTreeRow& row = rows[i];
        if (skipUntil >= 0 && row.leftIndex < skipUntil)
            continue;
        skipUntil = -1;
        if (HoldsNoSubscriptions(row.type))
            skipUntil = row.rightIndex;
        else if (row.type == ntFeed)
            ids.push_back(row.id);
    }
    return ids;
}

// Feeds kept in step with an online reader's server are fetched by that server, never here.
std::vector<int> WithoutSyncedFeeds(std::vector<int> ids, Connection& connection) {
    if (ids.empty() || !connection.TableExists("SyncNode"))
        return ids;
    std::set<int> synced;
    Statement q = connection.Prepare("SELECT NodeId FROM SyncNode WHERE Kind = 1");
    while (q.Step())
        synced.insert(static_cast<int>(q.Int(0)));
    std::erase_if(ids, [&](int id) { return synced.count(id) > 0; });
    return ids;
}

} // namespace

std::vector<int> FeedsToRefresh(int nodeId, Connection& connection) {
    auto node = ReadNodeBounds(nodeId, connection);
    if (!node)
        return {};
    if (node->type == ntFeed)
        return WithoutSyncedFeeds({node->id}, connection);
    if (node->type != ntFolder && node->type != ntFeeds && node->type != ntNewsbox)
        return {};
    auto rows = LoadTreeRows(connection);
    std::size_t first = rows.size(), last = rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].id == nodeId)
            first = i + 1;
        else if (first < rows.size() && i >= first && rows[i].leftIndex > node->rightIndex) {
            last = i;
            break;
        }
    }
    // A folder's refresh is a bulk one: the feeds switched off stay out, as in Refresh All.
    return first < rows.size()
               ? WithoutRefreshDisabled(
                     WithoutSyncedFeeds(FeedsIn(rows, first, last, {}), connection), connection)
               : std::vector<int>{};
}

std::vector<int> FeedsForRefreshAll(Connection& connection,
                                    const std::function<bool()>& cancelled) {
    auto rows = LoadTreeRows(connection);
    return WithoutRefreshDisabled(
        WithoutSyncedFeeds(FeedsIn(rows, 0, rows.size(), cancelled), connection), connection);
}

} // namespace brontle
