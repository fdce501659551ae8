#include "retrieval/BRFeedParserAtom.h"

namespace brontle {

namespace {

// The first child element whose name as written is exactly name.
TBRXmlNode ChildNamed(const TBRXmlNode& node, std::string_view name) {
    for (TBRXmlNode child = node.FirstChild(); child; child = child.NextSibling())
        if (TBRFeedParser::HasQualifiedName(child, name))
            return child;
    return {};
}

} // namespace

bool TBRFeedParserAtom::CanParse(const TBRXmlNode& root) const {
    return HasAttributeValue(root, "version", "0.3");
}

void TBRFeedParserAtom::Prepare(const TBRXmlNode& root) {
    if (!HasLocalName(root, "feed"))
        throw EFeedParseError("The document does not seem to be a valid ATOM 0.3 document.");
}

TBRXmlNode TBRFeedParserAtom::FirstChannelNode(const TBRXmlNode& root) {
    return root.FirstChild();
}

bool TBRFeedParserAtom::IsItem(const TBRXmlNode& node) const {
    return HasLocalName(node, "entry");
}

bool TBRFeedParserAtom::IsChannelNode(const TBRXmlNode& node) const {
    return node && !HasLocalName(node, "entry");
}

void TBRFeedParserAtom::ParseChannelElement(TBRFeed& feed, const TBRXmlNode& node) {
    if (!node.IsElement())
        return;
    if (HasLocalName(node, "title")) {
        feed.title = node.Text();
    } else if (HasLocalName(node, "link")) {
        // Every link with an address sets it: the last one wins.
        if (std::optional<std::string> href = node.Attribute("href"))
            feed.homePage = std::move(*href);
    } else if (HasLocalName(node, "tagline")) {
        feed.description = node.Text();
    } else if (HasLocalName(node, "author")) {
        if (feed.author.empty())
            if (TBRXmlNode name = ChildNamed(node, "name"))
                feed.author = name.Text();
    } else if (HasLocalName(node, "image")) {
        ParseImage(node, feed);
    }
}

void TBRFeedParserAtom::ParseItemElement(TBRFeed& feed, const TBRXmlNode& node, TBRFeedItem& item) {
    if (!node.IsElement())
        return;
    // The prefixed names come first: "slash:comments" must not be read as the comments page.
    if (HasQualifiedName(node, "slash:comments")) {
        long long count = 0;
        if (TextToInteger(node.Text(), count))
            item.commentCount = static_cast<int>(count);
    } else if (HasQualifiedName(node, "wfw:comment")) {
        item.commentsPostUrl = node.Text();
    } else if (HasLocalName(node, "author")) {
        if (TBRXmlNode name = ChildNamed(node, "name")) {
            item.author = name.Text();
            if (feed.author.empty())
                feed.author = item.author;
        }
    } else if (HasLocalName(node, "title")) {
        item.title = node.Text();
    } else if (HasLocalName(node, "link")) {
        // This link and the links right after it: the first alternate one is the permalink.
        for (TBRXmlNode link = node; link && HasLocalName(link, "link");
             link = link.NextSiblingElement()) {
            if (HasAttributeValue(link, "rel", "alternate")) {
                item.permalink = link.AttributeValue("href");
                break;
            }
        }
    } else if (HasLocalName(node, "comments")) {
        item.commentsUrl = node.Text();
    } else if (HasLocalName(node, "issued") || HasLocalName(node, "pubDate") ||
               HasLocalName(node, "created")) {
        item.rawPublishedDate = node.Text();
    } else if (HasLocalName(node, "guid")) {
        item.itemGuid = node.Text();
    } else if (HasLocalName(node, "content") || HasLocalName(node, "summary")) {
        ParseContent(node, item);
    } else if (HasLocalName(node, "enclosure")) {
        ParseEnclosure(node, item);
    } else if (HasLocalName(node, "commentRSS") || HasLocalName(node, "commentRss")) {
        item.commentsRssUrl = node.Text();
    } else if (HasLocalName(node, "category")) {
        // ignored
    } else {
        // Some writers wrap the date and the summary in an element of their own.
        if (TBRXmlNode issued = ChildNamed(node, "issued"))
            item.rawPublishedDate = issued.Text();
        if (TBRXmlNode summary = ChildNamed(node, "summary"))
            ParseContent(summary, item);
    }
}

} // namespace brontle
