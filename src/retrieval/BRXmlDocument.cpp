#include "retrieval/BRXmlDocument.h"

#include "common/BRHandle.h"
#include "common/BRStringUtils.h"
#include "common/BRUri.h"
#include "retrieval/BRHttpClient.h"
#include "retrieval/BRXmlEntityBound.h"
#include "retrieval/BRXmlForgiving.h"
#include "retrieval/BRXmlUtils.h"
#include "retrieval/PRInternetAccess.h"

#include <libxml/HTMLparser.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <unordered_set>

namespace brontle {

namespace {

const xmlChar* X(const char* s) {
    return reinterpret_cast<const xmlChar*>(s);
}
const char* C(const xmlChar* s) {
    return reinterpret_cast<const char*>(s);
}

// Never XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_HUGE: entities stay references, no DTD
// is read, and libxml2's limits on depth, text size and entity amplification stay in force.
constexpr int kParseOptions = XML_PARSE_NONET;

constexpr const char* kNoDateSentinel = "0001-01-01T00:00:00.0000000+11:00";

// The outcome of one parse: the document, or the reason it failed.
struct ParseOutcome {
    xmlDocPtr doc = nullptr;
    std::string error;
    // The text parsed but is refused as it is, so no repair may be tried on it either.
    bool refused = false;
};

std::string Trimmed(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    // Advice to programmers about a parser switch we keep off on purpose means nothing to a
    // user reading why a feed failed.
    for (const char* advice : {" use XML_PARSE_HUGE option", ", use XML_PARSE_HUGE"}) {
        const size_t at = s.find(advice);
        if (at != std::string::npos)
            s.erase(at, std::strlen(advice));
    }
    return s;
}

// Keeps the first fatal error (else the first error) of one parse; warnings are dropped.
struct ParseErrorSink {
    std::string firstFatal;
    std::string firstError;

    static void Handler(void* userData, xmlErrorPtr error) {
        auto* ctxt = static_cast<xmlParserCtxtPtr>(userData);
        if (ctxt == nullptr || error == nullptr || ctxt->_private == nullptr)
            return;
        auto* self = static_cast<ParseErrorSink*>(ctxt->_private);
        if (error->level < XML_ERR_ERROR)
            return;
        std::string text = Trimmed(error->message ? error->message : "unknown error");
        if (error->line > 0)
            text += " (line " + std::to_string(error->line) + ", column " +
                    std::to_string(error->int2) + ")";
        if (error->level == XML_ERR_FATAL && self->firstFatal.empty()) {
            self->firstFatal = text;
            // The document is lost to the strict parser after its first fatal error; without
            // this it would go on reporting every later fault (millions in a hostile text).
            // Only the state flag is set, as xmlStopParser does, but without freeing the input
            // under the parser's feet: every loop of the parser checks it and winds down.
            ctxt->instate = XML_PARSER_EOF;
            ctxt->disableSAX = 1;
        } else if (self->firstError.empty())
            self->firstError = text;
    }
    // Errors raised without a parser context (the encoding converters report that way) come
    // through the thread's structured handler, with the sink itself as context.
    static void ContextFreeHandler(void* userData, xmlErrorPtr error) {
        auto* self = static_cast<ParseErrorSink*>(userData);
        if (self == nullptr || error == nullptr || error->level < XML_ERR_ERROR)
            return;
        if (self->firstError.empty())
            self->firstError = Trimmed(error->message ? error->message : "unknown error");
    }
    std::string Reason() const {
        if (!firstFatal.empty())
            return firstFatal;
        if (!firstError.empty())
            return firstError;
        return "the document is not well-formed";
    }
};

// libxml2 2.9 spends time quadratic in an element's attribute count (its duplicate check), and
// attribute defaults declared in the internal subset are copied into every element they name.
// Both let a small hostile document stall or swamp a load, so such a document is refused
// before the strict parse (the forgiving parse then drops the DOCTYPE and extra attributes).
// The bytes must be ASCII-compatible: a quote or "=" byte is then always that character.
bool RefusedBeforeParsing(std::string_view text, std::string& reason) {
    const auto startsAt = [&](size_t i, std::string_view what) {
        return text.compare(i, what.size(), what) == 0;
    };
    const auto skipTo = [&](size_t from, std::string_view end) {
        size_t at = text.find(end, from);
        return at == std::string_view::npos ? text.size() : at + end.size();
    };
    size_t i = text.find('<');
    while (i != std::string_view::npos && i < text.size()) {
        if (startsAt(i, "<!--")) {
            i = skipTo(i + 4, "-->");
        } else if (startsAt(i, "<![CDATA[")) {
            i = skipTo(i + 9, "]]>");
        } else if (startsAt(i, "<?")) {
            i = skipTo(i + 2, "?>");
        } else if (startsAt(i, "<!DOCTYPE")) {
            // Comments and processing instructions are skipped so that a quote inside them
            // cannot hide the end of a literal; a "%" reference is refused even inside literals.
            size_t j = i + 9;
            int brackets = 0;
            TBRQuotedLiteral literal;
            while (j < text.size()) {
                const char c = text[j];
                if (!literal.Inside() && startsAt(j, "<!--")) {
                    j = skipTo(j + 4, "-->");
                    continue;
                }
                if (!literal.Inside() && startsAt(j, "<?")) {
                    j = skipTo(j + 2, "?>");
                    continue;
                }
                if (c == '%' && j + 1 < text.size() &&
                    (std::isalpha(static_cast<unsigned char>(text[j + 1])) || text[j + 1] == '_' ||
                     text[j + 1] == ':' || (text[j + 1] & 0x80) != 0)) {
                    reason = "parameter-entity references in the document type are not read";
                    return true;
                }
                if (literal.IsMarkup(c)) {
                    if (c == '[')
                        ++brackets;
                    else if (c == ']')
                        --brackets;
                    else if (c == '>' && brackets <= 0)
                        break;
                }
                ++j;
            }
            if (text.substr(i, j - i).find("ATTLIST") != std::string_view::npos) {
                reason = "attribute-list declarations in the document type are not read";
                return true;
            }
            i = j;
        } else {
            size_t equals = 0;
            TBRQuotedLiteral literal;
            size_t j = i + 1;
            for (; j < text.size(); ++j) {
                const char c = text[j];
                if (!literal.IsMarkup(c))
                    continue;
                if (c == '=')
                    ++equals;
                else if (c == '>' || c == '<')
                    break;
            }
            if (equals > TForgivingXmlParser::kMaxAttributes) {
                reason = "an element has more than " +
                         std::to_string(TForgivingXmlParser::kMaxAttributes) + " attributes";
                return true;
            }
            i = j;
        }
        i = text.find('<', i);
    }
    return false;
}

// One strict parse of bytes. encoding forces the character encoding (the document's own
// declaration is then ignored); nullptr lets the parser detect it.
ParseOutcome Parse(std::string_view bytes, const char* encoding, const char* baseUrl = nullptr) {
    detail::EnsureXmlInitialized();
    ParseOutcome out;
    if (bytes.size() > static_cast<size_t>(INT_MAX)) {
        out.error = "the document is too large";
        return out;
    }
    // Wide encodings are read as UTF-8 first, so that the check below sees characters.
    std::string transcoded;
    if (encoding == nullptr && IsWideEncoded(bytes)) {
        transcoded = DecodeXmlBytesToUtf8(bytes);
        bytes = transcoded;
        encoding = "UTF-8";
    }
    if (RefusedBeforeParsing(bytes, out.error))
        return out;
    UniqueHandle<xmlParserCtxt, xmlFreeParserCtxt> ctxt(xmlNewParserCtxt());
    if (!ctxt) {
        out.error = "out of memory";
        return out;
    }
    ParseErrorSink sink;
    // libxml2 keeps this handler per thread; it is ours only for the length of this parse.
    struct ScopedStructuredHandler {
        xmlStructuredErrorFunc oldHandler = xmlStructuredError;
        void* oldContext = xmlStructuredErrorContext;
        explicit ScopedStructuredHandler(ParseErrorSink* s) {
            xmlSetStructuredErrorFunc(s, &ParseErrorSink::ContextFreeHandler);
        }
        ~ScopedStructuredHandler() { xmlSetStructuredErrorFunc(oldContext, oldHandler); }
    } scopedHandler(&sink);
    ctxt->_private = &sink;
    ctxt->sax->serror = &ParseErrorSink::Handler;
    ctxt->sax->warning = nullptr;
    ctxt->sax->error = nullptr;
    ctxt->sax->fatalError = nullptr;
    int options = kParseOptions;
    if (encoding != nullptr)
        options |= XML_PARSE_IGNORE_ENC;
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt.get(), bytes.data(), static_cast<int>(bytes.size()),
                                      baseUrl, encoding, options);
    const bool ok = doc != nullptr && ctxt->wellFormed && xmlDocGetRootElement(doc) != nullptr;
    const std::size_t expansionLimit = EntityExpansionLimit(bytes.size());
    if (ok && ExpandedEntityBytes(doc, expansionLimit) > expansionLimit) {
        xmlFreeDoc(doc);
        out.error = "entity references would expand the document past " +
                    std::to_string(expansionLimit) + " bytes of text";
        out.refused = true;
    } else if (ok) {
        out.doc = doc;
    } else {
        if (doc != nullptr)
            xmlFreeDoc(doc);
        out.error = sink.Reason();
    }
    return out;
}

std::string_view WithoutUtf8Bom(std::string_view text) {
    if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
        static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
        text.remove_prefix(3);
    return text;
}

ParseOutcome ParseUtf8(std::string_view text) {
    return Parse(WithoutUtf8Bom(text), "UTF-8");
}

bool IsHttpAddress(std::string_view location) {
    return StartsWithTextIgnoreCase(location, "http://") ||
           StartsWithTextIgnoreCase(location, "https://");
}

// "file:///path", "file://path", "file:\\\path", "file:path" all mean the local path "/path".
std::string FileAddressToPath(std::string_view address) {
    std::string_view rest = address.substr(5);
    while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\'))
        rest.remove_prefix(1);
    std::string path = "/" + std::string(rest);
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// Reads a whole file; false with a reason when it cannot.
bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        error = "Cannot open file \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    bytes.clear();
    char buffer[65536];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0)
        bytes.append(buffer, got);
    if (std::ferror(file.get())) {
        error = "Cannot read file \"" + path + "\": " + std::strerror(errno);
        return false;
    }
    return true;
}

// A GET of an http(s) address with the settings' proxy, time limit and size cap. Any other
// scheme, also after a redirect, is refused by the client. An error status raises, and its text
// leaves the address out: it may carry credentials.
std::string HttpGetDocument(const std::string& address) {
    // libcurl would take an address without a scheme for http; only explicit ones are fetched.
    if (!IsHttpAddress(address))
        throw EWinInetApiError(inet::kUnrecognizedScheme);
    THttpClient client(FeedClientSettings(CurrentHttpOptions()));
    THttpRequest request;
    request.url = address;
    const THttpResponse response =
        client.Perform(request, [](long status) { return status < 400; });
    if (response.status >= 400)
        throw EHttpError("HTTP Error " + std::to_string(response.status));
    return response.body;
}

// The bytes behind a location: a file path, a "file:" address or an http(s) address.
std::string ReadLocation(const std::string& location) {
    if (IsHttpAddress(location))
        return HttpGetDocument(location);
    const std::string path =
        StartsWithTextIgnoreCase(location, "file:") ? FileAddressToPath(location) : location;
    std::string bytes, error;
    if (!ReadWholeFile(path, bytes, error))
        throw ECreateXmlDocumentError("Problem parsing XML: " + error);
    return bytes;
}

// The forgiving chain after a failed strict parse: the repaired text as well-formed XML, then
// the element-by-element writing. Returns the document or nullptr.
xmlDocPtr ParseForgiving(TForgivingXmlParser& forgiving) {
    ParseOutcome second = ParseUtf8(forgiving.Serialize());
    if (second.doc != nullptr)
        return second.doc;
    ParseOutcome third = ParseUtf8(forgiving.SerializeFlat());
    return third.doc;
}

// Bytes in the encoding they announce, else their repair by the forgiving parser; raises when
// neither yields a document.
xmlDocPtr ParseBytesOrRepair(std::string_view bytes, const char* baseUrl) {
    ParseOutcome first = Parse(bytes, nullptr, baseUrl);
    if (first.doc != nullptr)
        return first.doc;
    if (first.refused)
        throw ECreateXmlDocumentError("Problem parsing XML: " + first.error);
    TForgivingXmlParser forgiving;
    forgiving.LoadBytes(bytes);
    if (xmlDocPtr repaired = ParseForgiving(forgiving))
        return repaired;
    throw ECreateXmlDocumentError("Problem parsing XML: " + first.error);
}

// An undefined entity reference (possible when the document names an external DTD we do not
// read) would contribute nothing to the text. Replace it by its character when it is an HTML
// entity, else by its own text, so no content is lost.
void ResolveUndefinedReferences(xmlDocPtr doc, xmlNodePtr node) {
    while (node != nullptr) {
        xmlNodePtr next = node->next;
        if (node->type == XML_ENTITY_REF_NODE) {
            if (xmlGetDocEntity(doc, node->name) == nullptr) {
                std::string replacement;
                if (unsigned cp = HtmlEntityCodePoint(C(node->name)); cp != 0) {
                    xmlChar buf[8] = {0};
                    int len = xmlCopyCharMultiByte(buf, static_cast<int>(cp));
                    replacement.assign(C(buf), len > 0 ? static_cast<size_t>(len) : 0);
                } else {
                    replacement = "&" + std::string(C(node->name)) + ";";
                }
                xmlNodePtr text = xmlNewDocTextLen(doc, X(replacement.c_str()),
                                                   static_cast<int>(replacement.size()));
                if (text != nullptr) {
                    xmlReplaceNode(node, text);
                    xmlFreeNode(node);
                }
            }
        } else if (node->type == XML_ELEMENT_NODE) {
            for (xmlAttrPtr a = node->properties; a != nullptr; a = a->next)
                ResolveUndefinedReferences(doc, a->children);
            ResolveUndefinedReferences(doc, node->children);
        }
        node = next;
    }
}

bool HasSubset(xmlDocPtr doc) {
    return doc->intSubset != nullptr || doc->extSubset != nullptr;
}

// Entity declarations for the XHTML 1.0 Latin-1, special and symbol sets, as an internal subset
// body. Built once from libxml2's HTML entity table (the same 252 names plus apos).
const std::string& XhtmlEntityDeclarations() {
    static const std::string declarations = [] {
        std::string out;
        for (unsigned cp = 1; cp < 0x2700; ++cp) {
            const htmlEntityDesc* e = htmlEntityValueLookup(cp);
            if (e == nullptr || e->value != cp)
                continue;
            const std::string name = C(reinterpret_cast<const xmlChar*>(e->name));
            if (name == "lt" || name == "gt" || name == "amp" || name == "quot")
                continue;
            out += "<!ENTITY " + name + " \"&#" + std::to_string(cp) + ";\">\n";
        }
        return out;
    }();
    return declarations;
}

// The file's text (as UTF-8) with the XHTML entities declared before its root element: its XML
// declaration is replaced by a UTF-8 one, and the entities go into its own DOCTYPE's internal
// subset or into a new DOCTYPE.
std::string WithXhtmlEntities(std::string_view bytes) {
    std::string text = DecodeXmlBytesToUtf8(bytes);
    std::string_view body = WithoutUtf8Bom(text);
    if (body.substr(0, 5) == "<?xml") {
        size_t end = body.find("?>");
        body.remove_prefix(end == std::string_view::npos ? body.size() : end + 2);
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const size_t doctype = body.find("<!DOCTYPE");
    const size_t firstElement = [&] {
        for (size_t i = body.find('<'); i != std::string_view::npos; i = body.find('<', i + 1))
            if (i + 1 < body.size() && body[i + 1] != '!' && body[i + 1] != '?')
                return i;
        return std::string_view::npos;
    }();
    if (doctype != std::string_view::npos && doctype < firstElement) {
        // Insert at the start of its internal subset, or add one before its closing ">".
        size_t bracket = std::string_view::npos, close = std::string_view::npos;
        TBRQuotedLiteral literal;
        for (size_t i = doctype + 9; i < body.size(); ++i) {
            const char c = body[i];
            if (!literal.IsMarkup(c))
                continue;
            if (c == '[') {
                bracket = i;
                break;
            }
            if (c == '>') {
                close = i;
                break;
            }
        }
        out.append(body.substr(0, doctype));
        if (bracket != std::string_view::npos) {
            out.append(body.substr(doctype, bracket + 1 - doctype));
            out += "\n" + XhtmlEntityDeclarations();
            out.append(body.substr(bracket + 1));
        } else if (close != std::string_view::npos) {
            out.append(body.substr(doctype, close - doctype));
            out += " [\n" + XhtmlEntityDeclarations() + "]";
            out.append(body.substr(close));
        } else {
            out.append(body.substr(doctype));
        }
        return out;
    }
    std::string rootName = "root";
    if (firstElement != std::string_view::npos) {
        size_t i = firstElement + 1;
        while (i < body.size() && !std::isspace(static_cast<unsigned char>(body[i])) &&
               body[i] != '>' && body[i] != '/')
            ++i;
        if (i > firstElement + 1)
            rootName.assign(body.substr(firstElement + 1, i - firstElement - 1));
    }
    out += "<!DOCTYPE " + rootName + " [\n" + XhtmlEntityDeclarations() + "]>\n";
    out.append(body);
    return out;
}

} // namespace

TBRXmlDocument::TBRXmlDocument() {
    detail::EnsureXmlInitialized();
    state_ = std::make_shared<detail::XmlDocState>(xmlNewDoc(X("1.0")));
}

TBRXmlDocument::TBRXmlDocument(std::shared_ptr<detail::XmlDocState> state)
    : state_(std::move(state)) {}

TBRXmlDocument::~TBRXmlDocument() = default;
TBRXmlDocument::TBRXmlDocument(TBRXmlDocument&&) noexcept = default;
TBRXmlDocument& TBRXmlDocument::operator=(TBRXmlDocument&&) noexcept = default;

TBRXmlDocument TBRXmlDocument::FromText(std::string_view text) {
    ParseOutcome first = ParseUtf8(text);
    if (first.refused)
        throw ECreateXmlDocumentError("Problem parsing XML: " + first.error);
    if (first.doc == nullptr) {
        TForgivingXmlParser forgiving;
        forgiving.LoadText(WithoutUtf8Bom(text));
        first.doc = ParseForgiving(forgiving);
        if (first.doc == nullptr)
            throw ECreateXmlDocumentError("Problem parsing XML: " + first.error);
    }
    TBRXmlDocument document(std::make_shared<detail::XmlDocState>(first.doc));
    document.SetUpNamespaces();
    return document;
}

TBRXmlDocument TBRXmlDocument::FromLocation(const std::string& location) {
    const std::string bytes = ReadLocation(location);
    const std::string base = IsHttpAddress(location) || !StartsWithTextIgnoreCase(location, "file:")
                                 ? location
                                 : FileAddressToPath(location);
    TBRXmlDocument document(
        std::make_shared<detail::XmlDocState>(ParseBytesOrRepair(bytes, base.c_str())));
    document.SetUpNamespaces();
    return document;
}

TBRXmlDocument TBRXmlDocument::FromBytes(std::string_view bytes) {
    TBRXmlDocument document(
        std::make_shared<detail::XmlDocState>(ParseBytesOrRepair(bytes, nullptr)));
    document.SetUpNamespaces();
    return document;
}

TBRXmlDocument TBRXmlDocument::FromUri(const std::string& uri) {
    TBRXmlDocument document;
    if (StartsWithTextIgnoreCase(uri, "file:")) {
        const std::string path = FileAddressToPath(uri);
        std::string bytes, error;
        ParseOutcome outcome;
        if (!ReadWholeFile(path, bytes, error)) {
            outcome.error = error;
        } else {
            outcome = Parse(bytes, nullptr, path.c_str());
        }
        document.loaded_ = outcome.doc != nullptr;
        if (outcome.doc == nullptr) {
            document.parseErrorText_ = outcome.error;
            if (!bytes.empty() && !outcome.refused) {
                ParseOutcome retry = ParseUtf8(WithXhtmlEntities(bytes));
                if (retry.doc != nullptr) {
                    document.parseErrorText_.clear();
                    outcome = retry;
                }
            }
        }
        if (outcome.doc != nullptr)
            document.state_ = std::make_shared<detail::XmlDocState>(outcome.doc);
    } else {
        std::string address = uri;
        const size_t query = address.find('?');
        if (query != std::string::npos) {
            const size_t fragment = address.find('#', query);
            const std::string_view queryText = std::string_view(address).substr(
                query, fragment == std::string::npos ? std::string::npos : fragment - query);
            if (queryText.find("Request.Params") != std::string_view::npos)
                address.erase(query, queryText.size());
        }
        // The outcome of this parse is not recorded: a body that does not parse leaves the
        // document empty.
        ParseOutcome outcome = Parse(HttpGetDocument(address), nullptr, address.c_str());
        if (outcome.doc != nullptr)
            document.state_ = std::make_shared<detail::XmlDocState>(outcome.doc);
    }
    document.SetUpNamespaces();
    return document;
}

TBRXmlDocument TBRXmlDocument::FromUri(const TBRUri& uri) {
    return FromUri(uri.FullUri(UriAll));
}

TBRXmlDocument TBRXmlDocument::FromDocument(const TBRXmlNode& documentOrAnyNode) {
    if (documentOrAnyNode.IsNull() || !documentOrAnyNode.State())
        return TBRXmlDocument();
    return TBRXmlDocument(documentOrAnyNode.State());
}

TBRXmlDocument TBRXmlDocument::FromDocument(_xmlDoc* adopted) {
    if (adopted == nullptr)
        return TBRXmlDocument();
    detail::EnsureXmlInitialized();
    return TBRXmlDocument(std::make_shared<detail::XmlDocState>(adopted));
}

TBRXmlDocument TBRXmlDocument::FromNode(const TBRXmlNode& node) {
    TBRXmlDocument document;
    if (node.IsNull())
        return document;
    if (node.Type() == TBRXmlNodeType::Document) {
        xmlDocPtr copy = xmlCopyDoc(reinterpret_cast<xmlDocPtr>(node.Raw()), 1);
        if (copy == nullptr)
            throw EXmlError("Out of memory copying a document");
        document.state_ = std::make_shared<detail::XmlDocState>(copy);
        return document;
    }
    document.Document().AppendChild(
        node.OwnerDocument() == document.Document() ? node.CloneNode(true) : node);
    return document;
}

TBRXmlNode TBRXmlDocument::Document() {
    if (state_->doc == nullptr)
        state_->doc = xmlNewDoc(X("1.0"));
    return TBRXmlNode(reinterpret_cast<xmlNodePtr>(state_->doc), state_);
}

TBRXmlNode TBRXmlDocument::DocumentElement() const {
    if (state_->doc == nullptr)
        return {};
    return TBRXmlNode(xmlDocGetRootElement(state_->doc), state_);
}

std::string TBRXmlDocument::Xml() const {
    if (state_->doc == nullptr)
        return {};
    return TBRXmlNode(reinterpret_cast<xmlNodePtr>(state_->doc), state_).Xml();
}

TBRXmlNode TBRXmlDocument::SelectSingleNode(std::string_view xpath) const {
    if (state_->doc == nullptr)
        return {};
    return TBRXmlNode(reinterpret_cast<xmlNodePtr>(state_->doc), state_).SelectSingleNode(xpath);
}

TBRXmlNodeList TBRXmlDocument::SelectNodes(std::string_view xpath) const {
    if (state_->doc == nullptr)
        throw EXmlError("XPath query on an empty document");
    return TBRXmlNode(reinterpret_cast<xmlNodePtr>(state_->doc), state_).SelectNodes(xpath);
}

bool TBRXmlDocument::GetText(std::string_view xpath, std::string& text) const {
    TBRXmlNode node = SelectSingleNode(xpath);
    if (node.IsNull()) {
        text.clear();
        return false;
    }
    text = node.Text();
    return true;
}

bool TBRXmlDocument::GetInteger(std::string_view xpath, int& value) const {
    std::string text;
    if (!GetText(xpath, text))
        return false;
    std::string_view digits = TrimXmlBlanks(text);
    if (digits.empty())
        return false;
    errno = 0;
    const std::string copy(digits);
    char* end = nullptr;
    const long long parsed = std::strtoll(copy.c_str(), &end, 10);
    if (errno != 0 || end != copy.c_str() + copy.size() || parsed < INT_MIN || parsed > INT_MAX ||
        !(std::isdigit(static_cast<unsigned char>(copy.front())) || copy.front() == '-' ||
          copy.front() == '+'))
        return false;
    value = static_cast<int>(parsed);
    return true;
}

bool TBRXmlDocument::GetBoolean(std::string_view xpath, bool& value) const {
    std::string text;
    if (!GetText(xpath, text))
        return false;
    const std::string word = AsciiLowerCase(TrimXmlBlanks(text));
    if (word == "true" || word == "false") {
        value = word == "true";
        return true;
    }
    if (word.empty() || !(std::isdigit(static_cast<unsigned char>(word.front())) ||
                          word.front() == '-' || word.front() == '+' || word.front() == '.'))
        return false;
    char* end = nullptr;
    const double number = std::strtod(word.c_str(), &end);
    if (end != word.c_str() + word.size())
        return false;
    value = number != 0.0;
    return true;
}

bool TBRXmlDocument::GetDateTime(std::string_view xpath, double& value) const {
    std::string text;
    if (!GetText(xpath, text) || text == kNoDateSentinel)
        return false;
    return DigitsToDateTime(text, value);
}

bool TBRXmlDocument::ReloadFromText(std::string_view xml) {
    ParseOutcome outcome = ParseUtf8(xml);
    state_ = std::make_shared<detail::XmlDocState>(outcome.doc != nullptr ? outcome.doc
                                                                          : xmlNewDoc(X("1.0")));
    SetUpNamespaces();
    return outcome.doc != nullptr;
}

void TBRXmlDocument::StripRootPrefix() {
    const TBRXmlNode root = DocumentElement();
    if (root.IsNull())
        return;
    const std::string prefix = root.Prefix();
    if (prefix.empty())
        return;
    std::string xml = Xml();

    // xsi:schemaLocation="P location" becomes xsi:noNamespaceSchemaLocation="location".
    const std::string attribute = "xsi:schemaLocation";
    std::string rewritten;
    size_t copied = 0;
    for (size_t pos = xml.find(attribute); pos != std::string::npos;
         pos = xml.find(attribute, pos + 1)) {
        size_t i = pos + attribute.size();
        while (i < xml.size() && std::isspace(static_cast<unsigned char>(xml[i])))
            ++i;
        if (i >= xml.size() || xml[i] != '=')
            continue;
        ++i;
        while (i < xml.size() && std::isspace(static_cast<unsigned char>(xml[i])))
            ++i;
        if (i >= xml.size() || xml[i] != '"')
            continue;
        const size_t group1End = i + 1;
        if (xml.compare(group1End, prefix.size(), prefix) != 0)
            continue;
        size_t j = group1End + prefix.size();
        const size_t blanksStart = j;
        while (j < xml.size() && std::isspace(static_cast<unsigned char>(xml[j])))
            ++j;
        if (j == blanksStart)
            continue;
        const size_t quote = xml.find('"', j);
        if (quote == std::string::npos)
            continue;
        rewritten.append(xml, copied, pos - copied);
        rewritten += "xsi:noNamespaceSchemaLocation";
        rewritten.append(xml, pos + attribute.size(), group1End - pos - attribute.size());
        rewritten.append(xml, j, quote + 1 - j);
        copied = quote + 1;
        pos = quote;
    }
    rewritten.append(xml, copied, std::string::npos);

    // Drop "P:" from every start and end tag.
    ReplaceAll(rewritten, "</" + prefix + ":", "</");
    ReplaceAll(rewritten, "<" + prefix + ":", "<");
    ReloadFromText(rewritten);
}

std::string TBRXmlDocument::NamespaceDeclarations() const {
    std::string out;
    for (const auto& [prefix, uri] : state_->namespaces)
        out += "xmlns:" + prefix + "=\"" + uri + "\" ";
    return out;
}

const std::vector<std::pair<std::string, std::string>>& TBRXmlDocument::Namespaces() const {
    return state_->namespaces;
}

void TBRXmlDocument::SetUpNamespaces() {
    auto& namespaces = state_->namespaces;
    namespaces.clear();
    xmlDocPtr doc = state_->doc;
    if (doc == nullptr)
        return;
    if (HasSubset(doc))
        ResolveUndefinedReferences(doc, doc->children);
    // Every prefix declared anywhere, in document order; the first binding of a prefix wins.
    std::unordered_set<std::string> seen;
    xmlNodePtr node = xmlDocGetRootElement(doc);
    while (node != nullptr) {
        if (node->type == XML_ELEMENT_NODE) {
            for (xmlNsPtr ns = node->nsDef; ns != nullptr; ns = ns->next) {
                if (ns->prefix == nullptr || ns->href == nullptr)
                    continue;
                if (seen.insert(C(ns->prefix)).second)
                    namespaces.emplace_back(C(ns->prefix), C(ns->href));
            }
            if (node->children != nullptr) {
                node = node->children;
                continue;
            }
        }
        while (node != nullptr && node->next == nullptr) {
            node = node->parent;
            if (node == nullptr || node->type != XML_ELEMENT_NODE)
                node = nullptr;
        }
        if (node != nullptr)
            node = node->next;
    }
}

} // namespace brontle
