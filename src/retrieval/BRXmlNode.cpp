/*
 * Wraps libxml2 nodes in TBRXmlNode handles that all share one detail::XmlDocState, which owns the
 * xmlDoc, the namespace prefixes used by XPath queries and an "orphanage" element. Nodes detached
 * by Unlink or made by CloneNode are linked under the orphanage, so they live exactly as long as
 * the document and are freed with it. Navigation returns null handles at the edges of the tree and
 * never shows the orphanage as a parent. XPath queries go through Evaluate, which builds a fresh
 * context per call and turns failures into EXmlError. EnsureXmlInitialized initialises libxml2
 * once per process and installs a loader that refuses every external entity.
 */
#include "retrieval/BRXmlNode.h"

#include "common/BRHandle.h"
#include "retrieval/BRXmlText.h"
#include "retrieval/BRXmlUtils.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <cstring>
#include <mutex>

namespace brontle {

namespace {

// Reinterprets a char string as libxml2's unsigned xmlChar string without copying; C does the
// reverse.
const xmlChar* X(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}
const char* C(const xmlChar* s) {
    return reinterpret_cast<const char*>(s);
}
// Copies into a std::string, turning a null pointer into an empty string, because libxml2 leaves
// names, prefixes and contents null when absent.
std::string Str(const xmlChar* s) {
    return s ? std::string(C(s)) : std::string();
}

// Refuses every external entity, DTD and XInclude the parser might want to read: documents
// come from the network and must never make us open a file or a connection.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

// Collects the first error an XPath evaluation reports, so that a caller sees why.
struct XPathErrorSink {
    std::string message;
    // Keeps only the first error of an evaluation, and trims trailing blanks such as a final
    // newline so the text fits inside the EXmlError message.
    static void Handler(void* userData, xmlErrorPtr error) {
        auto* self = static_cast<XPathErrorSink*>(userData);
        if (self->message.empty() && error != nullptr && error->message != nullptr) {
            self->message = error->message;
            while (!self->message.empty() && IsXmlBlank(self->message.back()))
                self->message.pop_back();
        }
    }
};

// Evaluates xpath with node as context; returns the node-set (or raises).
TBRXmlNodeList Evaluate(xmlNodePtr node, const std::shared_ptr<detail::XmlDocState>& state,
                        std::string_view xpath) {
    // A null context node or a state without a document raises rather than returning an empty
    // list.
    if (node == nullptr || state == nullptr || state->doc == nullptr)
        throw EXmlError("XPath query on an empty document");
    XPathErrorSink sink;
    // Declared after sink, so the context is destroyed first and never calls the handler with a
    // dangling sink; UniqueHandle frees it on every exit, including throws.
    UniqueHandle<xmlXPathContext, xmlXPathFreeContext> ctx(xmlXPathNewContext(state->doc));
    if (!ctx)
        throw EXmlError("Out of memory creating an XPath context");
    ctx->error = &XPathErrorSink::Handler;
    ctx->userData = &sink;
    ctx->node = node;
    // Registers every prefix the state knows, so an expression such as "atom:entry" resolves
    // without the document's own prefixes.
    for (const auto& [prefix, uri] : state->namespaces)
        xmlXPathRegisterNs(ctx.get(), X(prefix.c_str()), X(uri.c_str()));
    // Copied because a string_view need not end in a zero byte, which xmlXPathEvalExpression
    // requires.
    const std::string expr(xpath);
    UniqueHandle<xmlXPathObject, xmlXPathFreeObject> result(
        xmlXPathEvalExpression(X(expr.c_str()), ctx.get()));
    // A null result means evaluation failed; the sink's message is used when the handler saw one.
    if (!result) {
        throw EXmlError("XPath error in \"" + expr +
                        "\": " + (sink.message.empty() ? "invalid expression" : sink.message));
    }
    TBRXmlNodeList out;
    // Expressions yielding numbers, strings or booleans raise here, e.g. "count(//item)" gives
    // "does not select nodes".
    if (result->type != XPATH_NODESET)
        throw EXmlError("XPath expression \"" + expr + "\" does not select nodes");
    if (result->nodesetval != nullptr) {
        out.reserve(result->nodesetval->nodeNr);
        for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
            xmlNodePtr n = result->nodesetval->nodeTab[i];
            // Namespace nodes in a node-set are copies owned by the result; they have no place
            // in the tree and cannot be handed out.
            if (n == nullptr || n->type == XML_NAMESPACE_DECL)
                continue;
            // Each handle shares the state, so the document outlives every node returned.
            out.emplace_back(n, state);
        }
    }
    return out;
}

bool IsElementNode(xmlNodePtr n) {
    return n != nullptr && n->type == XML_ELEMENT_NODE;
}

// Appends an unlinked node as parent's last child. Unlike xmlAddChild it never merges adjacent
// text nodes (which frees the appended node under a caller's handle).
void LinkLast(xmlNodePtr parent, xmlNodePtr child) {
    // Precondition: child is unlinked, since its old neighbours are not updated. The child's own
    // links are set first, then the parent's last child and, for an empty parent, its first child.
    child->parent = parent;
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last != nullptr)
        parent->last->next = child;
    else
        parent->children = child;
    parent->last = child;
}

} // namespace

namespace detail {

// call_once makes the setup run exactly once even when several threads load documents at the same
// time.
void EnsureXmlInitialized() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xmlSetExternalEntityLoader(&RefuseExternalEntity);
    });
}

// Without a document the node is not adopted. The orphanage is created lazily as a node with no
// parent, so it is never reached from the root by serialisation or XPath.
void XmlDocState::AdoptOrphan(_xmlNode* node) {
    if (doc == nullptr)
        return;
    if (orphanage == nullptr) {
        orphanage = xmlNewDocNode(doc, nullptr, X("orphanage"), nullptr);
        if (orphanage == nullptr)
            throw EXmlError("Out of memory");
    }
    LinkLast(orphanage, node);
}

XmlDocState::~XmlDocState() {
    // Names live in the document's dictionary, so the detached nodes go before the document.
    if (orphanage != nullptr)
        xmlFreeNode(orphanage);
    if (doc != nullptr)
        xmlFreeDoc(doc);
}

} // namespace detail

// A null node also drops the state, so a null handle never keeps a document alive.
TBRXmlNode::TBRXmlNode(_xmlNode* node, std::shared_ptr<detail::XmlDocState> state)
    : node_(node), state_(node ? std::move(state) : nullptr) {}

TBRXmlNodeType TBRXmlNode::Type() const {
    if (node_ == nullptr)
        return TBRXmlNodeType::None;
    switch (node_->type) {
    case XML_ELEMENT_NODE:
        return TBRXmlNodeType::Element;
    case XML_ATTRIBUTE_NODE:
        return TBRXmlNodeType::Attribute;
    case XML_TEXT_NODE:
        return TBRXmlNodeType::Text;
    case XML_CDATA_SECTION_NODE:
        return TBRXmlNodeType::CData;
    case XML_ENTITY_REF_NODE:
        return TBRXmlNodeType::EntityReference;
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL:
        return TBRXmlNodeType::Entity;
    case XML_PI_NODE:
        return TBRXmlNodeType::ProcessingInstruction;
    case XML_COMMENT_NODE:
        return TBRXmlNodeType::Comment;
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return TBRXmlNodeType::Document;
    case XML_DOCUMENT_TYPE_NODE:
    case XML_DTD_NODE:
        return TBRXmlNodeType::DocumentType;
    case XML_DOCUMENT_FRAG_NODE:
        return TBRXmlNodeType::DocumentFragment;
    case XML_NOTATION_NODE:
        return TBRXmlNodeType::Notation;
    default:
        return TBRXmlNodeType::Other;
    }
}

// Text with no content, or empty content, counts as whitespace.
bool TBRXmlNode::IsWhitespaceText() const {
    if (node_ == nullptr || node_->type != XML_TEXT_NODE)
        return false;
    for (const xmlChar* p = node_->content; p != nullptr && *p != 0; ++p)
        if (!IsXmlBlank(static_cast<char>(*p)))
            return false;
    return true;
}

// Elements and attributes get "prefix:name" when bound to a namespace with a prefix; other node
// types use fixed DOM names or libxml2's own name.
std::string TBRXmlNode::Name() const {
    if (node_ == nullptr)
        return {};
    switch (node_->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
        if (node_->ns != nullptr && node_->ns->prefix != nullptr)
            return Str(node_->ns->prefix) + ":" + Str(node_->name);
        return Str(node_->name);
    case XML_TEXT_NODE:
        return "#text";
    case XML_CDATA_SECTION_NODE:
        return "#cdata-section";
    case XML_COMMENT_NODE:
        return "#comment";
    case XML_DOCUMENT_NODE:
    case XML_HTML_DOCUMENT_NODE:
        return "#document";
    case XML_DOCUMENT_FRAG_NODE:
        return "#document-fragment";
    default:
        return Str(node_->name);
    }
}

// For "dc:creator" with no xmlns:dc declared, LocalName gives "creator", Prefix gives "dc" and
// NamespaceUri gives "".
std::string TBRXmlNode::LocalName() const {
    if (node_ == nullptr)
        return {};
    if (node_->type != XML_ELEMENT_NODE && node_->type != XML_ATTRIBUTE_NODE)
        return Name();
    std::string name = Str(node_->name);
    // An undeclared prefix stays part of the name ("dc:creator" without xmlns:dc).
    if (node_->ns == nullptr) {
        auto colon = name.find(':');
        if (colon != std::string::npos)
            return name.substr(colon + 1);
    }
    return name;
}

std::string TBRXmlNode::Prefix() const {
    if (node_ == nullptr)
        return {};
    if (node_->type != XML_ELEMENT_NODE && node_->type != XML_ATTRIBUTE_NODE)
        return {};
    if (node_->ns != nullptr)
        return Str(node_->ns->prefix);
    std::string name = Str(node_->name);
    auto colon = name.find(':');
    return colon == std::string::npos ? std::string() : name.substr(0, colon);
}

std::string TBRXmlNode::NamespaceUri() const {
    if (node_ == nullptr)
        return {};
    if ((node_->type == XML_ELEMENT_NODE || node_->type == XML_ATTRIBUTE_NODE) &&
        node_->ns != nullptr)
        return Str(node_->ns->href);
    return {};
}

// For an element xmlNodeGetContent joins the text of all descendants; the returned buffer is
// passed to TakeXmlText.
std::string TBRXmlNode::Text() const {
    if (node_ == nullptr)
        return {};
    return TakeXmlText(xmlNodeGetContent(node_));
}

// Unlike Text, elements and documents give an empty string here.
std::string TBRXmlNode::Value() const {
    if (node_ == nullptr)
        return {};
    switch (node_->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return Str(node_->content);
    case XML_ATTRIBUTE_NODE:
        return TakeXmlText(xmlNodeGetContent(node_));
    default:
        return {};
    }
}

// Clearing first and then adding the text makes it a literal text child, so "&amp;" stays those
// five characters. The copy to std::string supplies the terminating zero.
void TBRXmlNode::SetText(std::string_view text) {
    if (node_ == nullptr)
        return;
    if (node_->type == XML_ELEMENT_NODE || node_->type == XML_ATTRIBUTE_NODE) {
        // xmlNodeSetContent would read entity references out of the text; the caller means
        // the characters themselves.
        xmlNodeSetContent(node_, nullptr);
        xmlNodeAddContentLen(node_, X(std::string(text).c_str()), static_cast<int>(text.size()));
    } else {
        xmlNodeSetContentLen(node_, X(std::string(text).c_str()), static_cast<int>(text.size()));
    }
}

// A document is dumped whole, with its XML declaration, in UTF-8.
std::string TBRXmlNode::Xml() const {
    if (node_ == nullptr)
        return {};
    if (node_->type == XML_DOCUMENT_NODE || node_->type == XML_HTML_DOCUMENT_NODE) {
        xmlChar* mem = nullptr;
        int size = 0;
        xmlDocDumpMemoryEnc(reinterpret_cast<xmlDocPtr>(node_), &mem, &size, "UTF-8");
        return TakeXmlText(mem, size);
    }
    // Any other node is written without indentation or formatting; a dump error gives an empty
    // string.
    UniqueHandle<xmlBuffer, xmlBufferFree> buffer(xmlBufferCreate());
    if (!buffer)
        throw EXmlError("Out of memory serialising a node");
    if (xmlNodeDump(buffer.get(), node_->doc, node_, 0, 0) < 0)
        return {};
    return std::string(C(xmlBufferContent(buffer.get())),
                       static_cast<size_t>(xmlBufferLength(buffer.get())));
}

// A detached or cloned node reports no parent rather than exposing the orphanage.
TBRXmlNode TBRXmlNode::Parent() const {
    if (node_ == nullptr || (state_ && node_->parent == state_->orphanage))
        return {};
    return TBRXmlNode(node_->parent, state_);
}

TBRXmlNode TBRXmlNode::FirstChild() const {
    // An entity reference's children belong to the entity declaration; the DOM shows them
    // through Text() and the entity, not as the reference's own children.
    if (node_ == nullptr || node_->type == XML_ENTITY_REF_NODE || node_->type == XML_ATTRIBUTE_NODE)
        return {};
    return TBRXmlNode(node_->children, state_);
}

// Same rule as FirstChild: entity references and attributes show no children.
TBRXmlNode TBRXmlNode::LastChild() const {
    if (node_ == nullptr || node_->type == XML_ENTITY_REF_NODE || node_->type == XML_ATTRIBUTE_NODE)
        return {};
    return TBRXmlNode(node_->last, state_);
}

TBRXmlNode TBRXmlNode::NextSibling() const {
    if (node_ == nullptr)
        return {};
    return TBRXmlNode(node_->next, state_);
}

TBRXmlNode TBRXmlNode::PreviousSibling() const {
    if (node_ == nullptr)
        return {};
    return TBRXmlNode(node_->prev, state_);
}

// Skips text, comments, CDATA and other non-element children.
TBRXmlNode TBRXmlNode::FirstChildElement() const {
    for (TBRXmlNode n = FirstChild(); n; n = n.NextSibling())
        if (IsElementNode(n.node_))
            return n;
    return {};
}

TBRXmlNode TBRXmlNode::NextSiblingElement() const {
    for (TBRXmlNode n = NextSibling(); n; n = n.NextSibling())
        if (IsElementNode(n.node_))
            return n;
    return {};
}

bool TBRXmlNode::HasChildNodes() const {
    return !FirstChild().IsNull();
}

TBRXmlNodeList TBRXmlNode::ChildNodes() const {
    TBRXmlNodeList out;
    for (TBRXmlNode n = FirstChild(); n; n = n.NextSibling())
        out.push_back(n);
    return out;
}

TBRXmlNodeList TBRXmlNode::ChildElements() const {
    TBRXmlNodeList out;
    for (TBRXmlNode n = FirstChildElement(); n; n = n.NextSiblingElement())
        out.push_back(n);
    return out;
}

TBRXmlNode TBRXmlNode::OwnerDocument() const {
    if (node_ == nullptr || node_->doc == nullptr)
        return {};
    return TBRXmlNode(reinterpret_cast<xmlNodePtr>(node_->doc), state_);
}

// Only elements have attributes; each xmlAttr is handed out as a node, whose type field reads as
// XML_ATTRIBUTE_NODE.
TBRXmlNodeList TBRXmlNode::Attributes() const {
    TBRXmlNodeList out;
    if (!IsElementNode(node_))
        return out;
    for (xmlAttrPtr a = node_->properties; a != nullptr; a = a->next)
        out.emplace_back(reinterpret_cast<xmlNodePtr>(a), state_);
    return out;
}

// Compares the qualified Name, so "dc:lang" matches only with its prefix; the first match in
// document order wins.
TBRXmlNode TBRXmlNode::AttributeNode(std::string_view name) const {
    if (!IsElementNode(node_))
        return {};
    for (xmlAttrPtr a = node_->properties; a != nullptr; a = a->next) {
        TBRXmlNode attr(reinterpret_cast<xmlNodePtr>(a), state_);
        if (attr.Name() == name)
            return attr;
    }
    return {};
}

std::optional<std::string> TBRXmlNode::Attribute(std::string_view name) const {
    TBRXmlNode attr = AttributeNode(name);
    if (attr.IsNull())
        return std::nullopt;
    return attr.Value();
}

std::string TBRXmlNode::AttributeValue(std::string_view name) const {
    return Attribute(name).value_or(std::string());
}

// xmlRemoveProp frees the attribute node, so no other handle to it may be used afterwards.
void TBRXmlNode::RemoveAttribute(std::string_view name) {
    TBRXmlNode attr = AttributeNode(name);
    if (attr)
        xmlRemoveProp(reinterpret_cast<xmlAttrPtr>(attr.node_));
}

// Fails on null handles, attributes, documents and on appending a node inside itself, found by
// walking up from this node. A node of the same document is moved, even out of the orphanage; a
// node of another document is deep-copied and the original left in place. The returned handle is
// the node actually linked, i.e. the copy in that case.
TBRXmlNode TBRXmlNode::AppendChild(const TBRXmlNode& child) {
    if (node_ == nullptr || child.node_ == nullptr)
        throw EXmlError("AppendChild on a missing node");
    if (child.node_->type == XML_ATTRIBUTE_NODE || child.node_->type == XML_DOCUMENT_NODE ||
        child.node_->type == XML_HTML_DOCUMENT_NODE)
        throw EXmlError("This kind of node cannot be appended as a child");
    for (xmlNodePtr up = node_; up != nullptr; up = up->parent)
        if (up == child.node_)
            throw EXmlError("A node cannot be appended inside itself");
    // Appending to a document node links under the document itself, so its own pointer is the
    // target document.
    xmlDocPtr doc =
        node_->type == XML_DOCUMENT_NODE ? reinterpret_cast<xmlDocPtr>(node_) : node_->doc;
    xmlNodePtr moving = child.node_;
    if (child.node_->doc != doc) {
        moving = xmlDocCopyNode(child.node_, doc, 1);
        if (moving == nullptr)
            throw EXmlError("Out of memory copying a node");
    } else {
        xmlUnlinkNode(moving);
    }
    // Makes every node in the moved subtree point at the target document.
    if (moving->doc != doc)
        xmlSetTreeDoc(moving, doc);
    LinkLast(node_, moving);
    xmlNodePtr added = moving;
    // A moved element may use namespaces declared above its old place.
    if (moving->type == XML_ELEMENT_NODE)
        xmlReconciliateNs(doc, moving);
    return TBRXmlNode(added, state_);
}

// Attributes, nodes without a parent and nodes already in the orphanage are left as they are.
// Others move to the orphanage so they can be appended again and are freed with the document.
void TBRXmlNode::Unlink() {
    if (node_ == nullptr || node_->parent == nullptr || node_->type == XML_ATTRIBUTE_NODE)
        return;
    if (state_ && node_->parent == state_->orphanage)
        return;
    xmlUnlinkNode(node_);
    if (state_)
        state_->AdoptOrphan(node_);
}

// A deep copy includes descendants; a shallow one keeps the element with its attributes and
// namespaces but no children. The copy starts in the orphanage, without a parent, until appended
// somewhere.
TBRXmlNode TBRXmlNode::CloneNode(bool deep) const {
    if (node_ == nullptr)
        return {};
    xmlNodePtr copy = xmlDocCopyNode(node_, node_->doc, deep ? 1 : 2);
    if (copy == nullptr)
        throw EXmlError("Out of memory copying a node");
    if (state_)
        state_->AdoptOrphan(copy);
    return TBRXmlNode(copy, state_);
}

// Any error, including a bad expression, gives a null node; SelectNodes lets the EXmlError through
// instead.
TBRXmlNode TBRXmlNode::SelectSingleNode(std::string_view xpath) const {
    try {
        TBRXmlNodeList nodes = Evaluate(node_, state_, xpath);
        return nodes.empty() ? TBRXmlNode() : nodes.front();
    } catch (const std::exception&) {
        return {};
    }
}

TBRXmlNodeList TBRXmlNode::SelectNodes(std::string_view xpath) const {
    return Evaluate(node_, state_, xpath);
}

} // namespace brontle
