#pragma once
// The element-to-field mappings of the formats that name their elements by prefix and local
// name: RSS 0.91-2.0, RDF and Atom 0.3. A format lists rules "an element of this name fills that
// field"; the first rule that names an element maps it, and no later rule sees it (also when the
// rule then leaves the field alone, such as a "link" in the Atom namespace inside RSS). The rules
// the formats share are listed here once; each parser adds its own after them.
// Atom 1.0 reads elements by namespace and remembers what an entry has had, so it keeps its own
// mapping and uses only the field helpers.
#include "retrieval/BRFeedParser.h"

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace brontle {

// An element's name taken apart once, to be compared with many names.
class TBRElementName {
public:
    explicit TBRElementName(const TBRXmlNode& node);
    // The name with its declared prefix, as written, equals name (see
    // TBRFeedParser::HasQualifiedName). False for anything but an element.
    bool IsQualified(std::string_view name) const;
    // The name without its prefix equals name (see TBRFeedParser::HasLocalName).
    bool IsLocal(std::string_view name) const { return element_ && local_ == name; }

private:
    bool element_ = false;
    bool prefixed_ = false; // a declared prefix
    std::string_view prefix_;
    std::string_view name_;  // as the parser reports it: an undeclared prefix stays part of it
    std::string_view local_; // without any prefix
};

namespace feedfields {

enum class TNameMatch {
    Qualified, // the name as written, prefix included: "slash:comments" is not "comments"
    Local,     // the name without its prefix, whatever the prefix: "dc:subject" is "subject"
};

using TChannelAction = void (*)(TBRFeed& feed, const TBRXmlNode& node);
using TItemAction = void (*)(TBRFeed& feed, const TBRXmlNode& node, TBRFeedItem& item);

template <class Action> struct TRule {
    TNameMatch match;
    std::string_view name;
    Action action;
};
using TChannelRule = TRule<TChannelAction>;
using TItemRule = TRule<TItemAction>;

template <class Rule> using TRuleLists = std::initializer_list<std::span<const Rule>>;

// Maps the node by the first rule, list after list, that names it. False when none does and for
// anything but an element.
bool MapChannelElement(TRuleLists<TChannelRule> lists, TBRFeed& feed, const TBRXmlNode& node);
bool MapItemElement(TRuleLists<TItemRule> lists, TBRFeed& feed, const TBRXmlNode& node,
                    TBRFeedItem& item);

// --- Field helpers ----------------------------------------------------------------------------
// The node's text into one field of the feed or of the item.
template <std::string TBRFeed::*Field> void FeedText(TBRFeed& feed, const TBRXmlNode& node) {
    feed.*Field = node.Text();
}
template <std::string TBRFeedItem::*Field>
void ItemText(TBRFeed&, const TBRXmlNode& node, TBRFeedItem& item) {
    item.*Field = node.Text();
}

// The item's author; the feed's too while it has none.
void AssignItemAuthor(TBRFeed& feed, TBRFeedItem& item, std::string author);

void SetFeedImage(TBRFeed& feed, const TBRXmlNode& node);
void SetFeedAuthorUnlessSet(TBRFeed& feed, const TBRXmlNode& node);
// Inside RSS a "link" in an Atom namespace is the feed's own address or a hub.
void SetHomePageUnlessAtom(TBRFeed& feed, const TBRXmlNode& node);

void SetItemAuthor(TBRFeed& feed, const TBRXmlNode& node, TBRFeedItem& item);
void SetContent(TBRFeed& feed, const TBRXmlNode& node, TBRFeedItem& item);
// A description after a content element adds nothing.
void SetContentUnlessSet(TBRFeed& feed, const TBRXmlNode& node, TBRFeedItem& item);
void SetPermalinkUnlessAtom(TBRFeed& feed, const TBRXmlNode& node, TBRFeedItem& item);
// The text as a number; anything else leaves the count alone.
void SetCommentCount(TBRFeed& feed, const TBRXmlNode& node, TBRFeedItem& item);
void AddItemEnclosure(TBRFeed& feed, const TBRXmlNode& node, TBRFeedItem& item);

// --- Shared rules -----------------------------------------------------------------------------
using enum TNameMatch;

// The channel of RSS, RDF and Atom 0.3.
inline constexpr TChannelRule kCommonChannelRules[] = {
    {Local, "title", FeedText<&TBRFeed::title>},
    {Local, "image", SetFeedImage},
};
// The channel of RSS and RDF.
inline constexpr TChannelRule kRssChannelRules[] = {
    {Local, "link", SetHomePageUnlessAtom},
    {Local, "description", FeedText<&TBRFeed::description>},
};

// The items of RSS, RDF and Atom 0.3.
inline constexpr TItemRule kCommonItemRules[] = {
    // Before "comments": a comment count is not the comments page.
    {Qualified, "slash:comments", SetCommentCount},
    {Qualified, "wfw:comment", ItemText<&TBRFeedItem::commentsPostUrl>},
    {Local, "title", ItemText<&TBRFeedItem::title>},
    {Local, "comments", ItemText<&TBRFeedItem::commentsUrl>},
    {Local, "guid", ItemText<&TBRFeedItem::itemGuid>},
    {Local, "enclosure", AddItemEnclosure},
};
// The items of RSS and RDF.
inline constexpr TItemRule kRssItemRules[] = {
    {Qualified, "content:encoded", SetContent},
    {Qualified, "dc:creator", SetItemAuthor},
    {Local, "description", SetContentUnlessSet},
    {Local, "link", SetPermalinkUnlessAtom},
};

} // namespace feedfields

} // namespace brontle
