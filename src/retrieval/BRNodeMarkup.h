#pragma once
// Writes a DOM node as markup text: elements as tags, text as its characters. Feed content
// becomes an item's description this way, and the page writers show values taken as markup
// this way.
#include "retrieval/BRXmlNode.h"

#include <string>
#include <utility>
#include <vector>

namespace brontle {

// What the writers of markup do differently.
struct TBRMarkupOptions {
    // An element's namespace declarations as (name, value) pairs, written as attributes before
    // its own ones; none are written when this is null.
    std::vector<std::pair<std::string, std::string>> (*namespaceDeclarations)(
        const TBRXmlNode& element) = nullptr;
    // The nodes an entity reference stands for, written like a fragment's children; when this
    // is null the reference's replacement text is written instead.
    TBRXmlNodeList (*entityContent)(const TBRXmlNode& reference) = nullptr;
};

// Elements: "<" name, then for an element with attributes a blank and ` name="value"` per
// attribute, ">", the children, and "</" name ">" unless the name is "br" in any case. So a tag
// with attributes shows two blanks before the first one, and one without is plain "<p>". In
// attribute values the double quote and the
// ampersand are escaped, so that a value cannot end its attribute or start a reference the
// document did not write.
// Text, CDATA, comment, processing-instruction and attribute nodes: their value, raw, without
// delimiters (so escaped HTML in a text becomes markup). Entity and document-fragment nodes:
// their children, with an entity-reference child written as "&name;" and comment and
// processing-instruction children left out. Anything else, the document node included: nothing.
// With omitOwnTags an element's own start and end tags are left out.
std::string NodeToMarkup(const TBRXmlNode& node, bool omitOwnTags,
                         const TBRMarkupOptions& options = {});

} // namespace brontle
