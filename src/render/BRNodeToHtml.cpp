#include "render/BRNodeToHtml.h"

#include "render/BRXmlNodeExtras.h"
#include "retrieval/BRNodeMarkup.h"

namespace brontle {

std::string NodeToHtml(const TBRXmlNode& node, bool innerOnly) {
    // A page shows the namespaces an element declares, and what an entity reference stands for
    // as the nodes it was parsed into.
    static constexpr TBRMarkupOptions kPageMarkup{&NamespaceDeclarations, &EntityContent};
    return NodeToMarkup(node, innerOnly, kPageMarkup);
}

} // namespace brontle
