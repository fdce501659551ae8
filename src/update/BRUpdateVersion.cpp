/*
 * Parses dotted decimal version texts into lists of numbers and compares the lists part by part.
 * CompareVersions runs both texts through VersionNumbers, counts a missing trailing part as 0 and
 * returns -1, 0 or 1. IsNewerVersion is true only for a positive result, so malformed text never
 * counts as newer.
 */
#include "update/BRUpdateVersion.h"

#include <cstdint>
#include <vector>

namespace brontle {

namespace {

// Returns nothing for empty text, an empty part ("2..1", ".5", "3."), a non-digit, or a part
// longer than nine digits. For example, " 2.0.10 " gives {2, 0, 10}.
std::optional<std::vector<std::uint64_t>> VersionNumbers(std::string_view text) {
    // Blanks around the whole text are forgiven; inside it they are not.
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    if (text.empty())
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        const std::string_view part = text.substr(
            start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        // Nine digits keep every part far from overflow.
        if (part.empty() || part.size() > 9)
            return std::nullopt;
        std::uint64_t value = 0;
        for (const char c : part) {
            if (c < '0' || c > '9')
                return std::nullopt;
            value = value * 10 + static_cast<std::uint64_t>(c - '0');
        }
        numbers.push_back(value);
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    return numbers;
}

} // namespace

std::optional<int> CompareVersions(std::string_view a, std::string_view b) {
    const auto left = VersionNumbers(a);
    const auto right = VersionNumbers(b);
    if (!left || !right)
        return std::nullopt;
    const std::size_t parts = std::max(left->size(), right->size());
    for (std::size_t i = 0; i < parts; ++i) {
        const std::uint64_t x = i < left->size() ? (*left)[i] : 0;
        const std::uint64_t y = i < right->size() ? (*right)[i] : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

bool IsNewerVersion(std::string_view available, std::string_view current) {
    const std::optional<int> order = CompareVersions(available, current);
    // A nullopt result, meaning either text was malformed, gives false.
    return order && *order > 0;
}

} // namespace brontle
