/*
 * Answers which tree nodes hold a given node, using the LI and RI bounds stored on each Feed row:
 * node A holds node F when A.LI <= F.LI and A.RI >= F.RI, so every node holds itself.
 * NodeAndAncestors lets the database find the holders with a self-join. NodeAndHoldersAmong reads
 * only the node's row and the candidates' rows and compares their bounds in memory, and hands long
 * candidate lists to NodeAndAncestors. TRuleTreePlaces reads every row once, answers any number of
 * nodes from that reading and keeps each answer. Each result puts the node first.
 */
#include "rules/BRRuleScope.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace brontle {

// Every row whose bounds enclose the node's row comes back, the node's own row included. Sorting
// by LI descending puts the node first and then each holder from the nearest outward. With root
// 1..10, folder 2..7 and feed 3..4, the feed gives [feed, folder, root]. An unknown id matches no
// f row, so the result is empty.
std::vector<int> NodeAndAncestors(int nodeId, Connection& connection) {
    std::vector<int> nodes;
    Statement q = connection.Cached(
        "SELECT a.Id FROM Feed AS f JOIN Feed AS a ON a.LI <= f.LI AND a.RI >= f.RI "
        "WHERE f.Id = :Id ORDER BY a.LI DESC");
    q.Bind("Id", nodeId);
    while (q.Step())
        nodes.push_back(static_cast<int>(q.Int(0)));
    q.Reset();
    return nodes;
}

std::vector<int> NodeAndHoldersAmong(int nodeId, std::span<const int> candidates,
                                     Connection& connection) {
    // One row looked up by its key per node, joined without the temporary table a list after IN
    // would make; the engine takes only so many parts in one compound statement.
    constexpr std::size_t kMostParts = 400;
    // At 400 candidates or more, the compound statement would have more parts than the engine
    // takes. The whole chain is read instead and filtered in memory.
    if (candidates.size() >= kMostParts) {
        std::vector<int> nodes = NodeAndAncestors(nodeId, connection);
        // The node itself is kept whether or not it is a candidate, as in the shorter path below.
        std::erase_if(nodes, [&](int node) {
            return node != nodeId &&
                   std::find(candidates.begin(), candidates.end(), node) == candidates.end();
        });
        return nodes;
    }
    // Only nodeId is bound. The candidates are ints written into the text with to_string, one part
    // each.
    std::string sql = "SELECT Id, LI, RI FROM Feed WHERE Id = :Id";
    for (int candidate : candidates)
        sql += " UNION ALL SELECT Id, LI, RI FROM Feed WHERE Id = " + std::to_string(candidate);
    struct TBounds {
        int id;
        std::int64_t left;
        std::int64_t right;
    };
    std::vector<TBounds> rows;
    Statement q = connection.Cached(sql);
    q.Bind("Id", nodeId);
    while (q.Step())
        rows.push_back({static_cast<int>(q.Int(0)), q.Int(1), q.Int(2)});
    q.Reset();
    auto self = std::find_if(rows.begin(), rows.end(),
                             [nodeId](const TBounds& row) { return row.id == nodeId; });
    // Without the node's own row there is nothing to compare against, so an unknown node gives an
    // empty list whatever the candidates are.
    if (self == rows.end())
        return {};
    std::vector<int> nodes{nodeId};
    // A candidate equal to nodeId is skipped because the node is already first. UNION ALL keeps
    // repeated candidates, so a candidate listed twice is added twice. Holders follow the order of
    // the returned rows, not depth.
    for (const TBounds& row : rows)
        if (row.id != nodeId && row.left <= self->left && row.right >= self->right)
            nodes.push_back(row.id);
    return nodes;
}

// Rows come in LI order, so every holder of a node lies before it in rows_. Changes to the tree
// after construction are not seen.
TRuleTreePlaces::TRuleTreePlaces(Connection& connection) {
    Statement q = connection.Cached("SELECT Id, LI, RI FROM Feed ORDER BY LI");
    while (q.Step())
        rows_.push_back(
            {static_cast<int>(q.Int(0)), static_cast<int>(q.Int(1)), static_cast<int>(q.Int(2))});
    q.Reset();
}

const std::vector<int>& TRuleTreePlaces::Of(int nodeId) {
    auto found = cache_.find(nodeId);
    if (found != cache_.end())
        return found->second;
    std::vector<int> nodes;
    auto self = std::find_if(rows_.begin(), rows_.end(),
                             [nodeId](const TBounds& row) { return row.id == nodeId; });
    if (self != rows_.end()) {
        nodes.push_back(self->id);
        // Walking backward from the node, the first enclosing row met has the largest LI, that is
        // the nearest parent. Holders are therefore pushed nearest first, matching
        // NodeAndAncestors.
        for (auto it = std::make_reverse_iterator(self); it != rows_.rend(); ++it)
            if (it->left < self->left && it->right > self->right)
                nodes.push_back(it->id);
    }
    // An unknown node's empty answer is cached as well. References stay valid while cache_ grows,
    // because unordered_map does not move its elements on rehash.
    return cache_.emplace(nodeId, std::move(nodes)).first->second;
}

} // namespace brontle
