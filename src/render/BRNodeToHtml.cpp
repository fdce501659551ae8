#include "render/BRNodeToHtml.h"

#include "render/BRXmlNodeExtras.h"

#include <algorithm>
#include <cctype>

namespace brontle {

namespace {

bool IsBr(const std::string& name) {
    return name.size() == 2 && std::tolower(static_cast<unsigned char>(name[0])) == 'b' &&
           std::tolower(static_cast<unsigned char>(name[1])) == 'r';
}

void AppendNode(std::string& out, const TBRXmlNode& node, bool innerOnly);

void AppendFragmentChildren(std::string& out, const TBRXmlNode& node) {
    const TBRXmlNodeList children =
        node.Type() == TBRXmlNodeType::EntityReference ? EntityContent(node) : node.ChildNodes();
    for (const TBRXmlNode& child : children) {
        switch (child.Type()) {
        case TBRXmlNodeType::EntityReference:
            out += '&';
            out += child.Name();
            out += ';';
            break;
        case TBRXmlNodeType::ProcessingInstruction:
        case TBRXmlNodeType::Comment:
            break;
        default:
            AppendNode(out, child, false);
        }
    }
}

void AppendNode(std::string& out, const TBRXmlNode& node, bool innerOnly) {
    switch (node.Type()) {
    case TBRXmlNodeType::Element: {
        const std::string name = node.Name();
        if (!innerOnly) {
            out += '<';
            out += name;
            out += ' ';
            for (const auto& [attrName, value] : NamespaceDeclarations(node)) {
                out += ' ';
                out += attrName;
                out += "=\"";
                out += value;
                out += '"';
            }
            for (const TBRXmlNode& attr : node.Attributes()) {
                out += ' ';
                out += attr.Name();
                out += "=\"";
                out += attr.Value();
                out += '"';
            }
            out += '>';
        }
        for (TBRXmlNode child = node.FirstChild(); child; child = child.NextSibling())
            AppendNode(out, child, false);
        if (!innerOnly && !IsBr(name)) {
            out += "</";
            out += name;
            out += '>';
        }
        break;
    }
    case TBRXmlNodeType::Attribute:
    case TBRXmlNodeType::Text:
    case TBRXmlNodeType::CData:
    case TBRXmlNodeType::ProcessingInstruction:
    case TBRXmlNodeType::Comment:
        out += node.Value();
        break;
    case TBRXmlNodeType::EntityReference:
    case TBRXmlNodeType::Entity:
    case TBRXmlNodeType::DocumentFragment:
        AppendFragmentChildren(out, node);
        break;
    default:
        break;
    }
}

} // namespace

std::string NodeToHtml(const TBRXmlNode& node, bool innerOnly) {
    std::string out;
    AppendNode(out, node, innerOnly);
    return out;
}

} // namespace brontle
