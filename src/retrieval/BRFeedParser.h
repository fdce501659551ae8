#pragma once
// Feed parsers: a fetched body becomes a TBRFeed holding its TBRFeedItem list.
//
// The body is decoded and loaded as an XML document, the factory picks the parser whose format
// the root element matches (RSS 0.91/0.92/2.0, RDF/RSS 1.0, Atom 0.3, Atom 1.0), and the parser
// walks the channel elements and then the items into the records. Parsing fills records only;
// the refresh decides what is stored.
//
// Threads: the factory is safe to use from any thread; a parser instance belongs to one
// document and one thread.
#include "retrieval/BRNodeMarkup.h"
#include "retrieval/BRXmlDocument.h"
#include "store/BRFeedItems.h"

#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace brontle {

class TBROptions;
class TBRJsonFeedDocument;

// A document whose root a parser accepted but whose shape it cannot read; the message is what
// the refresh records as the feed's error.
class EFeedParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a parse runs.
struct TBRParseOptions {
    // Pause after each item, in milliseconds, so that a refresh does not hog the machine; 0
    // disables it.
    int pacingMilliseconds = 50;
};
// The options the settings ask for (PacingMilliseconds; a negative value counts as 0).
TBRParseOptions ParseOptionsFromSettings(const TBROptions& options);

inline constexpr std::string_view kAtom03Namespace = "http://purl.org/atom/ns#";
inline constexpr std::string_view kAtom10Namespace = "http://www.w3.org/2005/Atom";

// The format codes of the parsers.
enum TBRFeedFormat : int {
    ffRSS = 1,
    ffRDF = 10,
    ffAtom = 30,
    ffAtom10 = 31,
};

// The template of every format: validate, read the channel elements up to the first item, then
// every item. Subclasses say what a channel element and an item are and map the elements.
class TBRFeedParser {
public:
    TBRFeedParser() = default;
    virtual ~TBRFeedParser() = default;
    TBRFeedParser(const TBRFeedParser&) = delete;
    TBRFeedParser& operator=(const TBRFeedParser&) = delete;

    // True when the document's root element is this parser's format.
    virtual bool CanParse(const TBRXmlNode& root) const = 0;
    // Raises EFeedParseError when the document lacks what the format needs.
    virtual void Prepare(const TBRXmlNode& root) = 0;
    // The first node of the channel walk (after Prepare); by default the root's first child.
    virtual TBRXmlNode FirstChannelNode(const TBRXmlNode& root);
    // The first node of the item walk; by default where the channel walk stopped.
    virtual TBRXmlNode FirstItemNode(const TBRXmlNode& root, const TBRXmlNode& afterChannel);
    virtual bool IsItem(const TBRXmlNode& node) const = 0;
    // True for an existing node that is not an item: the channel walk stops at the first item.
    virtual bool IsChannelNode(const TBRXmlNode& node) const;
    virtual void ParseChannelElement(TBRFeed& feed, const TBRXmlNode& node);
    virtual void ParseItemElement(TBRFeed& feed, const TBRXmlNode& node, TBRFeedItem& item);
    // Calls ParseItemElement for every child of itemNode, in order.
    virtual void ParseItem(TBRFeed& feed, const TBRXmlNode& itemNode, TBRFeedItem& item);
    virtual int FormatCode() const = 0;

    // Fills feed from the document and appends one item per item element, in document order.
    // The addresses read are resolved against feed.uri (the document's address; the root's
    // xml:base counts too) and kept only when they may be opened (KeepOnlyOpenableAddresses).
    // Raises EFeedParseError from Prepare and whatever a channel element raises; an error inside
    // one item leaves that item as far as it was filled and is reported (ReportDropped). Every
    // field is cut to its limit (BRFieldLimits.h).
    void Parse(const TBRXmlNode& root, TBRFeed& feed, const TBRParseOptions& options = {});

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled) { enabled_ = enabled; }

    // --- Helpers of the element mappings ---------------------------------------------------------
    // The element has an attribute with that name (as written) and exactly that value.
    static bool HasAttributeValue(const TBRXmlNode& node, std::string_view name,
                                  std::string_view value);
    // The element's name with its prefix, as written, equals name.
    static bool HasQualifiedName(const TBRXmlNode& node, std::string_view name);
    // The element's name without its prefix equals name.
    static bool HasLocalName(const TBRXmlNode& node, std::string_view name);
    // The element is in that namespace.
    static bool IsInNamespace(const TBRXmlNode& node, std::string_view namespaceUri);
    // The element is in the Atom 0.3 or the Atom 1.0 namespace: inside RSS such a "link" is
    // the feed's own address or a hub, not the channel's or item's link.
    static bool IsAtomElement(const TBRXmlNode& node);
    // The image's url, title, link, width and height children into the feed's image fields;
    // missing children leave their field as it is.
    static void ParseImage(const TBRXmlNode& imageNode, TBRFeed& feed);
    // An enclosure from the address (in the urlAttribute attribute), type and length
    // attributes; nothing without an address.
    static void ParseEnclosure(const TBRXmlNode& node, TBRFeedItem& item,
                               std::string_view urlAttribute = "url");
    // The item's description from a content element: its markup without its own tags.
    static void ParseContent(const TBRXmlNode& node, TBRFeedItem& item);
    // The text as an integer (blanks around it allowed); false for anything else.
    static bool TextToInteger(std::string_view text, long long& value);

private:
    bool enabled_ = true;
};

// What makes a parser: one call per document.
using TBRFeedParserClass = std::function<std::unique_ptr<TBRFeedParser>()>;

template <class T> TBRFeedParserClass FeedParserClass() {
    return [] { return std::make_unique<T>(); };
}

// The registered parser classes, each with a prototype that only answers CanParse.
class TBRFeedParserFactory {
public:
    TBRFeedParserFactory() = default;
    TBRFeedParserFactory(const TBRFeedParserFactory&) = delete;
    TBRFeedParserFactory& operator=(const TBRFeedParserFactory&) = delete;

    // Appends a class (its prototype is made now).
    void Register(TBRFeedParserClass parserClass);
    // The class to use when none of the registered ones accepts a document; none by default.
    void SetDefault(TBRFeedParserClass parserClass);
    // A new parser of the first registered class whose prototype is enabled and can parse root;
    // else one of the default class; else none.
    std::unique_ptr<TBRFeedParser> ParserFor(const TBRXmlNode& root) const;

private:
    struct Entry {
        TBRFeedParserClass parserClass;
        std::unique_ptr<TBRFeedParser> prototype;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
    TBRFeedParserClass default_;
};

// The process-wide factory, created on first use (from any thread) with the built-in parsers
// registered in this order: Atom 0.3, RDF, RSS, Atom 1.0.
TBRFeedParserFactory& FeedParserFactory();

// A fetched body loaded as a document, its root, and the parser that accepted it (none when no
// parser recognises the document). The document keeps the nodes alive. A JSON Feed body has no
// XML document: jsonFeed holds it instead, and parser stays empty.
struct TBRFetchedDocument {
    TBRXmlDocument document;
    TBRXmlNode root;
    std::unique_ptr<TBRFeedParser> parser;
    std::shared_ptr<const TBRJsonFeedDocument> jsonFeed;

    // A parser (or the JSON Feed reader) accepted the body.
    bool IsFeed() const { return parser != nullptr || jsonFeed != nullptr; }
    // Parses the body into feed with whichever format accepted it; nothing when none did.
    void ParseInto(TBRFeed& feed, const TBRParseOptions& options) const;
};

// Loads a fetched body: from text when the fetch already decoded it as UTF-8, else from the
// bytes in the encoding they declare. Raises ECreateXmlDocumentError when nothing parses. A body
// that is a JSON object is read as a JSON Feed instead (EFeedParseError when it is not valid
// JSON or breaks a limit; no feed when it is other JSON).
TBRFetchedDocument ParseFetchedBody(std::string_view rawBytes, std::string_view text = {});

// ParseFetchedBody and Parse into a new feed whose uri is documentAddress (what relative
// addresses in the document are resolved against); none when no parser recognises the document.
std::unique_ptr<TBRFeed> ParseFeedBody(std::string_view rawBytes, std::string_view text,
                                       const TBRParseOptions& options = {},
                                       std::string_view documentAddress = {});

// The published date of the item from its raw date text (the current time when there is none or
// no reading accepts it).
void ComputePublishedDate(TBRFeedItem& item);

// Every address the feed supplies (home page, image and image link, item permalinks, comment
// page, comment feed and comment post addresses, enclosures) resolved against baseAddress and
// kept only when it is a web address (the comment page may also be a mail address); anything
// else becomes empty, and an enclosure without an address is dropped. Parse runs this over
// whatever it read, so no format can let "javascript:" or "file:" through to a command that
// opens addresses.
void KeepOnlyOpenableAddresses(TBRFeed& feed, std::string_view baseAddress);

// After an item is read: its guid stands in for a missing permalink, and the plain text of its
// description (cut to 100 characters plus "...") for a missing title.
void FinishParsedItem(TBRFeedItem& item);
// The feed's title and picture title without the blanks and line breaks around them.
void TrimParsedFeedTitles(TBRFeed& feed);

} // namespace brontle
