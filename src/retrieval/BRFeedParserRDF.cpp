#include "retrieval/BRFeedParserRDF.h"

namespace brontle {

bool TBRFeedParserRDF::CanParse(const TBRXmlNode& root) const {
    return HasQualifiedName(root, "rdf:RDF");
}

void TBRFeedParserRDF::Prepare(const TBRXmlNode& root) {
    for (TBRXmlNode child = root.FirstChild(); child; child = child.NextSibling()) {
        if (HasLocalName(child, "channel")) {
            channel_ = child;
            return;
        }
    }
    throw EFeedParseError("The document does not seem to be a valid RDF document.");
}

TBRXmlNode TBRFeedParserRDF::FirstChannelNode(const TBRXmlNode&) {
    return channel_.FirstChild();
}

TBRXmlNode TBRFeedParserRDF::FirstItemNode(const TBRXmlNode& root, const TBRXmlNode&) {
    return root.FirstChild();
}

bool TBRFeedParserRDF::IsItem(const TBRXmlNode& node) const {
    return HasLocalName(node, "item");
}

bool TBRFeedParserRDF::IsChannelNode(const TBRXmlNode& node) const {
    return node && !HasLocalName(node, "item");
}

void TBRFeedParserRDF::ParseChannelElement(TBRFeed& feed, const TBRXmlNode& node) {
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
        // Normally an empty reference to the image element beside the channel, which stays
        // unread.
        ParseImage(node, feed);
    }
}

void TBRFeedParserRDF::ParseItemElement(TBRFeed& feed, const TBRXmlNode& node, TBRFeedItem& item) {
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
    } else if (HasQualifiedName(node, "dc:creator") || HasLocalName(node, "creator")) {
        item.author = node.Text();
        if (feed.author.empty())
            feed.author = item.author;
    } else if (HasLocalName(node, "title")) {
        item.title = node.Text();
    } else if (HasLocalName(node, "subject")) {
        item.subject = node.Text();
    } else if (HasLocalName(node, "link")) {
        if (!IsAtomElement(node))
            item.permalink = node.Text();
    } else if (HasLocalName(node, "comments")) {
        item.commentsUrl = node.Text();
    } else if (HasLocalName(node, "pubDate") || HasLocalName(node, "date")) {
        item.rawPublishedDate = node.Text();
    } else if (HasLocalName(node, "guid")) {
        item.itemGuid = node.Text();
    } else if (HasLocalName(node, "description")) {
        if (item.description.empty())
            ParseContent(node, item);
    } else if (HasQualifiedName(node, "commentRSS") || HasQualifiedName(node, "commentRss")) {
        // Compared as written: a prefixed wfw:commentRss is not read here.
        item.commentsRssUrl = node.Text();
    } else if (HasLocalName(node, "enclosure")) {
        ParseEnclosure(node, item);
    }
}

} // namespace brontle
