/*
 * Implements the formats built around a channel element. TBRChannelFeedParser finds the channel in
 * Prepare and stores it, and FirstChannelNode then reads from that stored node, so Prepare must
 * run first. TBRFeedParserRSS accepts a root by its version attribute alone. It maps channel and
 * item children through the shared rule lists, then its own RSS-only rules.
 */
#include "retrieval/BRFeedParserRSS.h"

#include "retrieval/BRFeedParserFields.h"

namespace brontle {

using namespace feedfields;

namespace {

// A source element without a url attribute leaves the permalink alone; with one, the attribute
// replaces whatever permalink the item already had.
void SetPermalinkFromSource(TBRFeed&, const TBRXmlNode& node, TBRFeedItem& item) {
    if (std::optional<std::string> url = node.Attribute("url"))
        item.permalink = std::move(*url);
}

// After kCommonChannelRules and kRssChannelRules: RSS names the people in charge of the channel
// where other formats have an author.
constexpr TChannelRule kChannelRules[] = {
    {Local, "managingEditor", SetFeedAuthorUnlessSet},
    {Local, "webMaster", SetFeedAuthorUnlessSet},
};

// After kCommonItemRules and kRssItemRules.
constexpr TItemRule kItemRules[] = {
    {Local, "author", SetItemAuthor},
    {Local, "date", ItemText<&TBRFeedItem::rawPublishedDate>}, // dc:date
    {Local, "pubDate", ItemText<&TBRFeedItem::rawPublishedDate>},
    {Local, "source", SetPermalinkFromSource},
    {Local, "category", ItemText<&TBRFeedItem::subject>},
    // By local name: wfw:commentRss is read here.
    {Local, "commentRss", ItemText<&TBRFeedItem::commentsRssUrl>},
    {Local, "commentRSS", ItemText<&TBRFeedItem::commentsRssUrl>},
};

} // namespace

// Takes the first child whose local name is "channel", whatever its prefix. A root without one
// throws the message the subclass passed to the constructor.
void TBRChannelFeedParser::Prepare(const TBRXmlNode& root) {
    for (TBRXmlNode child = root.FirstChild(); child; child = child.NextSibling()) {
        if (HasLocalName(child, "channel")) {
            channel_ = child;
            return;
        }
    }
    throw EFeedParseError(noChannelMessage_);
}

// Ignores root and reads channel_, which holds the channel only after a successful Prepare.
TBRXmlNode TBRChannelFeedParser::FirstChannelNode(const TBRXmlNode&) {
    return channel_.FirstChild();
}

bool TBRChannelFeedParser::IsItem(const TBRXmlNode& node) const {
    return HasLocalName(node, "item");
}

TBRFeedParserRSS::TBRFeedParserRSS()
    : TBRChannelFeedParser("The document does not seem to be a valid RSS document.") {}

bool TBRFeedParserRSS::CanParse(const TBRXmlNode& root) const {
    const std::optional<std::string> version = root.Attribute("version");
    // Only exact strings match: "2.00" or " 2.0" are refused, and a root with no version attribute
    // fails.
    return version &&
           (*version == "0.91" || *version == "0.92" || *version == "2.0" || *version == "2");
}

void TBRFeedParserRSS::ParseChannelElement(TBRFeed& feed, const TBRXmlNode& node) {
    MapChannelElement({kCommonChannelRules, kRssChannelRules, kChannelRules}, feed, node);
}

void TBRFeedParserRSS::ParseItemElement(TBRFeed& feed, const TBRXmlNode& node, TBRFeedItem& item) {
    MapItemElement({kCommonItemRules, kRssItemRules, kItemRules}, feed, node, item);
}

} // namespace brontle
