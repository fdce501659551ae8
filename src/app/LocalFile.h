#pragma once
// Local files that the desktop hands to the reader ("Open With", a double-click on a saved feed
// or subscription list): which argument names one, and what the file holds.
//
// A file is never subscribed to: a subscription is refreshed from the web, not from the disk.
// A subscription list is offered for import; a feed is shown as a page of its items, and the
// web address it names as its own (if any) is offered for subscription instead.
#include "store/BRFeeds.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

namespace brontle {

// The local path an argument names: an absolute path as it is, a "file:" address as its path
// (escapes decoded). Nothing for anything else (web and feed: addresses, relative paths, empty).
std::optional<std::string> LocalPathOfArgument(const std::string& argument);

// Files above this size are not read, as a download above it is stopped.
std::size_t MaxLocalFileBytes();

enum class TLocalFileKind {
    Missing,     // nothing at the path
    NotAFile,    // a folder, a device, a socket...
    Unreadable,  // no permission, or reading failed
    TooLarge,    // above MaxLocalFileBytes
    Opml,        // a subscription list (an "opml" root with a "body")
    Feed,        // RSS, RDF or Atom that the feed parsers read
    Unsupported, // anything else, and a feed whose content the parser refuses
};

struct TLocalFile {
    TLocalFileKind kind = TLocalFileKind::Missing;
    std::string path;
    // For a feed: the parsed document (items included) and the web address the feed gives as
    // its own (atom:link rel="self", or the RDF channel's rdf:about); empty when it names none
    // or names something that is not a web address.
    std::unique_ptr<TBRFeed> feed;
    std::string selfAddress;
    // Why the file cannot be used, for the user; empty for Opml and Feed.
    std::string error;
};

// Reads the file at an absolute path (at most maxBytes) and classifies it by its content. Never
// throws; every failure is a kind with its message.
TLocalFile ReadLocalFile(const std::string& path, std::size_t maxBytes = MaxLocalFileBytes());

// The question asked before a subscription list opened from the desktop is imported.
std::string OpmlImportQuestion(const std::string& path);
// What the status bar says while a local feed file is shown.
std::string LocalFeedNotice(const std::string& path);
// The question that offers the feed's own web address instead of the file.
std::string SubscribeSelfQuestion(const std::string& path, const std::string& address);

} // namespace brontle
