/*
 * Turns a fetched body into a TBRFeed. ParseFetchedBody sends JSON to the JSON loader and XML to
 * the first registered parser whose prototype accepts the root. TBRFeedParser::Parse then walks
 * the document as a template, first the channel elements and then the items, through virtual hooks
 * that the format parsers override. After the walk, a guard resolves every address read against
 * the document's base and keeps only openable ones, and it does so even when the walk throws. The
 * factory is one mutex-guarded list for the whole process, filled with the built-in parsers on
 * first use.
 */
#include "retrieval/BRFeedParser.h"

#include "common/BRStringUtils.h"

#include "common/BRDropReport.h"
#include "common/BRUri.h"
#include "retrieval/BRFeedParserAtom.h"
#include "retrieval/BRFeedParserAtom10.h"
#include "retrieval/BRFeedParserFields.h"
#include "retrieval/BRFeedParserJson.h"
#include "retrieval/BRFeedParserRDF.h"
#include "retrieval/BRFeedParserRSS.h"
#include "retrieval/BRFieldLimits.h"
#include "retrieval/BRHtmlText.h"
#include "retrieval/BRXmlText.h"
#include "retrieval/BRXmlUtils.h"
#include "retrieval/RFC8601.h"
#include "settings/BROptions.h"
#include "store/BRFeedRefresh.h"

#include <libxml/tree.h>

#include <algorithm>
#include <optional>

namespace brontle {

namespace {

std::string_view NameView(const xmlChar* name) {
    // libxml2 can leave a name or href null; a null becomes an empty view, so comparisons need no
    // extra check.
    return name == nullptr ? std::string_view() : reinterpret_cast<const char*>(name);
}

// The address relative references of the document stand on: the document's own address, or the
// root's xml:base resolved against it.
std::string DocumentBase(const TBRXmlNode& root, const std::string& documentAddress) {
    const xmlNode* raw = root.Raw();
    if (raw == nullptr || raw->type != XML_ELEMENT_NODE)
        return documentAddress;
    // Only an xml:base on the root element is read here.
    const XmlText declared(
        xmlGetNsProp(raw, reinterpret_cast<const xmlChar*>("base"), XML_XML_NAMESPACE));
    if (declared == nullptr)
        return documentAddress;
    const std::string xmlBase(reinterpret_cast<const char*>(declared.get()));
    const std::string base = FeedSuppliedAddress(documentAddress, xmlBase);
    // An xml:base that does not resolve to an address leaves the document's own address as the
    // base.
    return base.empty() ? documentAddress : base;
}

// Runs KeepOnlyOpenableAddresses when the walk is over, also when it is cut short.
class TAddressPass {
public:
    TAddressPass(TBRFeed& feed, std::string base) : feed_(feed), base_(std::move(base)) {}
    // Because the pass runs in the destructor, an exception from the walk still leaves the
    // addresses resolved when it propagates out of Parse.
    ~TAddressPass() { KeepOnlyOpenableAddresses(feed_, base_); }
    TAddressPass(const TAddressPass&) = delete;
    TAddressPass& operator=(const TAddressPass&) = delete;

private:
    TBRFeed& feed_;
    std::string base_;
};

// "the rest of item 3 "Title" of "Feed"", for the report of an item cut short by a fault.
std::string DroppedItemDescription(int number, const TBRFeedItem* item, const TBRFeed& feed) {
    std::string text = "the rest of item " + std::to_string(number);
    if (item != nullptr && !item->title.empty())
        text += " \"" + item->title + "\"";
    if (!feed.title.empty())
        text += " of \"" + feed.title + "\"";
    return text;
}

void RegisterBuiltInParsers(TBRFeedParserFactory& factory) {
    // Registration order is the order in which ParserFor tries them: Atom first, then RDF, RSS and
    // Atom 1.0, and the first that accepts the root wins.
    factory.Register(FeedParserClass<TBRFeedParserAtom>());
    factory.Register(FeedParserClass<TBRFeedParserRDF>());
    factory.Register(FeedParserClass<TBRFeedParserRSS>());
    factory.Register(FeedParserClass<TBRFeedParserAtom10>());
}

} // namespace

TBRParseOptions ParseOptionsFromSettings(const TBROptions& options) {
    TBRParseOptions result;
    // A negative setting counts as no pause.
    result.pacingMilliseconds = std::max(0, options.GetPacingMilliseconds());
    return result;
}

// --- The template walk ----------------------------------------------------------------------

TBRXmlNode TBRFeedParser::FirstChannelNode(const TBRXmlNode& root) {
    // By default the channel data is the root's own children, up to the first item.
    return root.FirstChild();
}

bool TBRFeedParser::IsChannelNode(const TBRXmlNode& node) const {
    // A null node or an item ends the channel part.
    return node && !IsItem(node);
}

TBRXmlNode TBRFeedParser::FirstItemNode(const TBRXmlNode&, const TBRXmlNode& afterChannel) {
    // By default the items start where the channel part stopped; a format whose items are placed
    // elsewhere overrides this.
    return afterChannel;
}

void TBRFeedParser::ParseChannelElement(TBRFeed&, const TBRXmlNode&) {}

void TBRFeedParser::ParseItemElement(TBRFeed&, const TBRXmlNode&, TBRFeedItem&) {}

void TBRFeedParser::ParseItem(TBRFeed& feed, const TBRXmlNode& itemNode, TBRFeedItem& item) {
    for (TBRXmlNode child = itemNode.FirstChild(); child; child = child.NextSibling())
        ParseItemElement(feed, child, item);
}

void TBRFeedParser::Parse(const TBRXmlNode& root, TBRFeed& feed, const TBRParseOptions& options) {
    // However the walk ends, what it read holds only addresses that may be opened.
    const TAddressPass addressPass(feed, DocumentBase(root, feed.uri));
    Prepare(root);
    TBRXmlNode node = FirstChannelNode(root);
    while (node && IsChannelNode(node)) {
        ParseChannelElement(feed, node);
        node = node.NextSibling();
    }
    // Titles are trimmed before the items are read, so a report about a dropped item quotes the
    // trimmed feed title.
    TrimParsedFeedTitles(feed);
    CapParsedFeedFields(feed);
    int itemNumber = 0;
    // Non-item siblings are skipped, and itemNumber counts items only, so "item 3" in a report
    // means the third item element.
    for (node = FirstItemNode(root, node); node; node = node.NextSibling()) {
        if (!IsItem(node))
            continue;
        ++itemNumber;
        // One broken item must not cost the feed its other items; it keeps what was read of it,
        // and the rest is reported.
        std::shared_ptr<TBRFeedItem> item;
        std::optional<std::string> fault;
        try {
            item = TBRFeedItem::Create(&feed);
            ParseItem(feed, node, *item);
            FinishParsedItem(*item);
        } catch (const std::exception& e) {
            fault = e.what();
        }
        // Capping runs whether or not the item failed, so a partly read item also stays within the
        // field limits.
        if (item)
            CapParsedItemFields(*item);
        if (fault)
            ReportDropped(DroppedItemDescription(itemNumber, item.get(), feed), *fault);
        // Outside the item's guard: a refresh thread told to stop ends the parse here.
        PauseBetweenItems(options.pacingMilliseconds);
    }
}

// --- Helpers of the mappings ----------------------------------------------------------------

bool TBRFeedParser::HasAttributeValue(const TBRXmlNode& node, std::string_view name,
                                      std::string_view value) {
    const std::optional<std::string> attribute = node.Attribute(name);
    // An absent attribute and a different value both give false; the comparison is exact,
    // including case.
    return attribute && *attribute == value;
}

bool TBRFeedParser::HasQualifiedName(const TBRXmlNode& node, std::string_view name) {
    return TBRElementName(node).IsQualified(name);
}

bool TBRFeedParser::HasLocalName(const TBRXmlNode& node, std::string_view name) {
    return TBRElementName(node).IsLocal(name);
}

bool TBRFeedParser::IsInNamespace(const TBRXmlNode& node, std::string_view namespaceUri) {
    const xmlNode* raw = node.Raw();
    if (raw == nullptr || raw->type != XML_ELEMENT_NODE || raw->ns == nullptr)
        return false;
    // The namespace URI is compared, not the prefix, so any prefix bound to an Atom URI matches.
    return NameView(raw->ns->href) == namespaceUri;
}

bool TBRFeedParser::IsAtomElement(const TBRXmlNode& node) {
    return IsInNamespace(node, kAtom10Namespace) || IsInNamespace(node, kAtom03Namespace);
}

void TBRFeedParser::ParseImage(const TBRXmlNode& imageNode, TBRFeed& feed) {
    for (TBRXmlNode child = imageNode.FirstChild(); child; child = child.NextSibling()) {
        // Each matching child overwrites the field, so when an element repeats, the last one wins.
        if (HasQualifiedName(child, "url"))
            feed.imageUrl = child.Text();
        else if (HasQualifiedName(child, "title"))
            feed.imageTitle = child.Text();
        else if (HasQualifiedName(child, "link"))
            feed.imageLink = child.Text();
        else if (HasQualifiedName(child, "width"))
            feed.imageWidth = child.Text();
        else if (HasQualifiedName(child, "height"))
            feed.imageHeight = child.Text();
    }
}

void TBRFeedParser::ParseEnclosure(const TBRXmlNode& node, TBRFeedItem& item,
                                   std::string_view urlAttribute) {
    std::optional<std::string> url = node.Attribute(urlAttribute);
    // No URL attribute means no enclosure; type and length are optional.
    if (!url)
        return;
    TBREnclosure enclosure;
    enclosure.url = std::move(*url);
    if (std::optional<std::string> type = node.Attribute("type"))
        enclosure.type = std::move(*type);
    if (std::optional<std::string> length = node.Attribute("length")) {
        long long value = 0;
        // A length that is not a whole number, such as "12.5", or is negative, such as "-3",
        // leaves the enclosure's default length.
        if (TextToInteger(*length, value) && value >= 0)
            enclosure.length = value;
    }
    item.AddEnclosure(std::move(enclosure));
}

void TBRFeedParser::ParseContent(const TBRXmlNode& node, TBRFeedItem& item) {
    // Any child, including a text node, makes the content go through NodeToMarkup; only a
    // childless element takes Text().
    if (!node.HasChildNodes())
        item.description = node.Text();
    else
        item.description = NodeToMarkup(node, true);
}

bool TBRFeedParser::TextToInteger(std::string_view text, long long& value) {
    // Accepts an optional sign followed by 1 to 18 digits once XML blanks are trimmed. Eighteen
    // digits stay below 10^18, well inside long long, so the loop cannot overflow. For example "
    // +42 " gives 42, while "1e3", "" or "-" give false and leave value untouched.
    text = TrimXmlBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || text.size() > 18)
        return false;
    long long v = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
    }
    value = negative ? -v : v;
    return true;
}

// --- Factory --------------------------------------------------------------------------------

void TBRFeedParserFactory::Register(TBRFeedParserClass parserClass) {
    // A null class is ignored. A prototype is built once, outside the lock, and later answers
    // Enabled and CanParse for that class.
    if (!parserClass)
        return;
    std::unique_ptr<TBRFeedParser> prototype = parserClass();
    std::lock_guard lock(mutex_);
    entries_.push_back(Entry{std::move(parserClass), std::move(prototype)});
}

void TBRFeedParserFactory::SetDefault(TBRFeedParserClass parserClass) {
    std::lock_guard lock(mutex_);
    default_ = std::move(parserClass);
}

// The class is chosen under the lock, but the parser is built only after the lock is released.
std::unique_ptr<TBRFeedParser> TBRFeedParserFactory::ParserFor(const TBRXmlNode& root) const {
    TBRFeedParserClass chosen;
    {
        std::lock_guard lock(mutex_);
        for (const Entry& entry : entries_) {
            if (entry.prototype && entry.prototype->Enabled() && entry.prototype->CanParse(root)) {
                chosen = entry.parserClass;
                break;
            }
        }
        if (!chosen)
            chosen = default_;
    }
    return chosen ? chosen() : nullptr;
}

TBRFeedParserFactory& FeedParserFactory() {
    static TBRFeedParserFactory factory;
    // Function-local statics are initialized once even with concurrent first calls, so the comma
    // expression runs RegisterBuiltInParsers exactly once.
    static const bool registered = (RegisterBuiltInParsers(factory), true);
    (void)registered;
    return factory;
}

// --- Bodies, items, dates -------------------------------------------------------------------

void TBRFetchedDocument::ParseInto(TBRFeed& feed, const TBRParseOptions& options) const {
    // JSON takes precedence; with neither a JSON feed nor a parser, the feed is left untouched.
    if (jsonFeed)
        ParseJsonFeed(*jsonFeed, feed, options);
    else if (parser)
        parser->Parse(root, feed, options);
}

TBRFetchedDocument ParseFetchedBody(std::string_view rawBytes, std::string_view text) {
    TBRFetchedDocument result;
    // JSON is UTF-8 by definition, so the bytes serve when the fetch did not decode a text.
    if (const std::string_view body = text.empty() ? rawBytes : text; LooksLikeJsonObject(body)) {
        result.jsonFeed = LoadJsonFeed(body);
        return result;
    }
    result.document =
        text.empty() ? TBRXmlDocument::FromBytes(rawBytes) : TBRXmlDocument::FromText(text);
    result.root = result.document.DocumentElement();
    // A document without a root element gets no parser.
    if (result.root)
        result.parser = FeedParserFactory().ParserFor(result.root);
    return result;
}

std::unique_ptr<TBRFeed> ParseFeedBody(std::string_view rawBytes, std::string_view text,
                                       const TBRParseOptions& options,
                                       std::string_view documentAddress) {
    TBRFetchedDocument fetched = ParseFetchedBody(rawBytes, text);
    if (!fetched.IsFeed())
        return nullptr;
    auto feed = std::make_unique<TBRFeed>();
    feed->isNew = true;
    // The address is set before ParseInto because Parse takes its base from feed.uri.
    feed->uri = documentAddress;
    fetched.ParseInto(*feed, options);
    return feed;
}

void ComputePublishedDate(TBRFeedItem& item) {
    item.publishedDate = PublishedDateFromRaw(item.rawPublishedDate);
}

void KeepOnlyOpenableAddresses(TBRFeed& feed, std::string_view baseAddress) {
    // Empty addresses stay empty; every other address is replaced by what FeedSuppliedAddress
    // returns for the base and the kind.
    auto keep = [baseAddress](std::string& address, TFeedAddressKind kind) {
        if (!address.empty())
            address = FeedSuppliedAddress(baseAddress, address, kind);
    };
    using enum TFeedAddressKind;
    keep(feed.homePage, Web);
    keep(feed.imageUrl, Web);
    keep(feed.imageLink, Web);
    for (const std::shared_ptr<TBRFeedItem>& item : feed.items) {
        // identityLink keeps the permalink as it was read, before resolving can change or clear
        // it.
        item->identityLink = item->permalink;
        keep(item->permalink, Web);
        // Some feeds name a mail address to comment by.
        keep(item->commentsUrl, WebOrMail);
        keep(item->commentsRssUrl, Web);
        keep(item->commentsPostUrl, Web);
        std::vector<TBREnclosure>& enclosures = item->enclosures;
        for (TBREnclosure& enclosure : enclosures)
            keep(enclosure.url, Web);
        // Enclosures whose address came back empty are dropped, and the flag follows what remains:
        // of two enclosures with one rejected, one stays and the flag is true.
        std::erase_if(enclosures, [](const TBREnclosure& e) { return e.url.empty(); });
        item->containsEnclosures = !enclosures.empty();
    }
}

void TrimParsedFeedTitles(TBRFeed& feed) {
    TrimWhiteSpace(feed.title);
    TrimWhiteSpace(feed.imageTitle);
}

void FinishParsedItem(TBRFeedItem& item) {
    // Feeds indent their titles; the blanks and line breaks around a title are no part of it
    // (a title starting with a line break shows as "..." in one-line places).
    TrimWhiteSpace(item.title);
    TrimWhiteSpace(item.author);
    // A guid serves as the permalink only when the feed gives no link.
    if (!item.itemGuid.empty() && item.permalink.empty())
        item.permalink = item.itemGuid;
    if (item.title.empty())
        item.title = TruncateWithEllipsis(HtmlToPlainText(item.description), 100);
}

} // namespace brontle
