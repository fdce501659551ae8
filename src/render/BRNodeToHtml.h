#pragma once
// Writes a DOM node as HTML text, the way item content is shown: text raw, elements as tags.
#include "retrieval/BRXmlNode.h"

#include <string>

namespace brontle {

// Elements: "<" name " ", then ` name="value"` per attribute (namespace declarations
// included), ">", the children, and "</" name ">" unless the name is "br" in any case. So a tag
// with attributes shows two blanks before the first one, and one without ends in " >".
// Text, CDATA, comment, processing-instruction and attribute nodes: their value, raw, without
// delimiters. Entity references and document fragments: their children, with an entity
// reference child written as "&name;" and comment and processing-instruction children left out.
// Anything else, the document node included: nothing. Nothing is ever escaped.
// With innerOnly an element's own tags are left out.
std::string NodeToHtml(const TBRXmlNode& node, bool innerOnly);

} // namespace brontle
