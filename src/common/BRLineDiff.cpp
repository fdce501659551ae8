/*
 * Marks each line of two texts that lies outside a longest common subsequence of lines, found with
 * a table of suffix lengths and one greedy walk. Identical leading and trailing lines are trimmed
 * first, which shrinks the table.
 */
#include "common/BRLineDiff.h"

#include <algorithm>

namespace brontle {

TLineDifferences DifferingLines(const std::vector<std::string>& before,
                                const std::vector<std::string>& after) {
    TLineDifferences result{std::vector<bool>(before.size(), false),
                            std::vector<bool>(after.size(), false)};
    // The common start and end are the same in both; only the middle is compared.
    std::size_t start = 0;
    while (start < before.size() && start < after.size() && before[start] == after[start])
        ++start;
    std::size_t endBefore = before.size(), endAfter = after.size();
    while (endBefore > start && endAfter > start && before[endBefore - 1] == after[endAfter - 1]) {
        --endBefore;
        --endAfter;
    }
    const std::size_t n = endBefore - start, m = endAfter - start;
    // With one middle empty, the other is wholly added or removed. Past the limit, the table of
    // (n+1)(m+1) counts, about 16 MB at 2000 lines each, is not built.
    if (n == 0 || m == 0 || n > kMaxComparedLines || m > kMaxComparedLines) {
        std::fill(result.before.begin() + static_cast<std::ptrdiff_t>(start),
                  result.before.begin() + static_cast<std::ptrdiff_t>(endBefore), true);
        std::fill(result.after.begin() + static_cast<std::ptrdiff_t>(start),
                  result.after.begin() + static_cast<std::ptrdiff_t>(endAfter), true);
        return result;
    }
    // Lengths of the longest common runs of the suffixes, then one walk along them.
    std::vector<std::vector<unsigned>> common(n + 1, std::vector<unsigned>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            common[i][j] = before[start + i] == after[start + j]
                               ? common[i + 1][j + 1] + 1
                               : std::max(common[i + 1][j], common[i][j + 1]);
    std::size_t i = 0, j = 0;
    while (i < n && j < m) {
        if (before[start + i] == after[start + j]) {
            ++i;
            ++j;
        } else if (common[i + 1][j] >= common[i][j + 1]) {
            result.before[start + i++] = true;
        } else {
            result.after[start + j++] = true;
        }
    }
    for (; i < n; ++i)
        result.before[start + i] = true;
    for (; j < m; ++j)
        result.after[start + j] = true;
    return result;
}

} // namespace brontle
