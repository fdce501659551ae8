#include "retrieval/BRFeedParserAtom.h"

#include "retrieval/BRFeedParserFields.h"

namespace brontle {

using namespace feedfields;

namespace {

// The first child element whose name as written is exactly name.
TBRXmlNode ChildNamed(const TBRXmlNode& node, std::string_view name) {
    for (TBRXmlNode child = node.FirstChild(); child; child = child.NextSibling())
        if (TBRFeedParser::HasQualifiedName(child, name))
            return child;
    return {};
}

// Every link with an address sets it: the last one wins.
void SetHomePageFromHref(TBRFeed& feed, const TBRXmlNode& node) {
    if (std::optional<std::string> href = node.Attribute("href"))
        feed.homePage = std::move(*href);
}

void SetFeedAuthorName(TBRFeed& feed, const TBRXmlNode& node) {
    if (feed.author.empty())
        if (TBRXmlNode name = ChildNamed(node, "name"))
            feed.author = name.Text();
}

// After kCommonChannelRules.
constexpr TChannelRule kChannelRules[] = {
    {Local, "link", SetHomePageFromHref},
    {Local, "tagline", FeedText<&TBRFeed::description>},
    {Local, "author", SetFeedAuthorName},
};

void SetItemAuthorName(TBRFeed& feed, const TBRXmlNode& node, TBRFeedItem& item) {
    if (TBRXmlNode name = ChildNamed(node, "name"))
        AssignItemAuthor(feed, item, name.Text());
}

// This link and the links right after it: the first alternate one is the permalink.
void SetAlternatePermalink(TBRFeed&, const TBRXmlNode& node, TBRFeedItem& item) {
    for (TBRXmlNode link = node; link && TBRFeedParser::HasLocalName(link, "link");
         link = link.NextSiblingElement()) {
        if (TBRFeedParser::HasAttributeValue(link, "rel", "alternate")) {
            item.permalink = link.AttributeValue("href");
            return;
        }
    }
}

void Ignore(TBRFeed&, const TBRXmlNode&, TBRFeedItem&) {}

// After kCommonItemRules. A later date, content or summary overwrites an earlier one.
constexpr TItemRule kItemRules[] = {
    {Local, "author", SetItemAuthorName},
    {Local, "link", SetAlternatePermalink},
    {Local, "issued", ItemText<&TBRFeedItem::rawPublishedDate>},
    {Local, "pubDate", ItemText<&TBRFeedItem::rawPublishedDate>},
    {Local, "created", ItemText<&TBRFeedItem::rawPublishedDate>},
    {Local, "content", SetContent},
    {Local, "summary", SetContent},
    {Local, "commentRSS", ItemText<&TBRFeedItem::commentsRssUrl>},
    {Local, "commentRss", ItemText<&TBRFeedItem::commentsRssUrl>},
    // Not read, and not taken for a wrapper either.
    {Local, "category", Ignore},
};

} // namespace

bool TBRFeedParserAtom::CanParse(const TBRXmlNode& root) const {
    return HasAttributeValue(root, "version", "0.3");
}

void TBRFeedParserAtom::Prepare(const TBRXmlNode& root) {
    if (!HasLocalName(root, "feed"))
        throw EFeedParseError("The document does not seem to be a valid ATOM 0.3 document.");
}

bool TBRFeedParserAtom::IsItem(const TBRXmlNode& node) const {
    return HasLocalName(node, "entry");
}

void TBRFeedParserAtom::ParseChannelElement(TBRFeed& feed, const TBRXmlNode& node) {
    MapChannelElement({kCommonChannelRules, kChannelRules}, feed, node);
}

void TBRFeedParserAtom::ParseItemElement(TBRFeed& feed, const TBRXmlNode& node, TBRFeedItem& item) {
    if (MapItemElement({kCommonItemRules, kItemRules}, feed, node, item) || !node.IsElement())
        return;
    // Some writers wrap the date and the summary in an element of their own.
    if (TBRXmlNode issued = ChildNamed(node, "issued"))
        item.rawPublishedDate = issued.Text();
    if (TBRXmlNode summary = ChildNamed(node, "summary"))
        ParseContent(summary, item);
}

} // namespace brontle
