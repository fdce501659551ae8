/*
 * Answers XPath queries for the template engine in two ways. A path made only of plain child names
 * is answered by walking the libxml2 tree directly; any other expression is compiled once and run
 * in one shared context. Expression() fills the map on first use with both forms: the compiled
 * expression (null when it does not compile) and the list of steps. SelectNodes and
 * SelectSingleNode try the steps first and fall back to the compiled form. Before each evaluation
 * the context is pointed at the queried document and given its namespaces, and afterwards it is
 * detached again, so no document stays attached between calls.
 */
#include "render/BRXPathCache.h"

#include <libxml/tree.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <algorithm>

namespace brontle {

namespace {

// Casts a char string to libxml2's xmlChar for its API calls; nothing is copied.
const xmlChar* X(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}

// Errors only ever mean "no value" to the template engine; they are not printed.
void IgnoreXPathError(void*, xmlErrorPtr) {}

// Only ASCII letters and the underscore may start a step, so a step beginning with '@', '*' or a
// digit makes the whole path non-plain and leaves it to libxml2.
bool IsNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// Digits, '.' and '-' may follow the first character, so "x.y-2" is one plain step, while a ':'
// prefix makes the path non-plain.
bool IsNameCharacter(char c) {
    return IsNameStart(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
}

// The names of "a/b/c" when every step is a plain ASCII name; empty otherwise.
std::vector<std::string> ChildSteps(std::string_view xpath) {
    // Trace of "item/title": the first '/' is at 4, giving "item"; the search from 5 finds none,
    // giving "title", and the list is returned.
    std::vector<std::string> steps;
    std::size_t start = 0;
    for (;;) {
        // When no slash is left, find returns npos, and min turns that into the end of the text,
        // so the last step is cut like the others.
        const std::size_t end = std::min(xpath.find('/', start), xpath.size());
        const std::string_view step = xpath.substr(start, end - start);
        // An empty step (from a leading, trailing or doubled slash) or any non-name character
        // rejects the whole path, so "/item" and "item//title" go to libxml2.
        if (step.empty() || !IsNameStart(step.front()) ||
            !std::all_of(step.begin(), step.end(), IsNameCharacter))
            return {};
        steps.emplace_back(step);
        if (end == xpath.size())
            return steps;
        start = end + 1;
    }
}

// XPath's child steps: elements of that name in no namespace, in document order.
void CollectChildSteps(xmlNode* first, const std::vector<std::string>& steps, std::size_t step,
                       const std::shared_ptr<detail::XmlDocState>& state, TBRXmlNodeList& out) {
    const xmlChar* name = X(steps[step].c_str());
    // Matches only elements in no namespace. An element under a default namespace is skipped too,
    // as an unprefixed XPath 1.0 name test requires.
    for (xmlNode* node = first; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE || node->ns != nullptr || !xmlStrEqual(node->name, name))
            continue;
        // At the last step a match is a result; otherwise the search goes down into its children.
        // Going depth first this way yields document order.
        if (step + 1 == steps.size())
            out.emplace_back(node, state);
        else
            CollectChildSteps(node->children, steps, step + 1, state, out);
    }
}

// The first of them.
xmlNode* FirstOfChildSteps(xmlNode* first, const std::vector<std::string>& steps,
                           std::size_t step) {
    const xmlChar* name = X(steps[step].c_str());
    for (xmlNode* node = first; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE || node->ns != nullptr || !xmlStrEqual(node->name, name))
            continue;
        if (step + 1 == steps.size())
            return node;
        // A match at this step whose subtree does not hold the rest of the path does not end the
        // search; the next sibling with the same name is tried.
        if (xmlNode* found = FirstOfChildSteps(node->children, steps, step + 1))
            return found;
    }
    return nullptr;
}

// The first step must name the root element itself, because the document node is the context node.
bool IsRootOfSteps(const xmlNode* root, const std::vector<std::string>& steps) {
    return root->type == XML_ELEMENT_NODE && root->ns == nullptr &&
           xmlStrEqual(root->name, X(steps.front().c_str()));
}

} // namespace

void TBRXPathCache::TFreeCompiled::operator()(_xmlXPathCompExpr* expression) const noexcept {
    xmlXPathFreeCompExpr(expression);
}

void TBRXPathCache::TFreeContext::operator()(_xmlXPathContext* context) const noexcept {
    xmlXPathFreeContext(context);
}

// The context is created without a document; SelectNodes attaches one for each evaluation.
TBRXPathCache::TBRXPathCache() : context_(xmlXPathNewContext(nullptr)) {
    if (!context_)
        throw EXmlError("Out of memory creating an XPath context");
    // The empty handler keeps libxml2 from printing errors; failures show up only as a null
    // compiled expression or a null result.
    context_->error = &IgnoreXPathError;
}

TBRXPathCache::~TBRXPathCache() = default;

// The transparent hash and equal_to<> let a string_view be looked up without building a string;
// only a miss copies the text. A text that fails to compile is stored as null, so it is not
// compiled again. The returned reference stays valid after later insertions, because unordered_map
// does not move its elements on rehash.
const TBRXPathCache::TExpression& TBRXPathCache::Expression(std::string_view xpath) {
    auto found = expressions_.find(xpath);
    if (found == expressions_.end()) {
        const std::string text(xpath);
        TExpression expression{TCompiledPtr(xmlXPathCtxtCompile(context_.get(), X(text.c_str()))),
                               ChildSteps(text)};
        found = expressions_.emplace(text, std::move(expression)).first;
    }
    return found->second;
}

// Registers again only when the document's prefix list differs from the last one. The whole
// vectors are compared, so the same pairs in another order count as a change.
void TBRXPathCache::UseNamespaces(const TNamespaces& namespaces) {
    if (namespaces == registered_)
        return;
    // Clearing first drops prefixes of the previous document that this one does not declare.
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
    const TExpression& compiled = Expression(xpath);
    // A plain path never reaches libxml2's evaluator. The walk starts at the document's children,
    // so the first step has to match the root element.
    if (!compiled.steps.empty()) {
        TBRXmlNodeList nodes;
        CollectChildSteps(state->doc->children, compiled.steps, 0, state, nodes);
        return nodes;
    }
    xmlXPathCompExprPtr expression = compiled.compiled.get();
    // A stored null means the text never compiled, and every call with it fails the same way.
    if (expression == nullptr)
        throw EXmlError("XPath error in \"" + std::string(xpath) + "\": invalid expression");

    UseNamespaces(state->namespaces);
    xmlXPathContextPtr context = context_.get();
    context->doc = state->doc;
    context->node = reinterpret_cast<xmlNodePtr>(state->doc);
    // Sets size and position back to the -1 a new context starts with, so nothing from an earlier
    // evaluation carries over.
    context->contextSize = -1;
    context->proximityPosition = -1;
    // The unique_ptr frees the result on every way out below, including the throws.
    const std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
        xmlXPathCompiledEval(expression, context), &xmlXPathFreeObject);
    // The context must not outlive the document it points at.
    context->doc = nullptr;
    context->node = nullptr;
    if (!result)
        throw EXmlError("XPath error in \"" + std::string(xpath) + "\": invalid expression");
    // A number, string or boolean result, for example from "count(item)", is an error here, not an
    // empty list.
    if (result->type != XPATH_NODESET)
        throw EXmlError("XPath expression \"" + std::string(xpath) + "\" does not select nodes");

    TBRXmlNodeList nodes;
    // An empty node-set may come with a null nodesetval, which gives an empty list.
    if (result->nodesetval != nullptr) {
        nodes.reserve(static_cast<size_t>(result->nodesetval->nodeNr));
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            xmlNodePtr node = result->nodesetval->nodeTab[i];
            // Namespace nodes are copies owned by the result, not part of the tree.
            if (node == nullptr || node->type == XML_NAMESPACE_DECL)
                continue;
            // Each handle carries the document's shared state, as the handles from the direct walk
            // do.
            nodes.emplace_back(node, state);
        }
    }
    return nodes;
}

// nullopt tells the caller to run a full XPath query instead. An empty list means the path is
// plain but the root's name does not match.
std::optional<TBRXmlNodeList> TBRXPathCache::SelectChildSteps(const TBRXmlNode& root,
                                                              std::string_view xpath) {
    const TExpression& compiled = Expression(xpath);
    xmlNode* raw = root.Raw();
    if (compiled.steps.empty() || raw == nullptr)
        return std::nullopt;
    TBRXmlNodeList nodes;
    if (!IsRootOfSteps(raw, compiled.steps))
        return nodes;
    // A one-step path such as "rss" selects the root itself.
    if (compiled.steps.size() == 1)
        nodes.push_back(root);
    else
        CollectChildSteps(raw->children, compiled.steps, 1, root.State(), nodes);
    return nodes;
}

// Like SelectChildSteps, this keeps two answers apart: a null TBRXmlNode means the path is plain
// with no match, while nullopt means the path is not plain.
std::optional<TBRXmlNode> TBRXPathCache::SelectFirstChildStep(const TBRXmlNode& root,
                                                              std::string_view xpath) {
    const TExpression& compiled = Expression(xpath);
    xmlNode* raw = root.Raw();
    if (compiled.steps.empty() || raw == nullptr)
        return std::nullopt;
    if (!IsRootOfSteps(raw, compiled.steps))
        return TBRXmlNode();
    if (compiled.steps.size() == 1)
        return root;
    xmlNode* found = FirstOfChildSteps(raw->children, compiled.steps, 1);
    return found == nullptr ? TBRXmlNode() : TBRXmlNode(found, root.State());
}

TBRXmlNode TBRXPathCache::SelectSingleNode(const TBRXmlDocument& document, std::string_view xpath) {
    // Every exception, including the EXmlError from SelectNodes, ends up as a null node.
    try {
        const TExpression& compiled = Expression(xpath);
        const std::shared_ptr<detail::XmlDocState> state = document.DocumentElement().State();
        // The plain walk stops at the first match instead of collecting all of them. An empty
        // document falls through to SelectNodes, and the error it raises is caught below.
        if (!compiled.steps.empty() && state && state->doc != nullptr) {
            xmlNode* found = FirstOfChildSteps(state->doc->children, compiled.steps, 0);
            return found == nullptr ? TBRXmlNode() : TBRXmlNode(found, state);
        }
        TBRXmlNodeList nodes = SelectNodes(document, xpath);
        return nodes.empty() ? TBRXmlNode() : nodes.front();
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace brontle
