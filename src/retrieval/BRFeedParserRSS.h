#pragma once
// RSS 0.91, 0.92 and 2.0: a channel element under the root, its items among its children.
#include "retrieval/BRFeedParser.h"

namespace brontle {

// The formats whose root holds a "channel" element and whose items are "item" elements: RSS
// and RDF.
class TBRChannelFeedParser : public TBRFeedParser {
public:
    // The root needs a "channel" child.
    void Prepare(const TBRXmlNode& root) override;
    // The channel's children.
    TBRXmlNode FirstChannelNode(const TBRXmlNode& root) override;
    bool IsItem(const TBRXmlNode& node) const override;

protected:
    // noChannelMessage: the error when the root has no channel.
    explicit TBRChannelFeedParser(const char* noChannelMessage)
        : noChannelMessage_(noChannelMessage) {}

private:
    const char* noChannelMessage_;
    TBRXmlNode channel_;
};

class TBRFeedParserRSS : public TBRChannelFeedParser {
public:
    TBRFeedParserRSS();
    // The root's "version" is "0.91", "0.92", "2.0" or "2" (the element's name plays no part).
    bool CanParse(const TBRXmlNode& root) const override;
    void ParseChannelElement(TBRFeed& feed, const TBRXmlNode& node) override;
    void ParseItemElement(TBRFeed& feed, const TBRXmlNode& node, TBRFeedItem& item) override;
    int FormatCode() const override { return ffRSS; }
};

} // namespace brontle
