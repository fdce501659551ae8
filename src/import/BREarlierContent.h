#pragma once
// One content file of the earlier version: the node it describes (its kind is the root element's
// name) with the node's fields, and the items, posts and comments it holds.
#include "store/BRFeedItems.h"
#include "store/BRFeeds.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brontle {

// The DataVersion values the earlier versions wrote; a file without one is read too.
bool IsAcceptedDataVersion(const std::string& version);

struct TEarlierContent {
    // The node, a TBRWeblogAccount for a weblog account; none for an unknown kind or version, or
    // a file that could not be parsed at all.
    std::unique_ptr<TBRFeed> node;
    // Items of the node (TBRWeblogPost for an account), each with its comments, in file order.
    std::vector<std::shared_ptr<TBRFeedItem>> items;
    // The file could not be read, had no root element, or broke off while being read: the
    // import's log gets "Fail parsing: " + path. What was read before the fault is kept.
    bool failed = false;
};

// Called once the node's fields are read, before its items: the name the user sees and the
// number of items to come.
using TContentNodeStarted = std::function<void(const std::string& name, int itemCount)>;

TEarlierContent ReadContentFile(const std::string& path, const TContentNodeStarted& started = {});

} // namespace brontle
