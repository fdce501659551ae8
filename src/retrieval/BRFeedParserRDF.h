#pragma once
// RSS 1.0 / RDF: the channel and the items are siblings under the rdf:RDF root.
#include "retrieval/BRFeedParser.h"

namespace brontle {

class TBRFeedParserRDF : public TBRFeedParser {
public:
    // The root's name as written is "rdf:RDF".
    bool CanParse(const TBRXmlNode& root) const override;
    // The root needs a "channel" child.
    void Prepare(const TBRXmlNode& root) override;
    TBRXmlNode FirstChannelNode(const TBRXmlNode& root) override;
    // The items are the root's children, not the channel's.
    TBRXmlNode FirstItemNode(const TBRXmlNode& root, const TBRXmlNode& afterChannel) override;
    bool IsItem(const TBRXmlNode& node) const override;
    bool IsChannelNode(const TBRXmlNode& node) const override;
    void ParseChannelElement(TBRFeed& feed, const TBRXmlNode& node) override;
    void ParseItemElement(TBRFeed& feed, const TBRXmlNode& node, TBRFeedItem& item) override;
    int FormatCode() const override { return ffRDF; }

private:
    TBRXmlNode channel_;
};

} // namespace brontle
