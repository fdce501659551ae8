/*
 * Reads from the libxml2 node behind a handle what the handle itself does not offer. The first is
 * an element's namespace declarations, taken from its nsDef chain as "xmlns" or "xmlns:p" pairs.
 * The second is the nodes an entity reference stands for, looked up by name in the document's
 * entity table.
 */
#include "render/BRXmlNodeExtras.h"

#include <libxml/entities.h>
#include <libxml/tree.h>

namespace brontle {

std::vector<std::pair<std::string, std::string>> NamespaceDeclarations(const TBRXmlNode& element) {
    std::vector<std::pair<std::string, std::string>> result;
    const xmlNode* raw = element.Raw();
    if (!raw || raw->type != XML_ELEMENT_NODE)
        return result;
    for (const xmlNs* ns = raw->nsDef; ns; ns = ns->next) {
        std::string name = "xmlns";
        if (ns->prefix) {
            name += ':';
            name += reinterpret_cast<const char*>(ns->prefix);
        }
        result.emplace_back(std::move(name),
                            ns->href ? reinterpret_cast<const char*>(ns->href) : "");
    }
    return result;
}

TBRXmlNodeList EntityContent(const TBRXmlNode& reference) {
    TBRXmlNodeList result;
    xmlNode* raw = reference.Raw();
    // Apart from nodes that are not references, a reference with no document gives an empty list,
    // because the entity lookup needs the document.
    if (!raw || raw->type != XML_ENTITY_REF_NODE || !raw->doc)
        return result;
    // The reference's own child is the entity declaration; the parsed replacement text hangs
    // below that, shared by every reference to the entity.
    xmlEntity* entity = xmlGetDocEntity(raw->doc, raw->name);
    if (!entity)
        return result;
    // Only the entity's top-level nodes are listed, each wrapped with the reference's document
    // state; their descendants are reached through them.
    for (xmlNode* child = entity->children; child; child = child->next)
        result.emplace_back(child, reference.State());
    return result;
}

} // namespace brontle
