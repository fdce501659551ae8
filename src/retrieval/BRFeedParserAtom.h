#pragma once
// Atom 0.3: the feed's own elements, then the entries, all children of the root.
#include "retrieval/BRFeedParser.h"

namespace brontle {

class TBRFeedParserAtom : public TBRFeedParser {
public:
    // The root's "version" is "0.3".
    bool CanParse(const TBRXmlNode& root) const override;
    // The root must be a "feed" element.
    void Prepare(const TBRXmlNode& root) override;
    // Entries are "entry" elements.
    bool IsItem(const TBRXmlNode& node) const override;
    void ParseChannelElement(TBRFeed& feed, const TBRXmlNode& node) override;
    void ParseItemElement(TBRFeed& feed, const TBRXmlNode& node, TBRFeedItem& item) override;
    int FormatCode() const override { return ffAtom; }
};

} // namespace brontle
