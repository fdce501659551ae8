#pragma once
// TBRXPathCache: XPath over the data documents of one render, each expression compiled once.
//
// A template names the same few paths for every item and comment it repeats over; compiling
// them again for each node, and setting up a fresh evaluation context each time, was most of
// the cost of an overview page. The cache keeps the compiled expressions and one context, which
// it points at whichever document is queried. Results are those of TBRXmlDocument's own
// SelectSingleNode and SelectNodes: the document node is the context node and the prefixes
// registered for the document are known.
//
// One cache serves one thread: a render and the documents it queries.
#include "retrieval/BRXmlDocument.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

struct _xmlXPathCompExpr;
struct _xmlXPathContext;

namespace brontle {

class TBRXPathCache {
public:
    TBRXPathCache();
    ~TBRXPathCache();
    TBRXPathCache(const TBRXPathCache&) = delete;
    TBRXPathCache& operator=(const TBRXPathCache&) = delete;

    // The first node xpath selects in document, or none on any failure (a bad expression, an
    // expression that does not select nodes, an empty document).
    TBRXmlNode SelectSingleNode(const TBRXmlDocument& document, std::string_view xpath);
    // Every node xpath selects in document. Raises EXmlError for a bad expression, one that does
    // not select nodes, or an empty document.
    TBRXmlNodeList SelectNodes(const TBRXmlDocument& document, std::string_view xpath);

    // For a path of plain child steps ("item/comment/title": names without prefix, no axes,
    // predicates or functions), what SelectNodes would give over a document whose root element
    // is root: the first step names root itself. Nothing for any other path.
    std::optional<TBRXmlNodeList> SelectChildSteps(const TBRXmlNode& root, std::string_view xpath);
    // The first of those nodes, or a null node when there is none; nothing for any other path.
    std::optional<TBRXmlNode> SelectFirstChildStep(const TBRXmlNode& root, std::string_view xpath);

private:
    struct TFreeCompiled {
        void operator()(_xmlXPathCompExpr* expression) const noexcept;
    };
    struct TFreeContext {
        void operator()(_xmlXPathContext* context) const noexcept;
    };
    using TCompiledPtr = std::unique_ptr<_xmlXPathCompExpr, TFreeCompiled>;
    using TNamespaces = std::vector<std::pair<std::string, std::string>>;

    struct TExpression {
        TCompiledPtr compiled; // null when the expression does not compile
        // The names of a path of plain child steps; empty for any other path.
        std::vector<std::string> steps;
    };
    struct TTextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept {
            return std::hash<std::string_view>{}(text);
        }
    };

    const TExpression& Expression(std::string_view xpath);
    void UseNamespaces(const TNamespaces& namespaces);

    std::unordered_map<std::string, TExpression, TTextHash, std::equal_to<>> expressions_;
    std::unique_ptr<_xmlXPathContext, TFreeContext> context_;
    TNamespaces registered_;
};

} // namespace brontle
