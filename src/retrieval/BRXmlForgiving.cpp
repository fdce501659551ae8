/*
 * Turns malformed XML into a tree that can be written back out as well-formed XML. Bytes are first
 * brought to clean UTF-8: a byte-order mark, zero-byte pattern or declared encoding picks an iconv
 * conversion, and SanitizeXmlUtf8 drops characters XML forbids. TreeBuilder then scans the text
 * once, keeping a stack of open elements in the manner of an HTML parser: it closes elements on
 * matching end tags, treats void and self-closed elements as empty, closes an open feed item when
 * a new one starts, and turns stray "<" or unparsable tags into text. Serialize writes the tree
 * nested; SerializeFlat moves each element's text ahead of its child elements.
 */
#include "retrieval/BRXmlForgiving.h"

#include "common/BRStringUtils.h"
#include "retrieval/BRXmlUtils.h"

#include <libxml/HTMLparser.h>

#include <iconv.h>

#include <cctype>
#include <cstring>
#include <unordered_set>

namespace brontle {

namespace {

// Windows-1252 for the bytes 0x80-0x9F; the undefined five fall back to Latin-1.
const unsigned kCp1252[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                              0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The Char production of XML 1.0. Control characters other than tab, line feed and carriage
// return, surrogates, U+FFFE and U+FFFF fail.
bool IsXmlChar(unsigned cp) {
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
           (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when it is not valid
// (overlong forms, surrogates and values past U+10FFFF included).
size_t DecodeUtf8(std::string_view text, size_t i, unsigned& cp) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned c0 = b(i);
    if (c0 < 0x80) {
        cp = c0;
        return 1;
    }
    // min is the smallest code point each length may encode. For example, C0 80 decodes to 0,
    // which is below 0x80, so it is rejected as overlong.
    size_t len = 0;
    unsigned min = 0;
    if ((c0 & 0xE0) == 0xC0) {
        len = 2, cp = c0 & 0x1F, min = 0x80;
    } else if ((c0 & 0xF0) == 0xE0) {
        len = 3, cp = c0 & 0x0F, min = 0x800;
    } else if ((c0 & 0xF8) == 0xF0) {
        len = 4, cp = c0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid rather than read past the end.
    if (i + len > text.size())
        return 0;
    for (size_t k = 1; k < len; ++k) {
        if ((b(i + k) & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits. For example, C3 A9 gives (0x03 << 6) | 0x29 =
        // 0xE9.
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

bool IsNameStartCodePoint(unsigned c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' ||
           (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) ||
           (c >= 0x370 && c <= 0x37D) || (c >= 0x37F && c <= 0x1FFF) ||
           (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) ||
           (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0xEFFFF);
}

bool IsNameCodePoint(unsigned c) {
    return IsNameStartCodePoint(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// An XML name without colons (NCName).
bool IsNcName(std::string_view name) {
    if (name.empty())
        return false;
    // Walks by decoded code points, so a name is rejected if it holds any invalid UTF-8.
    for (size_t i = 0; i < name.size();) {
        unsigned cp = 0;
        size_t len = DecodeUtf8(name, i, cp);
        if (len == 0)
            return false;
        // The first code point must be a name-start character, so "1a" and "-a" fail while "a1"
        // passes.
        if (i == 0 ? !IsNameStartCodePoint(cp) : !IsNameCodePoint(cp))
            return false;
        i += len;
    }
    return true;
}

// A name the namespace-aware parser accepts: NCName or NCName:NCName.
bool IsQName(std::string_view name) {
    // Splits at the first colon only. In "a:b:c" the local part "b:c" is not an NCName, so the
    // whole name fails, as do ":a" and "a:".
    const size_t colon = name.find(':');
    if (colon == std::string_view::npos)
        return IsNcName(name);
    return IsNcName(name.substr(0, colon)) && IsNcName(name.substr(colon + 1));
}

// HTML elements that never have content. "link", "meta", "source" and "param" are left out on
// purpose: feeds use link and source as ordinary elements with text.
bool IsVoidElement(std::string_view tag) {
    static const char* const kVoid[] = {"br",    "hr",    "img",      "wbr",    "area",  "col",
                                        "embed", "input", "basefont", "keygen", "track", "frame"};
    // The match ignores case, so "BR" and "Img" count as void.
    const std::string lower = AsciiLowerCase(tag);
    for (const char* v : kVoid)
        if (lower == v)
            return true;
    return false;
}

// Elements that never hold another of their kind: the items and entries of feeds.
bool IsNeverNested(std::string_view tag) {
    const size_t colon = tag.find(':');
    // The local name after the first colon is compared case-sensitively, so "atom:entry" counts
    // but "Item" does not.
    const std::string_view local = colon == std::string_view::npos ? tag : tag.substr(colon + 1);
    return local == "item" || local == "entry";
}

// The character a reference at text[i] ("&...") stands for, appended to out; returns how many
// bytes it used, or 0 when it is no reference we understand (the "&" is then literal).
size_t DecodeReference(std::string_view text, size_t i, std::string& out) {
    size_t j = i + 1;
    if (j < text.size() && text[j] == '#') {
        ++j;
        const bool hex = j < text.size() && (text[j] == 'x' || text[j] == 'X');
        if (hex)
            ++j;
        const size_t digitsStart = j;
        unsigned long long value = 0;
        while (j < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[j]))
                                       : std::isdigit(static_cast<unsigned char>(text[j])))) {
            if (value < 0x110000)
                value = value * (hex ? 16 : 10) +
                        static_cast<unsigned>(
                            std::isdigit(static_cast<unsigned char>(text[j]))
                                ? text[j] - '0'
                                : std::tolower(static_cast<unsigned char>(text[j])) - 'a' + 10);
            ++j;
        }
        if (j == digitsStart)
            return 0;
        // The terminating semicolon is optional for numeric references, so "&#65 " yields "A" and
        // uses three bytes.
        if (j < text.size() && text[j] == ';')
            ++j;
        unsigned cp = static_cast<unsigned>(value);
        // Browsers read the C1 range of numeric references as Windows-1252.
        if (cp >= 0x80 && cp <= 0x9F)
            cp = kCp1252[cp - 0x80];
        // A value of 0, a surrogate or another non-XML character becomes U+FFFD instead of being
        // dropped.
        AppendUtf8(out, value < 0x110000 && IsXmlChar(cp) ? cp : 0xFFFD);
        return j - i;
    }
    // Named references are scanned for at most 32 name characters after "&". A longer run, or a
    // name without a semicolon, is left as a literal "&".
    while (j < text.size() && j - i <= 32 &&
           (std::isalnum(static_cast<unsigned char>(text[j])) || text[j] == '_' || text[j] == '-' ||
            text[j] == '.'))
        ++j;
    // "&;" fails here because no name character follows the ampersand.
    if (j == i + 1 || j >= text.size() || text[j] != ';')
        return 0;
    const std::string_view name = text.substr(i + 1, j - i - 1);
    unsigned cp = 0;
    if (name == "amp")
        cp = '&';
    else if (name == "lt")
        cp = '<';
    else if (name == "gt")
        cp = '>';
    else if (name == "quot")
        cp = '"';
    else if (name == "apos")
        cp = '\'';
    else
        cp = HtmlEntityCodePoint(name);
    if (cp == 0)
        return 0;
    AppendUtf8(out, cp);
    return j + 1 - i;
}

// Character data with its references decoded.
std::string DecodeText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '&') {
            if (size_t used = DecodeReference(text, i, out); used != 0) {
                i += used;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

// A carriage return written as itself would come back as a line feed.
void EscapeText(std::string& out, std::string_view text) {
    AppendXmlEscaped(out, text, kXmlEscapeText | xeCarriageReturn);
}

// Tabs and line breaks written as themselves would come back as spaces (attribute-value
// normalisation).
void EscapeAttribute(std::string& out, std::string_view text) {
    // A quote is always written escaped because WriteStartTag always wraps values in double
    // quotes.
    AppendXmlEscaped(out, text,
                     xeAmpersand | xeLessThan | xeQuote | xeTab | xeLineFeed | xeCarriageReturn);
}

// CDATA content cannot hold "]]>"; split the section there.
void WriteCData(std::string& out, std::string_view text) {
    out += "<![CDATA[";
    for (size_t pos = 0;;) {
        // For example, "a]]>b" becomes "<![CDATA[a]]]]><![CDATA[>b]]>". The first section ends
        // after "]]" and the second begins with ">", so the content reads back unchanged.
        size_t end = text.find("]]>", pos);
        if (end == std::string_view::npos) {
            out.append(text.substr(pos));
            break;
        }
        out.append(text.substr(pos, end + 2 - pos));
        out += "]]><![CDATA[";
        pos = end + 2;
    }
    out += "]]>";
}

void WriteStartTag(std::string& out, const TForgivingNode& node) {
    out += '<';
    out += node.tag;
    for (const auto& [name, value] : node.attributes) {
        out += ' ';
        out += name;
        out += "=\"";
        EscapeAttribute(out, value);
        out += '"';
    }
    out += '>';
}

// Every element is written with an explicit end tag, so a void element such as <br/> comes out as
// <br></br>.
void Write(std::string& out, const TForgivingNode& node) {
    switch (node.kind) {
    case TForgivingNode::Kind::Text:
        EscapeText(out, node.text);
        return;
    case TForgivingNode::Kind::CData:
        WriteCData(out, node.text);
        return;
    case TForgivingNode::Kind::Element:
        break;
    }
    WriteStartTag(out, node);
    for (const auto& child : node.children)
        Write(out, *child);
    out += "</";
    out += node.tag;
    out += '>';
}

// Text and CDATA children are joined and written first, then the child elements. For example,
// <a>x<b/>y</a> becomes <a>xy<b></b></a>. If any of the joined pieces was CDATA, the whole text
// goes out as one CDATA section.
void WriteFlat(std::string& out, const TForgivingNode& node) {
    if (node.kind != TForgivingNode::Kind::Element)
        return;
    WriteStartTag(out, node);
    std::string content;
    bool cdata = false;
    for (const auto& child : node.children) {
        if (child->kind == TForgivingNode::Kind::Element)
            continue;
        content += child->text;
        cdata = cdata || child->kind == TForgivingNode::Kind::CData;
    }
    if (cdata)
        WriteCData(out, content);
    else
        EscapeText(out, content);
    for (const auto& child : node.children)
        WriteFlat(out, *child);
    out += "</";
    out += node.tag;
    out += '>';
}

// Builds the tree from sanitised UTF-8, one markup construct at a time.
class TreeBuilder {
public:
    explicit TreeBuilder(std::string_view text) : text_(text) {}

    // Stops at the end of the text, when nesting grows too deep, or once the root element closes.
    // Anything after the root is ignored.
    std::unique_ptr<TForgivingNode> Build() {
        size_t i = 0;
        while (i < text_.size() && !tooDeep_ && !rootClosed_) {
            if (text_[i] == '<') {
                i = Markup(i);
            } else {
                size_t next = text_.find('<', i);
                if (next == std::string_view::npos)
                    next = text_.size();
                AddText(DecodeText(text_.substr(i, next - i)), false);
                i = next;
            }
        }
        // A document that nests too deeply is refused outright instead of being truncated.
        if (tooDeep_)
            return nullptr;
        // A text that ends inside an item was cut off (a broken download): repairing it would
        // hand on an item with half its content, which then comes back complete as a second
        // item. Refuse it; missing end tags after the last complete item are fine.
        for (const TForgivingNode* open : open_)
            if (IsNeverNested(open->tag))
                return nullptr;
        return std::move(root_);
    }

private:
    TForgivingNode* Current() { return open_.empty() ? nullptr : open_.back(); }

    // Adjacent text of the same kind merges into one node. Text and CDATA stay separate nodes so
    // that Write can keep each form.
    void AddText(std::string text, bool cdata) {
        TForgivingNode* parent = Current();
        // Text outside the root element is dropped (a well-formed document has none).
        if (parent == nullptr || text.empty())
            return;
        const auto kind = cdata ? TForgivingNode::Kind::CData : TForgivingNode::Kind::Text;
        if (!parent->children.empty() && parent->children.back()->kind == kind) {
            parent->children.back()->text += text;
            return;
        }
        auto node = std::make_unique<TForgivingNode>();
        node->kind = kind;
        node->text = std::move(text);
        parent->children.push_back(std::move(node));
    }

    // Handles the construct starting with "<" at i; returns the position after it.
    size_t Markup(size_t i) {
        const std::string_view rest = text_.substr(i);
        // An unterminated comment, processing instruction or CDATA section runs to the end of the
        // text. An open CDATA section keeps all of that remaining text as its content.
        if (rest.substr(0, 4) == "<!--") {
            size_t end = text_.find("-->", i + 4);
            return end == std::string_view::npos ? text_.size() : end + 3;
        }
        if (rest.substr(0, 9) == "<![CDATA[") {
            size_t end = text_.find("]]>", i + 9);
            if (end == std::string_view::npos) {
                AddText(std::string(text_.substr(i + 9)), true);
                return text_.size();
            }
            AddText(std::string(text_.substr(i + 9, end - i - 9)), true);
            return end + 3;
        }
        // Checked after "<!--" and "<![CDATA[" because both also begin with "<!".
        if (rest.substr(0, 2) == "<!")
            return SkipDeclaration(i);
        if (rest.substr(0, 2) == "<?") {
            size_t end = text_.find("?>", i + 2);
            return end == std::string_view::npos ? text_.size() : end + 2;
        }
        if (rest.substr(0, 2) == "</")
            return EndTag(i);
        return StartTag(i);
    }

    // "<!DOCTYPE ... [ ... ]>" and other declarations: skipped, quotes and brackets respected.
    size_t SkipDeclaration(size_t i) {
        // Brackets count the internal subset of a DOCTYPE, so a ">" inside "[...]" does not end
        // it. A stray "]" never makes the count negative.
        int brackets = 0;
        TBRQuotedLiteral literal;
        for (size_t j = i + 2; j < text_.size(); ++j) {
            const char c = text_[j];
            // Characters the literal tracker reports as not markup, such as those within a quoted
            // value, are skipped. A quoted ">" therefore does not end the declaration.
            if (!literal.IsMarkup(c))
                continue;
            if (c == '[')
                ++brackets;
            else if (c == ']')
                brackets = brackets > 0 ? brackets - 1 : 0;
            else if (c == '>' && brackets == 0)
                return j + 1;
        }
        return text_.size();
    }

    size_t NameEnd(size_t j) const {
        // A name ends at whitespace or at any character that can follow a name in a tag, so "<a/>"
        // yields "a" and "<a=b>" yields "a".
        while (j < text_.size() && !IsXmlBlank(text_[j]) && text_[j] != '>' && text_[j] != '/' &&
               text_[j] != '<' && text_[j] != '=' && text_[j] != '"' && text_[j] != '\'')
            ++j;
        return j;
    }

    size_t EndTag(size_t i) {
        const size_t nameEnd = NameEnd(i + 2);
        const std::string_view name = text_.substr(i + 2, nameEnd - i - 2);
        size_t close = text_.find('>', nameEnd);
        const size_t after = close == std::string_view::npos ? text_.size() : close + 1;
        // An end tag whose name is not a valid QName, such as "</ >", is kept as literal text, up
        // to and including its ">".
        if (!IsQName(name)) {
            AddText(std::string(text_.substr(i, after - i)), false);
            return after;
        }
        // Close everything left open inside the element it names. An end tag naming no open
        // element is ignored, as a browser does.
        for (size_t k = open_.size(); k-- > 0;) {
            if (open_[k]->tag == name) {
                // Resizing to k also pops every element opened after the named one. For example,
                // with open a, b, c, "</b>" leaves only a open.
                open_.resize(k);
                // Closing the root ends the build at the next check in Build.
                if (open_.empty())
                    rootClosed_ = true;
                break;
            }
        }
        return after;
    }

    size_t StartTag(size_t i) {
        const size_t nameEnd = NameEnd(i + 1);
        const std::string_view name = text_.substr(i + 1, nameEnd - i - 1);
        // The name is checked before anything else. For "a < b" the name is empty, so only the "<"
        // is added as text and scanning resumes at the next character.
        if (!IsQName(name)) {
            // A "<" that starts no tag ("a < b") is text.
            AddText("<", false);
            return i + 1;
        }
        auto element = std::make_unique<TForgivingNode>();
        element->tag = std::string(name);
        size_t j = nameEnd;
        bool selfClosing = false;
        std::unordered_set<std::string> names;
        while (true) {
            while (j < text_.size() && (IsXmlBlank(text_[j]) || text_[j] == '/')) {
                selfClosing = text_[j] == '/';
                ++j;
            }
            if (j >= text_.size() || text_[j] == '>' || text_[j] == '<')
                break;
            selfClosing = false;
            const size_t attrNameEnd = NameEnd(j);
            std::string attrName(text_.substr(j, attrNameEnd - j));
            j = attrNameEnd;
            // NameEnd stopped at "=" or a quote without moving. Skipping one character keeps the
            // loop advancing.
            if (attrName.empty()) {
                ++j; // a stray quote or "="
                continue;
            }
            size_t k = j;
            while (k < text_.size() && IsXmlBlank(text_[k]))
                ++k;
            std::string value;
            bool hasValue = false;
            if (k < text_.size() && text_[k] == '=') {
                ++k;
                while (k < text_.size() && IsXmlBlank(text_[k]))
                    ++k;
                hasValue = true;
                if (k < text_.size() && (text_[k] == '"' || text_[k] == '\'')) {
                    const char quote = text_[k];
                    size_t end = text_.find(quote, k + 1);
                    if (end == std::string_view::npos)
                        end = text_.size();
                    value = DecodeText(text_.substr(k + 1, end - k - 1));
                    j = end < text_.size() ? end + 1 : end;
                } else {
                    size_t end = k;
                    while (end < text_.size() && !IsXmlBlank(text_[end]) && text_[end] != '>')
                        ++end;
                    value = DecodeText(text_.substr(k, end - k));
                    j = end;
                }
            }
            // An attribute without "=" gets its own name as its value.
            if (!hasValue)
                value = attrName; // <option selected> means selected="selected"
            // Attributes with invalid names are dropped, but their value has already been
            // consumed.
            if (!IsQName(attrName))
                continue;
            // The first occurrence of a duplicate attribute wins, and attributes beyond
            // kMaxAttributes are dropped. Both would make the serialised output unparsable.
            if (element->attributes.size() >= TForgivingXmlParser::kMaxAttributes ||
                !names.insert(attrName).second)
                continue;
            element->attributes.emplace_back(std::move(attrName), std::move(value));
        }
        const size_t after = j < text_.size() && text_[j] == '>' ? j + 1 : j;
        // The text ran out before a ">" or "<", so the whole remainder becomes text and no element
        // is created.
        if (j >= text_.size()) {
            // A start tag cut off by the end of the text is no tag.
            AddText(std::string(text_.substr(i)), false);
            return text_.size();
        }
        const bool isVoid = selfClosing || IsVoidElement(element->tag);
        // Feed items never nest: a new item closes the one left open, with everything open
        // inside it.
        if (IsNeverNested(element->tag)) {
            // The loop stops above index 0, so the root is never closed this way, even when the
            // root is itself an item.
            for (size_t k = open_.size(); k-- > 1;) {
                if (open_[k]->tag == element->tag) {
                    open_.resize(k);
                    break;
                }
            }
        }
        // raw stays valid after the move because ownership passes into the tree, which keeps the
        // node alive.
        TForgivingNode* raw = element.get();
        if (open_.empty()) {
            if (root_ != nullptr)
                return after; // only one root
            root_ = std::move(element);
        } else {
            open_.back()->children.push_back(std::move(element));
        }
        if (!isVoid) {
            // The element is already attached, but a too-deep tree is discarded by Build anyway.
            if (open_.size() >= TForgivingXmlParser::kMaxDepth) {
                tooDeep_ = true;
                return text_.size();
            }
            open_.push_back(raw);
        } else if (open_.empty()) {
            rootClosed_ = true;
        }
        return after;
    }

    std::string_view text_;
    std::unique_ptr<TForgivingNode> root_;
    std::vector<TForgivingNode*> open_;
    bool tooDeep_ = false;
    bool rootClosed_ = false;
};

// The encoding named in the XML declaration at the start of the bytes, or empty.
std::string DeclaredEncoding(std::string_view bytes) {
    // Only a declaration at the very first byte counts; a leading space or a byte-order mark hides
    // it.
    if (bytes.substr(0, 5) != "<?xml")
        return {};
    const size_t end = bytes.find("?>");
    // If "?>" is missing, at most the first 200 bytes are searched.
    const std::string_view decl = bytes.substr(0, end == std::string_view::npos ? 200 : end);
    const size_t at = decl.find("encoding");
    if (at == std::string_view::npos)
        return {};
    // The value may be quoted with either quote character; the closing quote must match the
    // opening one.
    size_t q = decl.find_first_of("\"'", at);
    if (q == std::string_view::npos)
        return {};
    const size_t close = decl.find(decl[q], q + 1);
    if (close == std::string_view::npos)
        return {};
    return std::string(decl.substr(q + 1, close - q - 1));
}

// Converts with iconv; a byte that does not convert becomes U+FFFD. False when iconv does not
// know the encoding.
bool ConvertWithIconv(std::string_view bytes, const std::string& from, std::string& out) {
    iconv_t cd = iconv_open("UTF-8", from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    out.clear();
    out.reserve(bytes.size() + bytes.size() / 4);
    std::string buffer(4096, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    // On E2BIG the converted part is kept and the loop runs again with an empty buffer. Any other
    // failure emits U+FFFD and skips one input byte, so the loop always moves forward.
    while (inLeft > 0) {
        char* dst = buffer.data();
        size_t dstLeft = buffer.size();
        const size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        out.append(buffer.data(), buffer.size() - dstLeft);
        if (rc == static_cast<size_t>(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: skip one byte.
            AppendUtf8(out, 0xFFFD);
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return true;
}

} // namespace

// The name is copied into a std::string so that the C lookup gets a NUL-terminated string. "apos"
// is accepted even when the lookup does not find it.
unsigned HtmlEntityCodePoint(std::string_view name) {
    if (name.empty() || name.size() > 32)
        return 0;
    const std::string z(name);
    const htmlEntityDesc* e = htmlEntityLookup(reinterpret_cast<const xmlChar*>(z.c_str()));
    if (e != nullptr)
        return e->value;
    return name == "apos" ? '\'' : 0;
}

std::string SanitizeXmlUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // A byte that does not start valid UTF-8 is read as one Windows-1252 character. A byte 0xE9
    // standing alone becomes U+00E9, written as C3 A9. Characters that fail IsXmlChar, NUL for
    // example, are dropped.
    for (size_t i = 0; i < text.size();) {
        unsigned cp = 0;
        size_t len = DecodeUtf8(text, i, cp);
        if (len == 0) {
            const auto byte = static_cast<unsigned char>(text[i]);
            cp = byte >= 0x80 && byte <= 0x9F ? kCp1252[byte - 0x80] : byte;
            len = 1;
        }
        if (IsXmlChar(cp)) {
            // Here len > 1 only for a valid sequence, so its original bytes are copied unchanged.
            // Single bytes and reinterpreted bytes are re-encoded.
            if (len > 1 && DecodeUtf8(text, i, cp) == len)
                out.append(text.substr(i, len));
            else
                AppendUtf8(out, cp);
        }
        i += len;
    }
    return out;
}

bool IsWideEncoded(std::string_view bytes) {
    // A position past the end reads as 0x100, which matches no byte, so input shorter than two
    // bytes is never treated as wide.
    const auto at = [&](size_t k) {
        return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0x100u;
    };
    return (at(0) == 0xFF && at(1) == 0xFE) || (at(0) == 0xFE && at(1) == 0xFF) ||
           (at(0) == 0 && at(1) == 0) || (at(0) == '<' && at(1) == 0) ||
           (at(0) == 0 && at(1) == '<');
}

std::string DecodeXmlBytesToUtf8(std::string_view bytes) {
    const auto at = [&](size_t k) {
        return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0x100u;
    };
    std::string out;
    // The UTF-32 checks come first because a UTF-32LE byte-order mark begins with the UTF-16LE one
    // (FF FE). If a conversion fails, the later checks are still tried.
    if ((at(0) == 0xFF && at(1) == 0xFE && at(2) == 0 && at(3) == 0) ||
        (at(0) == '<' && at(1) == 0 && at(2) == 0 && at(3) == 0)) {
        // A byte-order mark is stripped before conversion; a bare "<" pattern means there is no
        // mark to strip.
        if (ConvertWithIconv(bytes.substr(at(0) == 0xFF ? 4 : 0), "UTF-32LE", out))
            return SanitizeXmlUtf8(out);
    }
    if ((at(0) == 0 && at(1) == 0 && at(2) == 0xFE && at(3) == 0xFF) ||
        (at(0) == 0 && at(1) == 0 && at(2) == 0 && at(3) == '<')) {
        if (ConvertWithIconv(bytes.substr(at(0) == 0 && at(2) == 0xFE ? 4 : 0), "UTF-32BE", out))
            return SanitizeXmlUtf8(out);
    }
    if (at(0) == 0xEF && at(1) == 0xBB && at(2) == 0xBF)
        return SanitizeXmlUtf8(bytes.substr(3));
    if ((at(0) == 0xFF && at(1) == 0xFE) || (at(0) == '<' && at(1) == 0 && at(2) == '?')) {
        if (ConvertWithIconv(bytes.substr(at(0) == 0xFF ? 2 : 0), "UTF-16LE", out))
            return SanitizeXmlUtf8(out);
    }
    if ((at(0) == 0xFE && at(1) == 0xFF) || (at(0) == 0 && at(1) == '<' && at(3) == '?')) {
        if (ConvertWithIconv(bytes.substr(at(0) == 0xFE ? 2 : 0), "UTF-16BE", out))
            return SanitizeXmlUtf8(out);
    }
    // The declared encoding matters only when no byte-order mark or zero-byte pattern decided
    // earlier. Without a declaration the bytes are taken as UTF-8.
    std::string encoding = AsciiLowerCase(DeclaredEncoding(bytes));
    if (encoding.empty() || encoding == "utf-8" || encoding == "utf8")
        return SanitizeXmlUtf8(bytes);
    // Documents labelled Latin-1 or ASCII are in practice Windows-1252, as browsers assume.
    if (encoding == "iso-8859-1" || encoding == "latin1" || encoding == "us-ascii" ||
        encoding == "ascii" || encoding == "iso8859-1")
        encoding = "WINDOWS-1252";
    // An encoding iconv does not know falls back to reading the bytes as UTF-8, where the
    // sanitiser replaces invalid bytes.
    if (ConvertWithIconv(bytes, encoding, out))
        return SanitizeXmlUtf8(out);
    return SanitizeXmlUtf8(bytes);
}

// Text is taken as UTF-8 with no encoding detection. Each load replaces the previous tree, and a
// refused document leaves no root.
bool TForgivingXmlParser::LoadText(std::string_view text) {
    const std::string clean = SanitizeXmlUtf8(text);
    root_ = TreeBuilder(clean).Build();
    return root_ != nullptr;
}

bool TForgivingXmlParser::LoadBytes(std::string_view bytes) {
    const std::string clean = DecodeXmlBytesToUtf8(bytes);
    root_ = TreeBuilder(clean).Build();
    return root_ != nullptr;
}

// After a failed load there is no root, so the output is empty.
std::string TForgivingXmlParser::Serialize() const {
    std::string out;
    if (root_ != nullptr)
        Write(out, *root_);
    return out;
}

std::string TForgivingXmlParser::SerializeFlat() const {
    std::string out;
    if (root_ != nullptr)
        WriteFlat(out, *root_);
    return out;
}

} // namespace brontle
