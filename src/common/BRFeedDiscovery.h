#pragma once
// Feed discovery: the feeds a web page advertises, as a flat list of pairs (absolute feed
// address, title — empty when the page gives none), and the Subscribe menu built from it.
// Pure text work, shared by the reader's window, the browser extension's host and the CLI.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace brontle {

// Each pass appends two entries per feed it finds to list. References are resolved against
// pageAddress like a browser does (TBRUri); one that cannot be resolved (a relative page
// address and a relative reference) is left out. A reference's "&amp;" stands for "&".

// <link rel="alternate" type="application/rss+xml" href=... title=...>
void DiscoverRssLinks(std::string_view pageAddress, std::string_view markup,
                      std::vector<std::string>& list);
// <link rel="alternate" or "service.feed" type="application/atom+xml" href=... title=...>
void DiscoverAtomLinks(std::string_view pageAddress, std::string_view markup,
                       std::vector<std::string>& list);
// <link rel="alternate" type="application/feed+json" href=... title=...> (JSON Feed), and
// type "application/json" when the address says it is a feed (it holds "feed" or ends in
// ".json"): pages also name their REST API's records as alternate application/json.
void DiscoverJsonFeedLinks(std::string_view pageAddress, std::string_view markup,
                           std::vector<std::string>& list);
// <a href=...>...</a> whose text and address look like a feed link ("RSS", "Atom", "XML",
// "Syndicate"), each with an empty title. One anchor may be listed more than once.
void DiscoverAnchorLinks(std::string_view pageAddress, std::string_view markup,
                         std::vector<std::string>& list);

// Parses a text as a feed document; true when a feed results. Supplied by the layer that owns
// the feed parsers; may throw, which counts as "not a feed".
using TFeedTextParser = std::function<bool(const std::string& text)>;

// The text of a browser's XML view of a page with its layout taken out: every carriage return,
// every line feed followed by "-" (the view's fold markers, both removed) and every other line
// feed, then blanks at both ends.
std::string FlattenXmlViewText(std::string_view innerText);

// True when the page's text is itself a feed: a flattened text that begins with
// "<?xml version =" and that parseAsFeed accepts, or one that matches
// "<\?xml.*?\?>.*<(feed|rss)\s+" (ignoring case), or a JSON object (the flattened text begins
// with "{") that parseAsFeed accepts as given. parseAsFeed may be empty. Never throws.
bool PageTextIsFeed(std::string_view innerText, const TFeedTextParser& parseAsFeed);

// The whole discovery of one page, as the browser runs it: the RSS, Atom and JSON Feed passes;
// the anchor pass when they found nothing; then, when still nothing, the page itself with an
// empty title if its text (innerText; empty to skip) is a feed. Never throws: a pass that fails
// keeps what it had found. The result has no page entry at 0.
std::vector<std::string> DiscoverFeeds(std::string_view pageAddress, std::string_view markup,
                                       std::string_view innerText = {},
                                       const TFeedTextParser& parseAsFeed = {});

// ---- The Subscribe button ---------------------------------------------------------------------

// Inserts the page address as entry 0 of a non-empty result, so that feed k (1-based) is at
// entries 2k-1 (address) and 2k (title). An empty list stays empty.
void InsertPageAddress(std::vector<std::string>& list, std::string_view pageAddress);

struct TSubscribeMenuEntry {
    std::string name;    // "blbSubscribeDropdownItem" followed by k
    std::string caption; // the title, else "Feed: " + up to 20 characters after the last "/",
                         // else "Feed: " + k
    std::string hint;    // "Subscribe to feed: " + address
};

struct TSubscribeMenu {
    bool enabled = false;
    std::string hint = "Nothing to subscribe."; // "Subscribe to feed: " + the first feed
    std::vector<TSubscribeMenuEntry> entries;   // at most 10
};

// The button and its drop-down for a list with the page address at entry 0 (see
// InsertPageAddress); a list without feeds gives the disabled button.
TSubscribeMenu BuildSubscribeMenu(const std::vector<std::string>& listWithPage);

// The caption of drop-down entry k for a feed.
std::string SubscribeMenuCaption(std::string_view address, std::string_view title, int k);

// The feed address a Subscribe button or entry stands for: its hint from two characters after
// the first ":" to the end.
std::string FeedAddressFromHint(std::string_view hint);

} // namespace brontle
