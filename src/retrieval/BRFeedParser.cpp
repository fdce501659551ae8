#include "retrieval/BRFeedParser.h"

#include "common/BRIOUtils.h"
#include "retrieval/BRFeedParserAtom.h"
#include "retrieval/BRFeedParserAtom10.h"
#include "retrieval/BRFeedParserRDF.h"
#include "retrieval/BRFeedParserRSS.h"
#include "retrieval/BRHtmlText.h"
#include "retrieval/RFC8601.h"
#include "settings/BROptions.h"

#include <libxml/encoding.h>
#include <libxml/tree.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <thread>

namespace brontle {

namespace {

std::string_view NameView(const xmlChar* name) {
    return name == nullptr ? std::string_view() : reinterpret_cast<const char*>(name);
}

char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameTextNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

// --- Markup ---------------------------------------------------------------------------------

// An attribute value inside double quotes: a quote or ampersand in the value must not end the
// attribute or start a reference the feed did not write.
void AppendAttributeValue(std::string& out, std::string_view value) {
    for (char c : value) {
        if (c == '"')
            out += "&quot;";
        else if (c == '&')
            out += "&amp;";
        else
            out += c;
    }
}

void AppendMarkup(std::string& out, const TBRXmlNode& node, bool omitOwnTags);

void AppendChildrenMarkup(std::string& out, const TBRXmlNode& node) {
    for (TBRXmlNode child = node.FirstChild(); child; child = child.NextSibling())
        AppendMarkup(out, child, false);
}

void AppendMarkup(std::string& out, const TBRXmlNode& node, bool omitOwnTags) {
    switch (node.Type()) {
    case TBRXmlNodeType::Element: {
        const std::string name = node.Name();
        if (!omitOwnTags) {
            out += '<';
            out += name;
            out += ' ';
            for (const TBRXmlNode& attribute : node.Attributes()) {
                out += ' ';
                out += attribute.Name();
                out += "=\"";
                AppendAttributeValue(out, attribute.Value());
                out += '"';
            }
            out += '>';
        }
        AppendChildrenMarkup(out, node);
        if (!omitOwnTags && !SameTextNoCase(name, "br")) {
            out += "</";
            out += name;
            out += '>';
        }
        break;
    }
    case TBRXmlNodeType::Text:
    case TBRXmlNodeType::CData:
    case TBRXmlNodeType::Comment:
    case TBRXmlNodeType::ProcessingInstruction:
    case TBRXmlNodeType::Attribute:
        out += node.Value();
        break;
    case TBRXmlNodeType::EntityReference:
        // The replacement text stands for the reference; the DOM gives it no children.
        out += node.Text();
        break;
    case TBRXmlNodeType::Entity:
    case TBRXmlNodeType::DocumentFragment:
        for (TBRXmlNode child = node.FirstChild(); child; child = child.NextSibling()) {
            switch (child.Type()) {
            case TBRXmlNodeType::EntityReference:
                out += '&';
                out += child.Name();
                out += ';';
                break;
            case TBRXmlNodeType::Comment:
            case TBRXmlNodeType::ProcessingInstruction:
                break;
            default:
                AppendMarkup(out, child, false);
            }
        }
        break;
    default:
        break;
    }
}

// --- Loading a body in its declared encoding ---------------------------------------------------

// The text between the quotes after "encoding" in the first 50 bytes; empty when there is none.
std::string DeclaredEncodingOfHead(std::string_view bytes) {
    const std::string_view head = bytes.substr(0, 50);
    const std::size_t word = head.find("encoding");
    if (word == std::string_view::npos)
        return {};
    const std::size_t open = head.find_first_of("\"'", word);
    if (open == std::string_view::npos)
        return {};
    const std::size_t close = head.find_first_of("\"'", open + 1);
    if (close == std::string_view::npos)
        return {};
    return std::string(head.substr(open + 1, close - open - 1));
}

// The encoding named by the XML declaration at the start of bytes (in any single-byte-compatible
// encoding); empty without one.
std::string XmlDeclarationEncoding(std::string_view bytes) {
    if (bytes.substr(0, 5) != "<?xml")
        return {};
    const std::size_t end = bytes.find("?>");
    if (end == std::string_view::npos || end > 1024)
        return {};
    const std::string_view declaration = bytes.substr(0, end);
    std::size_t word = declaration.find("encoding");
    if (word == std::string_view::npos)
        return {};
    const std::size_t open = declaration.find_first_of("\"'", word);
    if (open == std::string_view::npos)
        return {};
    const std::size_t close = declaration.find(declaration[open], open + 1);
    if (close == std::string_view::npos)
        return {};
    return std::string(declaration.substr(open + 1, close - open - 1));
}

bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra = 0;
        unsigned cp = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
            (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
            return false;
        p += extra + 1;
    }
    return true;
}

struct EncodingHandlerCloser {
    void operator()(xmlCharEncodingHandler* handler) const { xmlCharEncCloseFunc(handler); }
};
struct BufferFree {
    void operator()(xmlBuffer* buffer) const { xmlBufferFree(buffer); }
};

// bytes converted from encoding to UTF-8 by libxml2's own converters; false when libxml2 knows
// no such encoding or the bytes do not convert completely.
bool ConvertToUtf8(std::string_view bytes, const std::string& encoding, std::string& utf8) {
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX / 4))
        return false;
    std::unique_ptr<xmlCharEncodingHandler, EncodingHandlerCloser> handler(
        xmlFindCharEncodingHandler(encoding.c_str()));
    if (!handler)
        return false;
    std::unique_ptr<xmlBuffer, BufferFree> in(xmlBufferCreateSize(bytes.size() + 1));
    std::unique_ptr<xmlBuffer, BufferFree> out(xmlBufferCreateSize(bytes.size() * 2 + 16));
    if (!in || !out ||
        xmlBufferAdd(in.get(), reinterpret_cast<const xmlChar*>(bytes.data()),
                     static_cast<int>(bytes.size())) != 0)
        return false;
    // The converter may stop at the end of its output room; feed it until the input is used up.
    while (xmlBufferLength(in.get()) > 0) {
        const int before = xmlBufferLength(in.get());
        if (xmlCharEncInFunc(handler.get(), out.get(), in.get()) < 0)
            return false;
        if (xmlBufferLength(in.get()) == before)
            return false;
    }
    utf8.assign(reinterpret_cast<const char*>(xmlBufferContent(out.get())),
                static_cast<std::size_t>(xmlBufferLength(out.get())));
    return true;
}

// The encoding the XML parser would apply to bytes: a byte-order mark or the byte pattern of
// "<?", then the declaration, else UTF-8.
std::string EffectiveEncoding(std::string_view bytes) {
    if (bytes.size() >= 4) {
        // UTF-32 byte-order marks begin like UTF-16 ones; the parser itself reads those.
        if (bytes.substr(0, 4) == std::string_view("\xFF\xFE\0\0", 4) ||
            bytes.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4))
            return {};
        const xmlCharEncoding detected =
            xmlDetectCharEncoding(reinterpret_cast<const unsigned char*>(bytes.data()), 4);
        switch (detected) {
        case XML_CHAR_ENCODING_UTF16LE:
            return "UTF-16LE";
        case XML_CHAR_ENCODING_UTF16BE:
            return "UTF-16BE";
        case XML_CHAR_ENCODING_UCS4LE:
        case XML_CHAR_ENCODING_UCS4BE:
        case XML_CHAR_ENCODING_EBCDIC:
            return {}; // left to the parser itself
        default:
            break;
        }
    }
    std::string declared = XmlDeclarationEncoding(bytes);
    return declared.empty() ? "UTF-8" : declared;
}

// Bytes without a usable UTF-8 form go through a file, read back by the parser that then applies
// the document's own encoding rules and repairs.
TBRXmlDocument LoadThroughTemporaryFile(std::string_view bytes) {
    const std::string path = TempFileName();
    struct Remover {
        const std::string& path;
        ~Remover() { std::remove(path.c_str()); }
    } remover{path};
    WriteTextFile(path, bytes);
    return TBRXmlDocument::FromLocation(path);
}

// The bytes in the encoding they declare; the same document the parser would build from a file
// of these bytes, without writing one when the bytes convert cleanly.
TBRXmlDocument LoadDeclaredEncoding(std::string_view bytes) {
    const std::string declared = DeclaredEncodingOfHead(bytes);
    if (SameTextNoCase(declared, "UTF-8") && !bytes.empty() && IsValidUtf8(bytes))
        return TBRXmlDocument::FromText(bytes);
    const std::string encoding = EffectiveEncoding(bytes);
    if (SameTextNoCase(encoding, "UTF-8") || SameTextNoCase(encoding, "UTF8")) {
        if (IsValidUtf8(bytes))
            return TBRXmlDocument::FromText(bytes);
    } else if (!encoding.empty()) {
        std::string utf8;
        if (ConvertToUtf8(bytes, encoding, utf8))
            return TBRXmlDocument::FromText(utf8);
    }
    return LoadThroughTemporaryFile(bytes);
}

void Pause(const TBRParseOptions& options) {
    if (options.pacingMilliseconds > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(options.pacingMilliseconds));
}

void RegisterBuiltInParsers(TBRFeedParserFactory& factory) {
    factory.Register(FeedParserClass<TBRFeedParserAtom>());
    factory.Register(FeedParserClass<TBRFeedParserRDF>());
    factory.Register(FeedParserClass<TBRFeedParserRSS>());
    factory.Register(FeedParserClass<TBRFeedParserAtom10>());
}

} // namespace

TBRParseOptions ParseOptionsFromSettings(const TBROptions& options) {
    TBRParseOptions result;
    result.pacingMilliseconds = std::max(0, options.GetPacingMilliseconds());
    return result;
}

// --- The template walk ----------------------------------------------------------------------

TBRXmlNode TBRFeedParser::FirstItemNode(const TBRXmlNode&, const TBRXmlNode& afterChannel) {
    return afterChannel;
}

void TBRFeedParser::ParseChannelElement(TBRFeed&, const TBRXmlNode&) {}

void TBRFeedParser::ParseItemElement(TBRFeed&, const TBRXmlNode&, TBRFeedItem&) {}

void TBRFeedParser::ParseItem(TBRFeed& feed, const TBRXmlNode& itemNode, TBRFeedItem& item) {
    for (TBRXmlNode child = itemNode.FirstChild(); child; child = child.NextSibling())
        ParseItemElement(feed, child, item);
}

void TBRFeedParser::Parse(const TBRXmlNode& root, TBRFeed& feed, const TBRParseOptions& options) {
    Prepare(root);
    TBRXmlNode node = FirstChannelNode(root);
    while (node && IsChannelNode(node)) {
        ParseChannelElement(feed, node);
        node = node.NextSibling();
    }
    for (node = FirstItemNode(root, node); node; node = node.NextSibling()) {
        if (!IsItem(node))
            continue;
        // One broken item must not cost the feed its other items.
        try {
            std::shared_ptr<TBRFeedItem> item = TBRFeedItem::Create(&feed);
            ParseItem(feed, node, *item);
            FinishParsedItem(*item);
            Pause(options);
        } catch (const std::exception&) {
        }
    }
}

// --- Helpers of the mappings ----------------------------------------------------------------

bool TBRFeedParser::HasAttributeValue(const TBRXmlNode& node, std::string_view name,
                                      std::string_view value) {
    const std::optional<std::string> attribute = node.Attribute(name);
    return attribute && *attribute == value;
}

bool TBRFeedParser::HasQualifiedName(const TBRXmlNode& node, std::string_view name) {
    const xmlNode* raw = node.Raw();
    if (raw == nullptr || raw->type != XML_ELEMENT_NODE)
        return false;
    const std::string_view local = NameView(raw->name);
    if (raw->ns == nullptr || raw->ns->prefix == nullptr)
        return local == name;
    const std::string_view prefix = NameView(raw->ns->prefix);
    return name.size() == prefix.size() + 1 + local.size() &&
           name.substr(0, prefix.size()) == prefix && name[prefix.size()] == ':' &&
           name.substr(prefix.size() + 1) == local;
}

bool TBRFeedParser::HasLocalName(const TBRXmlNode& node, std::string_view name) {
    const xmlNode* raw = node.Raw();
    if (raw == nullptr || raw->type != XML_ELEMENT_NODE)
        return false;
    std::string_view local = NameView(raw->name);
    // An undeclared prefix stays part of the name the parser reports.
    if (raw->ns == nullptr) {
        if (const std::size_t colon = local.find(':'); colon != std::string_view::npos)
            local.remove_prefix(colon + 1);
    }
    return local == name;
}

bool TBRFeedParser::IsInNamespace(const TBRXmlNode& node, std::string_view namespaceUri) {
    const xmlNode* raw = node.Raw();
    if (raw == nullptr || raw->type != XML_ELEMENT_NODE || raw->ns == nullptr)
        return false;
    return NameView(raw->ns->href) == namespaceUri;
}

bool TBRFeedParser::IsAtomElement(const TBRXmlNode& node) {
    return IsInNamespace(node, kAtom10Namespace) || IsInNamespace(node, kAtom03Namespace);
}

void TBRFeedParser::ParseImage(const TBRXmlNode& imageNode, TBRFeed& feed) {
    for (TBRXmlNode child = imageNode.FirstChild(); child; child = child.NextSibling()) {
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

void TBRFeedParser::ParseEnclosure(const TBRXmlNode& node, TBRFeedItem& item) {
    std::optional<std::string> url = node.Attribute("url");
    if (!url)
        return;
    TBREnclosure enclosure;
    enclosure.url = std::move(*url);
    if (std::optional<std::string> type = node.Attribute("type"))
        enclosure.type = std::move(*type);
    if (std::optional<std::string> length = node.Attribute("length")) {
        long long value = 0;
        if (TextToInteger(*length, value) && value >= 0)
            enclosure.length = value;
    }
    item.AddEnclosure(std::move(enclosure));
}

void TBRFeedParser::ParseContent(const TBRXmlNode& node, TBRFeedItem& item) {
    if (!node.HasChildNodes())
        item.description = node.Text();
    else
        item.description = NodeToMarkup(node, true);
}

bool TBRFeedParser::TextToInteger(std::string_view text, long long& value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' ||
                             text.front() == '\n'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n'))
        text.remove_suffix(1);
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
    static const bool registered = (RegisterBuiltInParsers(factory), true);
    (void)registered;
    return factory;
}

// --- Bodies, items, dates -------------------------------------------------------------------

TBRFetchedDocument ParseFetchedBody(std::string_view rawBytes, std::string_view text) {
    TBRFetchedDocument result;
    result.document =
        text.empty() ? LoadDeclaredEncoding(rawBytes) : TBRXmlDocument::FromText(text);
    result.root = result.document.DocumentElement();
    if (result.root)
        result.parser = FeedParserFactory().ParserFor(result.root);
    return result;
}

std::unique_ptr<TBRFeed> ParseFeedBody(std::string_view rawBytes, std::string_view text,
                                       const TBRParseOptions& options) {
    TBRFetchedDocument fetched = ParseFetchedBody(rawBytes, text);
    if (!fetched.parser)
        return nullptr;
    auto feed = std::make_unique<TBRFeed>();
    feed->isNew = true;
    fetched.parser->Parse(fetched.root, *feed, options);
    return feed;
}

void ComputePublishedDate(TBRFeedItem& item) {
    item.publishedDate = PublishedDateFromRaw(item.rawPublishedDate);
}

std::string NodeToMarkup(const TBRXmlNode& node, bool omitOwnTags) {
    std::string out;
    AppendMarkup(out, node, omitOwnTags);
    return out;
}

void FinishParsedItem(TBRFeedItem& item) {
    if (!item.itemGuid.empty() && item.permalink.empty())
        item.permalink = item.itemGuid;
    if (item.title.empty())
        item.title = TruncateWithEllipsis(HtmlToPlainText(item.description), 100);
}

} // namespace brontle
