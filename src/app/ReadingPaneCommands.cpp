#include "app/ReadingPaneCommands.h"

#include "common/BRUri.h"

#include <charconv>

namespace brontle {

namespace {
// Reads the title as the query of an address, so that the parameters are found the same way as
// in any address: the text after "name=" up to the next "&", not decoded.
constexpr std::string_view kPrefix = "http://brontle.invalid/";
} // namespace

std::optional<TPageCommand> ParsePageCommand(std::string_view title, int securityKey) {
    const std::size_t at = title.find(kPageCommandMarker);
    if (title.empty() || at == std::string_view::npos)
        return std::nullopt;
    const TBRUri uri(std::string(kPrefix) + std::string(title.substr(at)));
    std::string type, id, key;
    uri.GetParam("Type", type);
    uri.GetParam("Id", id);
    if (!uri.GetParam("SecurityKey", key) || key != std::to_string(securityKey))
        return std::nullopt;

    TPageCommand command;
    int value = 0;
    const char* end = id.data() + id.size();
    auto [ptr, ec] = std::from_chars(id.data(), end, value);
    if (id.empty() || ec != std::errc() || ptr != end)
        throw EPageCommandError("'" + id + "' is not a valid integer value");
    command.itemId = value;
    if (type == "MarkAsRead")
        command.type = TPageCommandType::MarkAsRead;
    else if (type == "MarkAsUnread")
        command.type = TPageCommandType::MarkAsUnread;
    else if (type == "Delete")
        command.type = TPageCommandType::Delete;
    return command;
}

} // namespace brontle
