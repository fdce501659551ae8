#pragma once
// The page command channel. A rendered item page talks to the program by setting its document
// title to a text holding "BrontleCommand?Type=<type>&Id=<item id>&SecurityKey=<key>". The key
// is drawn anew for every display and written only into that display's page, so a page shown
// earlier, a web page or anything that cannot read the current page cannot send commands.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brontle {

inline constexpr std::string_view kPageCommandMarker = "BrontleCommand?Type=";

enum class TPageCommandType { MarkAsRead, MarkAsUnread, Delete, Unknown };

struct TPageCommand {
    TPageCommandType type = TPageCommandType::Unknown;
    int itemId = -1;
};

// A command whose key is right but whose "Id" is not a whole number.
struct EPageCommandError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The command a title carries, when it carries one with the current key (decimal). Titles
// without the marker and titles with a wrong or missing key give nothing; an unknown type gives
// TPageCommandType::Unknown. Raises EPageCommandError for a right key with a bad "Id".
std::optional<TPageCommand> ParsePageCommand(std::string_view title, int securityKey);

} // namespace brontle
