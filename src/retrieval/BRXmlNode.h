#pragma once
// TBRXmlNode: a handle to one node of a parsed XML document (libxml2 underneath).
//
// A handle keeps its document alive, so a node taken from a TBRXmlDocument stays valid after
// the document object is gone or reloaded (the old tree lives on until its last handle goes).
// Handles are cheap to copy; the caller never frees a node. A default-constructed handle is
// "none" and tests false; every accessor of a none handle returns an empty result.
//
// Whitespace is kept as written: an element's children include the whitespace-only text
// nodes between its child elements. Walk elements only with FirstChildElement /
// NextSiblingElement / ChildElements when that matters.
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct _xmlNode;
struct _xmlDoc;

namespace brontle {

class TBRXmlNode;
using TBRXmlNodeList = std::vector<TBRXmlNode>;

// An XPath query that cannot be compiled or evaluated, or a DOM operation that failed.
class EXmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TBRXmlNodeType {
    None,
    Element,
    Attribute,
    Text,
    CData,
    EntityReference,
    Entity,
    ProcessingInstruction,
    Comment,
    Document,
    DocumentType,
    DocumentFragment,
    Notation,
    Other, // DTD declarations and the like
};

namespace detail {
// Initialises libxml2 once per process (and installs the loader that refuses every external
// entity). Every entry point that parses calls it; calling it early on the main thread is fine.
void EnsureXmlInitialized();

// Owns one libxml2 document and the prefix bindings its XPath queries use. Shared by the
// document object and every node handle taken from it.
struct XmlDocState {
    _xmlDoc* doc = nullptr;
    // prefix -> namespace name, in the order they were found; the first binding of a prefix wins.
    std::vector<std::pair<std::string, std::string>> namespaces;
    // Holds the nodes detached from the tree (unlinked ones and fresh copies) as its children,
    // so they are freed with the document unless they are linked into the tree again. It is
    // never part of the tree and never shown as anybody's parent.
    _xmlNode* orphanage = nullptr;

    void AdoptOrphan(_xmlNode* node);

    XmlDocState() = default;
    explicit XmlDocState(_xmlDoc* d) : doc(d) {}
    ~XmlDocState();
    XmlDocState(const XmlDocState&) = delete;
    XmlDocState& operator=(const XmlDocState&) = delete;
};
} // namespace detail

class TBRXmlNode {
public:
    TBRXmlNode() = default;
    TBRXmlNode(_xmlNode* node, std::shared_ptr<detail::XmlDocState> state);

    explicit operator bool() const { return node_ != nullptr; }
    bool IsNull() const { return node_ == nullptr; }
    friend bool operator==(const TBRXmlNode& a, const TBRXmlNode& b) { return a.node_ == b.node_; }

    TBRXmlNodeType Type() const;
    bool IsElement() const { return Type() == TBRXmlNodeType::Element; }
    // True for a text node holding only blanks, tabs and line ends.
    bool IsWhitespaceText() const;

    // The DOM node name: "dc:creator" as written for elements and attributes, "#text",
    // "#cdata-section", "#comment", "#document" for the others, the target of a processing
    // instruction, the name of an entity reference.
    std::string Name() const;
    // The name without its prefix ("creator").
    std::string LocalName() const;
    // The prefix as written ("dc"), empty without one.
    std::string Prefix() const;
    // The namespace name the node is bound to, empty for none.
    std::string NamespaceUri() const;

    // The text content: for an element the concatenated text of all its descendants (entity
    // references expanded, markup left out); for other nodes their value.
    std::string Text() const;
    // The DOM node value: the text of a text, CDATA, comment or processing-instruction node, the
    // value of an attribute; empty for elements and documents.
    std::string Value() const;
    // Replaces the node's children by one text node (elements) or sets its value (others).
    // The old children are freed: handles to them must not be used afterwards.
    void SetText(std::string_view text);
    // The node serialised as markup, itself included (outer markup). For the document node, the
    // whole document with its XML declaration.
    std::string Xml() const;

    TBRXmlNode Parent() const;
    TBRXmlNode FirstChild() const;
    TBRXmlNode LastChild() const;
    TBRXmlNode NextSibling() const;
    TBRXmlNode PreviousSibling() const;
    TBRXmlNode FirstChildElement() const;
    TBRXmlNode NextSiblingElement() const;
    bool HasChildNodes() const;
    TBRXmlNodeList ChildNodes() const;
    TBRXmlNodeList ChildElements() const;
    // The document node this node belongs to.
    TBRXmlNode OwnerDocument() const;

    // Attribute nodes of an element, in document order (namespace declarations are not
    // attributes here).
    TBRXmlNodeList Attributes() const;
    // The attribute whose name as written (with prefix, "rdf:about") equals name.
    TBRXmlNode AttributeNode(std::string_view name) const;
    bool HasAttribute(std::string_view name) const { return !AttributeNode(name).IsNull(); }
    std::optional<std::string> Attribute(std::string_view name) const;
    // The attribute's value, or empty when it is missing.
    std::string AttributeValue(std::string_view name) const;
    // Removes the attribute with that name as written; nothing when it is missing.
    void RemoveAttribute(std::string_view name);

    // Appends child as the last child of this node. A node of another document is copied (deep)
    // into this one first; a node of this document is moved. Returns the appended node.
    TBRXmlNode AppendChild(const TBRXmlNode& child);
    // Unlinks this node from its parent; the handle stays valid and the node can be appended
    // again. Its memory goes with the document. (Removing an attribute, by contrast, frees it:
    // handles to a removed attribute must not be used.)
    void Unlink();
    // A copy of the node in the same document, not yet linked anywhere.
    TBRXmlNode CloneNode(bool deep) const;

    // XPath relative to this node, with the prefixes registered for its document.
    // SelectSingleNode yields none on any failure; SelectNodes raises EXmlError.
    TBRXmlNode SelectSingleNode(std::string_view xpath) const;
    TBRXmlNodeList SelectNodes(std::string_view xpath) const;

    // The libxml2 node, for the rare work the handle does not cover. Valid as long as this
    // handle (or another of the same document) lives.
    _xmlNode* Raw() const { return node_; }
    const std::shared_ptr<detail::XmlDocState>& State() const { return state_; }

private:
    _xmlNode* node_ = nullptr;
    std::shared_ptr<detail::XmlDocState> state_;
};

} // namespace brontle
