#pragma once
// Version numbers of releases: dotted decimal numbers ("2.0.10.0"), compared number by number, so
// that 2.0.10 is newer than 2.0.9. Missing trailing numbers count as 0 ("2.0" equals "2.0.0.0").
#include <optional>
#include <string_view>

namespace brontle {

// Below 0 when a is older than b, 0 when they are the same release, above 0 when a is newer.
// Nothing when either text is not a dotted number (empty, letters, an empty part, a number too
// large): such a version is never taken for a newer one.
std::optional<int> CompareVersions(std::string_view a, std::string_view b);

// True only when available is a well-formed version newer than current.
bool IsNewerVersion(std::string_view available, std::string_view current);

} // namespace brontle
