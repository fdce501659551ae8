/*
 * Lists an element's namespace declarations by walking libxml2's nsDef chain in its stored order
 * and turning each one into an attribute-style name and value pair.
 */
#include "render/BRXmlNamespaces.h"

#include <libxml/tree.h>

namespace brontle {

std::vector<std::pair<std::string, std::string>> NamespaceDeclarations(const TBRXmlNode& element) {
    std::vector<std::pair<std::string, std::string>> result;
    const xmlNode* raw = element.Raw();
    if (!raw || raw->type != XML_ELEMENT_NODE)
        return result;
    for (const xmlNs* ns = raw->nsDef; ns; ns = ns->next) {
        std::string name = "xmlns";
        // A null prefix marks the default namespace, so the name stays "xmlns"; a missing href
        // gives an empty value.
        if (ns->prefix) {
            name += ':';
            name += reinterpret_cast<const char*>(ns->prefix);
        }
        result.emplace_back(std::move(name),
                            ns->href ? reinterpret_cast<const char*>(ns->href) : "");
    }
    return result;
}

} // namespace brontle
