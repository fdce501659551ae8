#pragma once
// Checks of the nested-set rules over a list of (LI, RI) ranges.
#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace brontle::test {

// Empty when the ranges form a nested set: LI < RI on every row, every number used once, and
// any two ranges either disjoint or one inside the other. Otherwise the first fault found.
inline std::string NestedSetFault(const std::map<int, std::pair<int, int>>& rows) {
    std::set<int> used;
    std::vector<std::pair<int, int>> ranges;
    for (const auto& [id, range] : rows) {
        if (range.first >= range.second)
            return "row " + std::to_string(id) + " has LI >= RI";
        if (!used.insert(range.first).second || !used.insert(range.second).second)
            return "row " + std::to_string(id) + " reuses an index";
        ranges.push_back(range);
    }
    std::sort(ranges.begin(), ranges.end());
    std::vector<int> open; // right indices of the ranges we are inside
    for (const auto& [left, right] : ranges) {
        while (!open.empty() && open.back() < left)
            open.pop_back();
        if (!open.empty() && right > open.back()) {
            std::ostringstream s;
            s << "range " << left << ".." << right << " crosses the end " << open.back();
            return s.str();
        }
        open.push_back(right);
    }
    return {};
}

} // namespace brontle::test
