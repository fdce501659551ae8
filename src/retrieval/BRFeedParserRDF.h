#pragma once
// RSS 1.0 / RDF: the channel and the items are siblings under the rdf:RDF root.
#include "retrieval/BRFeedParserRSS.h"

namespace brontle {

class TBRFeedParserRDF : public TBRChannelFeedParser {
public:
    TBRFeedParserRDF();
    // The root's name as written is "rdf:RDF".
    bool CanParse(const TBRXmlNode& root) const override;
    // The items are the root's children, not the channel's.
    TBRXmlNode FirstItemNode(const TBRXmlNode& root, const TBRXmlNode& afterChannel) override;
    void ParseChannelElement(TBRFeed& feed, const TBRXmlNode& node) override;
    void ParseItemElement(TBRFeed& feed, const TBRXmlNode& node, TBRFeedItem& item) override;
    int FormatCode() const override { return ffRDF; }
};

} // namespace brontle
