#include "render/BRXPathCache.h"

#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

namespace brontle {

namespace {

const xmlChar* X(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}

// Errors only ever mean "no value" to the template engine; they are not printed.
void IgnoreXPathError(void*, xmlErrorPtr) {}

} // namespace

void TBRXPathCache::TFreeCompiled::operator()(_xmlXPathCompExpr* expression) const noexcept {
    xmlXPathFreeCompExpr(expression);
}

void TBRXPathCache::TFreeContext::operator()(_xmlXPathContext* context) const noexcept {
    xmlXPathFreeContext(context);
}

TBRXPathCache::TBRXPathCache() : context_(xmlXPathNewContext(nullptr)) {
    if (!context_)
        throw EXmlError("Out of memory creating an XPath context");
    context_->error = &IgnoreXPathError;
}

TBRXPathCache::~TBRXPathCache() = default;

_xmlXPathCompExpr* TBRXPathCache::Compiled(std::string_view xpath) {
    auto found = compiled_.find(std::string(xpath));
    if (found == compiled_.end()) {
        const std::string text(xpath);
        TCompiledPtr expression(xmlXPathCtxtCompile(context_.get(), X(text.c_str())));
        found = compiled_.emplace(text, std::move(expression)).first;
    }
    return found->second.get();
}

void TBRXPathCache::UseNamespaces(const TNamespaces& namespaces) {
    if (namespaces == registered_)
        return;
    xmlXPathRegisteredNsCleanup(context_.get());
    for (const auto& [prefix, uri] : namespaces)
        xmlXPathRegisterNs(context_.get(), X(prefix.c_str()), X(uri.c_str()));
    registered_ = namespaces;
}

TBRXmlNodeList TBRXPathCache::SelectNodes(const TBRXmlDocument& document, std::string_view xpath) {
    // The root handle carries the document's shared state even when there is no root element.
    const std::shared_ptr<detail::XmlDocState> state = document.DocumentElement().State();
    if (!state || state->doc == nullptr)
        throw EXmlError("XPath query on an empty document");
    xmlXPathCompExprPtr expression = Compiled(xpath);
    if (expression == nullptr)
        throw EXmlError("XPath error in \"" + std::string(xpath) + "\": invalid expression");

    UseNamespaces(state->namespaces);
    xmlXPathContextPtr context = context_.get();
    context->doc = state->doc;
    context->node = reinterpret_cast<xmlNodePtr>(state->doc);
    context->contextSize = -1;
    context->proximityPosition = -1;
    const std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
        xmlXPathCompiledEval(expression, context), &xmlXPathFreeObject);
    // The context must not outlive the document it points at.
    context->doc = nullptr;
    context->node = nullptr;
    if (!result)
        throw EXmlError("XPath error in \"" + std::string(xpath) + "\": invalid expression");
    if (result->type != XPATH_NODESET)
        throw EXmlError("XPath expression \"" + std::string(xpath) + "\" does not select nodes");

    TBRXmlNodeList nodes;
    if (result->nodesetval != nullptr) {
        nodes.reserve(static_cast<size_t>(result->nodesetval->nodeNr));
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            xmlNodePtr node = result->nodesetval->nodeTab[i];
            // Namespace nodes are copies owned by the result, not part of the tree.
            if (node == nullptr || node->type == XML_NAMESPACE_DECL)
                continue;
            nodes.emplace_back(node, state);
        }
    }
    return nodes;
}

TBRXmlNode TBRXPathCache::SelectSingleNode(const TBRXmlDocument& document, std::string_view xpath) {
    try {
        TBRXmlNodeList nodes = SelectNodes(document, xpath);
        return nodes.empty() ? TBRXmlNode() : nodes.front();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace brontle
