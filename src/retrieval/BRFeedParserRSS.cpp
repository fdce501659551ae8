#include "retrieval/BRFeedParserRSS.h"

namespace brontle {

bool TBRFeedParserRSS::CanParse(const TBRXmlNode& root) const {
    const std::optional<std::string> version = root.Attribute("version");
    return version &&
           (*version == "0.91" || *version == "0.92" || *version == "2.0" || *version == "2");
}

void TBRFeedParserRSS::Prepare(const TBRXmlNode& root) {
    for (TBRXmlNode child = root.FirstChild(); child; child = child.NextSibling()) {
        if (HasLocalName(child, "channel")) {
            channel_ = child;
            return;
        }
    }
    throw EFeedParseError("The document does not seem to be a valid RSS document.");
}

TBRXmlNode TBRFeedParserRSS::FirstChannelNode(const TBRXmlNode&) {
    return channel_.FirstChild();
}

bool TBRFeedParserRSS::IsItem(const TBRXmlNode& node) const {
    return HasLocalName(node, "item");
}

bool TBRFeedParserRSS::IsChannelNode(const TBRXmlNode& node) const {
    return node && !HasLocalName(node, "item");
}

void TBRFeedParserRSS::ParseChannelElement(TBRFeed& feed, const TBRXmlNode& node) {
    if (!node.IsElement())
        return;
    if (HasLocalName(node, "title")) {
        feed.title = node.Text();
    } else if (HasLocalName(node, "link")) {
        if (!IsAtomElement(node))
            feed.homePage = node.Text();
    } else if (HasLocalName(node, "description")) {
        feed.description = node.Text();
    } else if (HasLocalName(node, "image")) {
        ParseImage(node, feed);
    } else if (HasLocalName(node, "managingEditor") || HasLocalName(node, "webMaster")) {
        if (feed.author.empty())
            feed.author = node.Text();
    }
}

void TBRFeedParserRSS::ParseItemElement(TBRFeed& feed, const TBRXmlNode& node, TBRFeedItem& item) {
    if (!node.IsElement())
        return;
    // The prefixed names come first: "slash:comments" must not be read as the comments page.
    if (HasQualifiedName(node, "slash:comments")) {
        long long count = 0;
        if (TextToInteger(node.Text(), count))
            item.commentCount = static_cast<int>(count);
    } else if (HasQualifiedName(node, "wfw:comment")) {
        item.commentsPostUrl = node.Text();
    } else if (HasQualifiedName(node, "content:encoded")) {
        ParseContent(node, item);
    } else if (HasQualifiedName(node, "dc:creator") || HasLocalName(node, "author")) {
        item.author = node.Text();
        if (feed.author.empty())
            feed.author = item.author;
    } else if (HasQualifiedName(node, "dc:date") || HasLocalName(node, "date") ||
               HasLocalName(node, "pubDate")) {
        item.rawPublishedDate = node.Text();
    } else if (HasLocalName(node, "title")) {
        item.title = node.Text();
    } else if (HasLocalName(node, "description")) {
        if (item.description.empty())
            ParseContent(node, item);
    } else if (HasLocalName(node, "link")) {
        if (!IsAtomElement(node))
            item.permalink = node.Text();
    } else if (HasLocalName(node, "source")) {
        if (std::optional<std::string> url = node.Attribute("url"))
            item.permalink = std::move(*url);
    } else if (HasLocalName(node, "comments")) {
        item.commentsUrl = node.Text();
    } else if (HasLocalName(node, "category")) {
        item.subject = node.Text();
    } else if (HasLocalName(node, "guid")) {
        item.itemGuid = node.Text();
    } else if (HasLocalName(node, "commentRss") || HasLocalName(node, "commentRSS")) {
        item.commentsRssUrl = node.Text();
    } else if (HasLocalName(node, "enclosure")) {
        ParseEnclosure(node, item);
    }
}

} // namespace brontle
