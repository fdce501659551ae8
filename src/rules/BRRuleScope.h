#pragma once
// Where an item lies in the tree, as rule scopes ask it: the node the item is stored under and
// every node above it. Read at the time the rules run, so a folder's scope takes in feeds that
// were added to it after the rule was written.
#include "store/BRDatabase.h"

#include <span>
#include <unordered_map>
#include <vector>

namespace brontle {

// The node and its ancestors, the node first; empty for an unknown node.
std::vector<int> NodeAndAncestors(int nodeId, Connection& connection = SharedConnection());

// The node and those of `candidates` that are the node or lie above it: what NodeAndAncestors
// says of the candidates, found by reading only their rows and the node's, where
// NodeAndAncestors reads the tree before the node (it still does for hundreds of candidates).
// Empty for an unknown node.
std::vector<int> NodeAndHoldersAmong(int nodeId, std::span<const int> candidates,
                                     Connection& connection = SharedConnection());

// The same for many nodes, from one reading of the tree (for runs over stored items).
class TRuleTreePlaces {
public:
    explicit TRuleTreePlaces(Connection& connection = SharedConnection());
    const std::vector<int>& Of(int nodeId);

private:
    struct TBounds {
        int id;
        int left;
        int right;
    };
    std::vector<TBounds> rows_; // in tree order
    std::unordered_map<int, std::vector<int>> cache_;
};

} // namespace brontle
