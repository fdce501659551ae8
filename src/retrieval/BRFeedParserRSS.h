#pragma once
// RSS 0.91, 0.92 and 2.0: a channel element under the root, its items among its children.
#include "retrieval/BRFeedParser.h"

namespace brontle {

class TBRFeedParserRSS : public TBRFeedParser {
public:
    // The root's "version" is "0.91", "0.92", "2.0" or "2" (the element's name plays no part).
    bool CanParse(const TBRXmlNode& root) const override;
    // The root needs a "channel" child.
    void Prepare(const TBRXmlNode& root) override;
    TBRXmlNode FirstChannelNode(const TBRXmlNode& root) override;
    bool IsItem(const TBRXmlNode& node) const override;
    bool IsChannelNode(const TBRXmlNode& node) const override;
    void ParseChannelElement(TBRFeed& feed, const TBRXmlNode& node) override;
    void ParseItemElement(TBRFeed& feed, const TBRXmlNode& node, TBRFeedItem& item) override;
    int FormatCode() const override { return ffRSS; }

private:
    TBRXmlNode channel_;
};

} // namespace brontle
