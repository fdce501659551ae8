#pragma once
// Atom 1.0 (RFC 4287): elements in the Atom namespace, read by their meaning rather than by
// position; text constructs by their type (text, html, xhtml).
#include "retrieval/BRFeedParser.h"

namespace brontle {

class TBRFeedParserAtom10 : public TBRFeedParser {
public:
    // The root is a "feed" element in the Atom 1.0 namespace.
    bool CanParse(const TBRXmlNode& root) const override;
    void Prepare(const TBRXmlNode& root) override;
    // Entries are "entry" elements in the Atom 1.0 namespace.
    bool IsItem(const TBRXmlNode& node) const override;
    void ParseChannelElement(TBRFeed& feed, const TBRXmlNode& node) override;
    void ParseItem(TBRFeed& feed, const TBRXmlNode& itemNode, TBRFeedItem& item) override;
    void ParseItemElement(TBRFeed& feed, const TBRXmlNode& node, TBRFeedItem& item) override;
    int FormatCode() const override { return ffAtom10; }

private:
    // What the entry being read has had so far.
    bool published_ = false;
    bool content_ = false;
    bool alternate_ = false;
    bool replies_ = false;
    // The feed's logo wins over its icon.
    bool logo_ = false;
    bool homePage_ = false;
};

} // namespace brontle
