#pragma once
// TBRXmlDocument: the one wrapper over the XML DOM (libxml2). Every XML text the program reads
// goes through it: fetched feeds, subscription lists, imported data, style templates.
//
// On top of the plain parser it adds a forgiving second parse for broken documents, the
// registration of every namespace prefix declared in the text for XPath, typed XPath getters
// and the removal of the root element's prefix.
//
// Loading is safe on hostile input: no external entity or DTD is ever read, nesting depth is
// bounded, nothing is fetched over the network by the parser, and a document whose entity
// references stand for far more text than it holds (BRXmlEntityBound.h) is refused outright,
// without a repair by the forgiving parser. A document is used by one thread at a time; different
// documents can be loaded and queried on different threads at once.
#include "retrieval/BRXmlNode.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brontle {

class TBRUri;

// No load path could parse the document. The message is "Problem parsing XML: " followed by the
// parser's reason.
class ECreateXmlDocumentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TBRXmlDocument {
public:
    // An empty document (no root element).
    TBRXmlDocument();
    ~TBRXmlDocument();
    TBRXmlDocument(TBRXmlDocument&&) noexcept;
    TBRXmlDocument& operator=(TBRXmlDocument&&) noexcept;
    TBRXmlDocument(const TBRXmlDocument&) = delete;
    TBRXmlDocument& operator=(const TBRXmlDocument&) = delete;

    // Loads a file path, a "file:" address or an http(s) address, honouring the document's own
    // encoding declaration; on a parse failure the forgiving parser repairs the text. Raises
    // ECreateXmlDocumentError when nothing parses or a file cannot be read, EHttpError
    // (BRHttpClient.h) when an http address cannot be fetched. Fetches use the settings' proxy,
    // transfer time limit and feed size cap.
    static TBRXmlDocument FromLocation(const std::string& location);
    // Parses bytes as FromLocation parses a file's content: in the encoding a byte-order mark
    // or the document's declaration names (UTF-8 without either), with the same fallback to the
    // forgiving parser, which reads the bytes in that encoding too. Raises
    // ECreateXmlDocumentError.
    static TBRXmlDocument FromBytes(std::string_view bytes);
    // Parses UTF-8 text (an encoding declaration inside it is ignored; a UTF-8 byte-order mark
    // is skipped), with the same fallback to the forgiving parser. Raises
    // ECreateXmlDocumentError.
    static TBRXmlDocument FromText(std::string_view text);
    // A "file:" address is read from disk and never raises for a parse failure: Loaded() and
    // ParseErrorText() tell the outcome; a file that fails only because of XHTML named entities
    // (&nbsp; and friends) is parsed again with those entities declared (ParseErrorText() then
    // empty, Loaded() still false). Any other address is fetched with an HTTP GET
    // (http/https only, also on redirects); a parse failure of the body leaves the document
    // empty and a fetch failure raises EHttpError: a transfer failure as one of its kinds in
    // BRHttpClient.h, an error status as "HTTP Error " and the number. An address whose query
    // contains "Request.Params" is requested without its query.
    static TBRXmlDocument FromUri(const std::string& uri);
    // The same for a parsed address (its full text, user and fragment included).
    static TBRXmlDocument FromUri(const TBRUri& uri);
    // Wraps the document that node belongs to (sharing it; no namespace set-up, the prefixes
    // already registered for it stay).
    static TBRXmlDocument FromDocument(const TBRXmlNode& documentOrAnyNode);
    // Takes ownership of a libxml2 document (no namespace set-up).
    static TBRXmlDocument FromDocument(_xmlDoc* adopted);
    // A fresh document whose only child is a deep copy of node (no namespace set-up).
    static TBRXmlDocument FromNode(const TBRXmlNode& node);

    // The document node, created on first use.
    TBRXmlNode Document();
    // The root element, or none.
    TBRXmlNode DocumentElement() const;
    // The serialised document (UTF-8, with an XML declaration).
    std::string Xml() const;

    // XPath with the document node as context and the registered prefixes. SelectSingleNode
    // yields none on any failure, including a bad expression; SelectNodes raises EXmlError.
    TBRXmlNode SelectSingleNode(std::string_view xpath) const;
    TBRXmlNodeList SelectNodes(std::string_view xpath) const;

    // Typed getters over SelectSingleNode. They never raise; on false the output is unchanged
    // except for GetText, which empties it.
    bool GetText(std::string_view xpath, std::string& text) const;
    bool GetInteger(std::string_view xpath, int& value) const;
    // "true"/"false" in any case, or a number (0 is false).
    bool GetBoolean(std::string_view xpath, bool& value) const;
    // Date-time as a day count since 30 December 1899 with the time of day as fraction, read by
    // the digits rule (see DigitsToDateTime in BRXmlUtils.h). The text
    // "0001-01-01T00:00:00.0000000+11:00" stands for "no date" and yields false.
    bool GetDateTime(std::string_view xpath, double& value) const;

    // Replaces the document by the parse of xml (no forgiving parser) and runs the namespace
    // set-up. Returns whether parsing succeeded; on failure the document is empty.
    bool ReloadFromText(std::string_view xml);
    // Removes the root element's prefix from every start and end tag that carries it, and
    // reloads.
    void StripRootPrefix();

    // Set only by FromUri for a file: true when the first parse succeeded.
    bool Loaded() const { return loaded_; }
    // The parser's reason after a failed FromUri of a file; empty otherwise.
    const std::string& ParseErrorText() const { return parseErrorText_; }
    // The registered prefixes as declarations: `xmlns:p="uri" ` for each, in document order.
    std::string NamespaceDeclarations() const;
    // The registered prefix bindings (prefix, namespace name), first declaration wins.
    const std::vector<std::pair<std::string, std::string>>& Namespaces() const;

private:
    explicit TBRXmlDocument(std::shared_ptr<detail::XmlDocState> state);
    void SetUpNamespaces();

    std::shared_ptr<detail::XmlDocState> state_;
    bool loaded_ = false;
    std::string parseErrorText_;
};

} // namespace brontle
