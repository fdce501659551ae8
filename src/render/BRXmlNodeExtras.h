#pragma once
// What the page writers need of a DOM node beyond the node handle: namespace declarations, which
// they show as ordinary attributes, and the content an entity reference stands for.
#include "retrieval/BRXmlNode.h"

#include <string>
#include <utility>
#include <vector>

namespace brontle {

// ("xmlns", uri) for a default namespace declaration, ("xmlns:p", uri) for a prefixed one, in
// the order the parser kept them. Empty for anything but an element.
std::vector<std::pair<std::string, std::string>> NamespaceDeclarations(const TBRXmlNode& element);

// The nodes of the declared entity an entity reference stands for (its replacement text as
// parsed); empty for anything else and for an undeclared entity.
TBRXmlNodeList EntityContent(const TBRXmlNode& reference);

} // namespace brontle
