#pragma once
// Which lines of two texts differ: the lines outside their longest common run of lines, so that
// two versions shown side by side can mark what one has and the other has not.
#include <string>
#include <vector>

namespace brontle {

struct TLineDifferences {
    std::vector<bool> before; // per line of the first text: not in the other
    std::vector<bool> after;  // per line of the second text: not in the first
};

// Compares line by line. Past kMaxComparedLines lines between the common start and end, the
// middle is marked changed as a whole rather than compared (the work grows with the square).
inline constexpr std::size_t kMaxComparedLines = 2000;
TLineDifferences DifferingLines(const std::vector<std::string>& before,
                                const std::vector<std::string>& after);

} // namespace brontle
