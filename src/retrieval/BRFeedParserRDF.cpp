#include "retrieval/BRFeedParserRDF.h"

#include "retrieval/BRFeedParserFields.h"

namespace brontle {

using namespace feedfields;

namespace {

// After kCommonItemRules and kRssItemRules: the Dublin Core names RDF feeds use.
constexpr TItemRule kItemRules[] = {
    {Local, "creator", SetItemAuthor},
    {Local, "subject", ItemText<&TBRFeedItem::subject>},
    {Local, "pubDate", ItemText<&TBRFeedItem::rawPublishedDate>},
    {Local, "date", ItemText<&TBRFeedItem::rawPublishedDate>},
    // Compared as written: a prefixed wfw:commentRss is not read here.
    {Qualified, "commentRSS", ItemText<&TBRFeedItem::commentsRssUrl>},
    {Qualified, "commentRss", ItemText<&TBRFeedItem::commentsRssUrl>},
};

} // namespace

TBRFeedParserRDF::TBRFeedParserRDF()
    : TBRChannelFeedParser("The document does not seem to be a valid RDF document.") {}

bool TBRFeedParserRDF::CanParse(const TBRXmlNode& root) const {
    return HasQualifiedName(root, "rdf:RDF");
}

TBRXmlNode TBRFeedParserRDF::FirstItemNode(const TBRXmlNode& root, const TBRXmlNode&) {
    return root.FirstChild();
}

void TBRFeedParserRDF::ParseChannelElement(TBRFeed& feed, const TBRXmlNode& node) {
    // The channel's image element is normally an empty reference to the image element beside
    // the channel, which stays unread.
    MapChannelElement({kCommonChannelRules, kRssChannelRules}, feed, node);
}

void TBRFeedParserRDF::ParseItemElement(TBRFeed& feed, const TBRXmlNode& node, TBRFeedItem& item) {
    MapItemElement({kCommonItemRules, kRssItemRules, kItemRules}, feed, node, item);
}

} // namespace brontle
