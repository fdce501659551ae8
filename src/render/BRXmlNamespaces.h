#pragma once
// Namespace declarations of an element, which the DOM handle does not list among its attributes
// but which the page writers show as ordinary attributes.
#include "retrieval/BRXmlNode.h"

#include <string>
#include <utility>
#include <vector>

namespace brontle {

// ("xmlns", uri) for a default namespace declaration, ("xmlns:p", uri) for a prefixed one, in
// the order the parser kept them. Empty for anything but an element.
std::vector<std::pair<std::string, std::string>> NamespaceDeclarations(const TBRXmlNode& element);

} // namespace brontle
