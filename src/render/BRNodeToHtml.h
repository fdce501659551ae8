#pragma once
// Writes a DOM node as HTML text, the way item content is shown: text raw, elements as tags.
#include "retrieval/BRXmlNode.h"

#include <string>

namespace brontle {

// NodeToMarkup (retrieval/BRNodeMarkup.h) with the namespace declarations of each element
// written as attributes before its own ones, and an entity reference written as the nodes of
// the entity it stands for (like a fragment's children).
// Elements: "<" name " ", then ` name="value"` per attribute, ">", the children, and "</" name
// ">" unless the name is "br" in any case. So a tag with attributes shows two blanks before the
// first one, and one without ends in " >". Attribute values in a tag have the double quote and
// the ampersand escaped, so that a feed cannot end a value and add attributes of its own.
// Text, CDATA, comment, processing-instruction and attribute nodes: their value, raw, without
// delimiters; text is never escaped. Entity references, entities and document fragments: their
// children, with an entity-reference child written as "&name;" and comment and
// processing-instruction children left out. Anything else, the document node included: nothing.
// With innerOnly an element's own tags are left out.
std::string NodeToHtml(const TBRXmlNode& node, bool innerOnly);

} // namespace brontle
