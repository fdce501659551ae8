/*
 * Turns a DOM node into markup text by recursion: AppendMarkup chooses by node type, AppendElement
 * writes tags and recurses into the children, and AppendFragment walks child lists in which
 * references stay references. When set, the options' two function pointers supply extra namespace
 * attributes and the nodes an entity reference expands to.
 */
#include "retrieval/BRNodeMarkup.h"

#include "common/BRStringUtils.h"
#include "retrieval/BRXmlUtils.h"

#include <string_view>

namespace brontle {

namespace {

// Declared ahead because AppendElement and AppendFragment call it and it calls them back.
void AppendMarkup(std::string& out, const TBRXmlNode& node, bool omitOwnTags,
                  const TBRMarkupOptions& options);

void AppendAttribute(std::string& out, std::string_view name, std::string_view value) {
    out += ' ';
    out += name;
    out += "=\"";
    // Only the quote and the ampersand are escaped, so the value cannot leave its quotes or start
    // a new reference.
    AppendXmlEscaped(out, value, xeQuote | xeAmpersand);
    out += '"';
}

void AppendFragment(std::string& out, const TBRXmlNodeList& children,
                    const TBRMarkupOptions& options) {
    for (const TBRXmlNode& child : children) {
        switch (child.Type()) {
        // Inside a fragment a reference is written back as itself, such as "&nbsp;", not expanded;
        // comments and processing instructions are dropped here, although AppendMarkup writes
        // their values when handed one directly.
        case TBRXmlNodeType::EntityReference:
            out += '&';
            out += child.Name();
            out += ';';
            break;
        case TBRXmlNodeType::Comment:
        case TBRXmlNodeType::ProcessingInstruction:
            break;
        default:
            AppendMarkup(out, child, false, options);
        }
    }
}

void AppendElement(std::string& out, const TBRXmlNode& node, bool omitOwnTags,
                   const TBRMarkupOptions& options) {
    // Copied once because both the start and the end tag need it.
    const std::string name = node.Name();
    if (!omitOwnTags) {
        out += '<';
        out += name;
        std::vector<std::pair<std::string, std::string>> declarations;
        if (options.namespaceDeclarations != nullptr)
            declarations = options.namespaceDeclarations(node);
        const TBRXmlNodeList attributes = node.Attributes();
        // The blank after the name goes only before attributes: "<p >" would read as a tag
        // that lost them.
        if (!declarations.empty() || !attributes.empty())
            out += ' ';
        for (const auto& [declaration, uri] : declarations)
            AppendAttribute(out, declaration, uri);
        for (const TBRXmlNode& attribute : attributes)
            AppendAttribute(out, attribute.Name(), attribute.Value());
        out += '>';
    }
    // Children always get their own tags; omitOwnTags only affects the node passed in at the top.
    for (TBRXmlNode child = node.FirstChild(); child; child = child.NextSibling())
        AppendMarkup(out, child, false, options);
    // A br element never gets an end tag, whatever its case, so "<BR>" stays unclosed.
    if (!omitOwnTags && !SameTextIgnoreCase(name, "br")) {
        out += "</";
        out += name;
        out += '>';
    }
}

void AppendMarkup(std::string& out, const TBRXmlNode& node, bool omitOwnTags,
                  const TBRMarkupOptions& options) {
    switch (node.Type()) {
    case TBRXmlNodeType::Element:
        AppendElement(out, node, omitOwnTags, options);
        break;
    case TBRXmlNodeType::Text:
    case TBRXmlNodeType::CData:
    case TBRXmlNodeType::Comment:
    case TBRXmlNodeType::ProcessingInstruction:
    case TBRXmlNodeType::Attribute:
        out += node.Value();
        break;
    case TBRXmlNodeType::EntityReference:
        // The DOM gives a reference no children of its own.
        if (options.entityContent != nullptr)
            AppendFragment(out, options.entityContent(node), options);
        else
            out += node.Text();
        break;
    // Entities and fragments have no tags of their own, so only their children are written.
    case TBRXmlNodeType::Entity:
    case TBRXmlNodeType::DocumentFragment:
        AppendFragment(out, node.ChildNodes(), options);
        break;
    // The document node and any other type produce nothing.
    default:
        break;
    }
}

} // namespace

std::string NodeToMarkup(const TBRXmlNode& node, bool omitOwnTags,
                         const TBRMarkupOptions& options) {
    std::string out;
    AppendMarkup(out, node, omitOwnTags, options);
    return out;
}

} // namespace brontle
