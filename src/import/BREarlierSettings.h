#pragma once
// The earlier version's settings file, "UserOptions2.xml", carried over into the settings: read
// as plain text (its lines joined) and searched with one pattern per setting.
#include <optional>
#include <string>
#include <vector>

namespace brontle {

class TBROptions;

// Applies the settings found in the file's text. A flag sets its key to whether its element says
// "true" (a missing element turns the key off); a value acts only when its element is there. A
// value that does not convert (a number that is no number) leaves its key alone and adds a line
// to `problems` instead of ending the import. DisplayTutorial is turned off at the end.
void ApplyEarlierSettings(const std::string& text, TBROptions& settings,
                          std::vector<std::string>& problems);

// The interval code of DefaultRefresh for a refresh period of the earlier version in seconds:
// the eleven periods it offered map to their codes, 0 to "Never"; any other positive period to
// the code of the nearest listed interval. Nothing for a negative period.
std::optional<int> RefreshCodeOfSeconds(long long seconds);

} // namespace brontle
