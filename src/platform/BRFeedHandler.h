#pragma once
// The reader as the desktop's handler of feed: links.
//
// The handler is an XDG desktop entry `brontle-reader.desktop` in $XDG_DATA_HOME/applications
// made the default for feed: links in $XDG_CONFIG_HOME/mimeapps.list. A feed: link then starts
// the program with "/s" and the link as one argument. The entry has the same id and says the
// same as the one a package installs, so the user's copy, which hides the installed one, still
// offers the program for feed and OPML files.
#include <string>

namespace brontle {

inline constexpr const char* kFeedHandlerDesktopId = "brontle-reader.desktop";
inline constexpr const char* kFeedSchemeMimeType = "x-scheme-handler/feed";
// Every type the desktop entry claims; the build reads this line for the installed entry.
inline constexpr const char* kReaderMimeTypes =
    "x-scheme-handler/feed;application/rss+xml;application/atom+xml;text/x-opml+xml;";

// The desktop entry the desktop opens feed: links with, found the way `xdg-mime query default`
// finds it: the mimeapps.list files (the current desktop's first), then the system's
// defaults.list and mimeinfo.cache, then any entry claiming the type. Empty when there is none.
std::string DefaultFeedHandlerId();

// The Exec line of the desktop entry that is the default handler of feed: links, or empty text
// when there is none (no association, or its desktop entry cannot be found).
std::string GetFeedHandlerCommand();

// True when the default handler runs `programPath` (the Exec line starts with the path, bare or
// quoted, followed by a blank or the end).
bool IsDefaultFeedHandler(const std::string& programPath);

// The Exec value written for `programPath`: the path (quoted when the desktop-entry rules need
// it), " /s %u".
std::string FeedHandlerExecLine(const std::string& programPath);

// Writes the desktop entry and makes it the default handler, keeping every other line of
// mimeapps.list. Throws std::runtime_error when a file cannot be written.
void RegisterFeedHandler(const std::string& programPath);

} // namespace brontle
