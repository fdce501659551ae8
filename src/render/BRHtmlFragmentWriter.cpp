#include "render/BRHtmlFragmentWriter.h"

#include "common/BREscape.h"

#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>
#include <vector>

namespace brontle {

namespace {

template <std::size_t N>
bool Contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// HTML's empty elements: a start tag and nothing else.
constexpr std::array<std::string_view, 9> kVoidElements{"area",  "br",     "col",   "hr", "img",
                                                        "input", "source", "track", "wbr"};

// Gone with their content: what changes the whole page (styles, links, meta, base, frames),
// raw-text elements a browser may show or hide as it pleases, and plugins, which the page's
// policy refuses anyway.
constexpr std::array<std::string_view, 16> kDroppedElements{
    "base", "basefont", "bgsound",  "embed",    "frame", "frameset", "keygen",   "link",
    "meta", "noembed",  "noframes", "noscript", "param", "style",    "template", "title"};

// Their tags go, their content stays: page structure, and plugins whose fallback content is what
// the page shows under its policy.
constexpr std::array<std::string_view, 5> kUnwrappedElements{"applet", "body", "head", "html",
                                                             "object"};

// StripUnsafeHtml removes from a start tag beginning with one of these names to the first later
// end tag beginning with the same one. An element named so would let it take another element's
// end tag along, unless it has no child elements: iframe and script are written so.
constexpr std::array<std::string_view, 8> kStripPrefixes{"script", "object", "meta",  "embed",
                                                         "frame",  "iframe", "style", "link"};

// Start tags that end SVG and MathML content in a browser: the foreign elements still open are
// closed, and their end tags later would close elements of the page.
constexpr std::array<std::string_view, 44> kForeignBreakouts{
    "b",      "big",  "blockquote", "body",  "br",   "center", "code",    "dd",   "div",
    "dl",     "dt",   "em",         "embed", "h1",   "h2",     "h3",      "h4",   "h5",
    "h6",     "head", "hr",         "i",     "img",  "li",     "listing", "menu", "meta",
    "nobr",   "ol",   "p",          "pre",   "ruby", "s",      "small",   "span", "strong",
    "strike", "sub",  "sup",        "table", "tt",   "u",      "ul",      "var"};

// Elements a browser's tree builder closes, or ignores, when the same element is already open.
constexpr std::array<std::string_view, 4> kNotNested{"a", "button", "form", "nobr"};

bool IsHeading(std::string_view name) {
    return name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6';
}

bool IsPlainAttributeName(std::string_view name) {
    if (name.empty() || !((name[0] >= 'a' && name[0] <= 'z') || name[0] == '_' || name[0] == ':'))
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
               c == '.' || c == '-';
    });
}

// A browser starts a tag only at "<" and a letter.
bool IsPlainElementName(std::string_view name) {
    return !name.empty() && name[0] >= 'a' && name[0] <= 'z' && IsPlainAttributeName(name);
}

bool StartsWithStripPrefix(std::string_view name) {
    return std::any_of(kStripPrefixes.begin(), kStripPrefixes.end(), [&](std::string_view prefix) {
        return name.substr(0, prefix.size()) == prefix;
    });
}

std::string_view Str(const xmlChar* text) {
    return text == nullptr ? std::string_view() : reinterpret_cast<const char*>(text);
}

bool IsBlank(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\f") == std::string_view::npos;
}

constexpr unsigned kTextEscapes = kEscapeText | ecQuote;

bool IsRegexBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// A later text rewrite (StripUnsafeHtml) looks for name="value" and name='value' in tags. Double
// quotes in values are escaped anyway; an equals sign followed, past blanks, by a single quote
// or the value's end is escaped too, so that such a rewrite finds only real attributes.
void AppendAttributeValue(std::string& out, std::string_view value) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '=')
            continue;
        std::size_t next = i + 1;
        while (next < value.size() && IsRegexBlank(value[next]))
            ++next;
        if (next < value.size() && value[next] != '\'')
            continue;
        AppendEscaped(out, value.substr(start, i - start), kTextEscapes);
        out += "&#61;";
        start = i + 1;
    }
    AppendEscaped(out, value.substr(start), kTextEscapes);
}

// How the children of an element are read by a browser.
enum class TContent { Html, Svg, Math, Select };

enum class TAction {
    Drop,          // the element and all in it
    Unwrap,        // its tags; the children are written in its place
    Write,         // tags, attributes and children
    WriteVoid,     // a start tag alone
    WriteEmpty,    // tags and attributes, no children
    WriteTextOnly, // tags and attributes around the text of all descendants
    WriteAsPre,    // a pre element around the text of all descendants
};

struct TDecision {
    TAction action = TAction::Unwrap;
    std::string_view name;
    TContent children = TContent::Html;
};

constexpr TDecision kDrop{TAction::Drop, {}, TContent::Html};
constexpr TDecision kUnwrap{TAction::Unwrap, {}, TContent::Html};

class TFragmentWriter {
public:
    explicit TFragmentWriter(const TBRFragmentLimits& limits) : limits_(limits) {}

    std::string Write(const xmlNode* first) {
        WriteNodes(first);
        while (!open_.empty())
            Close();
        return std::move(out_);
    }

private:
    struct TOpenElement {
        std::string name;
        TContent content;
    };

    TContent Content() const { return open_.empty() ? TContent::Html : open_.back().content; }

    std::string_view OpenName(std::size_t depth) const {
        return depth == 0 ? std::string_view() : std::string_view(open_[depth - 1].name);
    }

    int* NestCount(std::string_view name) {
        const auto at = std::find(kNotNested.begin(), kNotNested.end(), name);
        return at == kNotNested.end()
                   ? nullptr
                   : &nestCounts_[static_cast<std::size_t>(at - kNotNested.begin())];
    }

    bool IsInsideItself(std::string_view name) {
        const int* count = NestCount(name);
        return count != nullptr && *count > 0;
    }

    void WriteNodes(const xmlNode* node) {
        // The element whose children these are; a ul or dl put around stray list items goes
        // above it.
        const std::size_t depth = open_.size();
        std::string_view wrapper;
        for (; node != nullptr; node = node->next) {
            if (node->type == XML_ELEMENT_NODE) {
                const std::string_view needed = WrapperFor(Str(node->name), depth);
                if (needed != wrapper) {
                    if (!wrapper.empty())
                        Close();
                    wrapper = needed;
                    if (!wrapper.empty())
                        Open(wrapper, nullptr, Content());
                }
                Apply(node, Decide(node));
            } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
                const std::string_view text = Str(node->content);
                if (!wrapper.empty() && !IsBlank(text)) {
                    Close();
                    wrapper = {};
                }
                AppendEscaped(out_, text, kTextEscapes);
            }
            // Comments, processing instructions, doctypes: nothing.
        }
        if (!wrapper.empty())
            Close();
    }

    // A browser seeing an li start tag closes the nearest open li, looking up through div, p,
    // address and ordinary elements; under ul or ol it stops at once. dd and dt do the same
    // under dl.
    std::string_view WrapperFor(std::string_view name, std::size_t depth) const {
        if (open_.size() >= limits_.maxDepth || Content() != TContent::Html)
            return {};
        const std::string_view parent = OpenName(depth);
        if (name == "li")
            return IsOneOf(parent, {"ul", "ol"}) ? std::string_view() : "ul";
        if (name == "dd" || name == "dt") {
            const bool inList =
                parent == "dl" || (parent == "div" && depth > 1 && OpenName(depth - 1) == "dl");
            return inList ? std::string_view() : "dl";
        }
        return {};
    }

    TDecision Decide(const xmlNode* node) {
        const std::string_view name = Str(node->name);
        const TContent content = Content();
        if (!IsPlainElementName(name))
            return kUnwrap;
        if (Contains(kDroppedElements, name))
            return kDrop;
        if (Contains(kUnwrappedElements, name) ||
            (!IsOneOf(name, {"iframe", "script"}) && StartsWithStripPrefix(name)))
            return kUnwrap;
        if (open_.size() >= limits_.maxDepth)
            return kUnwrap;
        const std::string_view parent = OpenName(open_.size());
        if (IsInsideItself(name) || (IsHeading(name) && IsHeading(parent)))
            return kUnwrap;
        if (IsOneOf(name, {"rb", "rp", "rt", "rtc"}) && !IsOneOf(parent, {"ruby", "rtc"}))
            return kUnwrap;

        switch (content) {
        case TContent::Select:
            // A browser ignores every other tag inside a select, but would let some of them
            // close the select early; only the options and their text are kept.
            if (name == "option" && IsOneOf(parent, {"select", "optgroup"}))
                return {TAction::WriteTextOnly, name, content};
            if (name == "optgroup" && parent == "select")
                return {TAction::Write, name, content};
            return kUnwrap;
        case TContent::Svg:
        case TContent::Math:
            if (Contains(kForeignBreakouts, name) || IsOneOf(name, {"font", "xmp", "plaintext"}))
                return kUnwrap;
            if (name == "iframe")
                return {TAction::WriteEmpty, name, content};
            if (IsOneOf(name, {"script", "textarea", "option"}))
                return {TAction::WriteTextOnly, name, content};
            if ((content == TContent::Svg && IsOneOf(name, {"foreignobject", "desc"})) ||
                (content == TContent::Math && IsOneOf(name, {"mi", "mo", "mn", "ms", "mtext"})))
                return {TAction::Write, name, TContent::Html};
            return {TAction::Write, name, content};
        case TContent::Html:
            break;
        }
        if (name == "svg")
            return {TAction::Write, name, TContent::Svg};
        if (name == "math")
            return {TAction::Write, name, TContent::Math};
        if (name == "select")
            return {TAction::Write, name, TContent::Select};
        if (IsOneOf(name, {"xmp", "plaintext"}))
            return {TAction::WriteAsPre, "pre", TContent::Html};
        // A script keeps its text, escaped, so that nothing in it can end it early; the page's
        // policy keeps it from running.
        if (IsOneOf(name, {"script", "textarea", "option"}))
            return {TAction::WriteTextOnly, name, TContent::Html};
        if (name == "iframe")
            return {TAction::WriteEmpty, name, TContent::Html};
        if (name == "image")
            return {TAction::WriteVoid, "img", TContent::Html};
        if (Contains(kVoidElements, name))
            return {TAction::WriteVoid, name, TContent::Html};
        return {TAction::Write, name, TContent::Html};
    }

    void Apply(const xmlNode* node, const TDecision& decision) {
        switch (decision.action) {
        case TAction::Drop:
            return;
        case TAction::Unwrap:
            WriteNodes(node->children);
            return;
        case TAction::WriteVoid:
            StartTag(decision.name, node);
            return;
        case TAction::WriteEmpty:
            Open(decision.name, node, decision.children);
            Close();
            return;
        case TAction::WriteTextOnly:
        case TAction::WriteAsPre: {
            std::string text;
            GatherText(node->children, text);
            Open(decision.name, decision.action == TAction::WriteAsPre ? nullptr : node,
                 decision.children);
            if (IsOneOf(decision.name, {"pre", "textarea"}) && !text.empty() && text[0] == '\n')
                out_ += '\n';
            AppendEscaped(out_, text, kTextEscapes);
            Close();
            return;
        }
        case TAction::Write:
            Open(decision.name, node, decision.children);
            // A browser drops one line break right after these start tags.
            if (IsOneOf(decision.name, {"pre", "listing"}) && node->children != nullptr &&
                node->children->type == XML_TEXT_NODE &&
                Str(node->children->content).substr(0, 1) == "\n")
                out_ += '\n';
            WriteNodes(node->children);
            Close();
            return;
        }
    }

    static void GatherText(const xmlNode* node, std::string& text) {
        for (; node != nullptr; node = node->next) {
            if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
                text += Str(node->content);
            else if (node->type == XML_ELEMENT_NODE && !Contains(kDroppedElements, Str(node->name)))
                GatherText(node->children, text);
        }
    }

    void StartTag(std::string_view name, const xmlNode* node) {
        out_ += '<';
        out_ += name;
        std::size_t written = 0;
        for (const xmlAttr* attribute = node == nullptr ? nullptr : node->properties;
             attribute != nullptr && written < limits_.maxAttributes; attribute = attribute->next) {
            const std::string_view attributeName = Str(attribute->name);
            if (!IsPlainAttributeName(attributeName))
                continue;
            out_ += ' ';
            out_ += attributeName;
            out_ += "=\"";
            for (const xmlNode* part = attribute->children; part != nullptr; part = part->next)
                if (part->type == XML_TEXT_NODE)
                    AppendAttributeValue(out_, Str(part->content));
            out_ += '"';
            ++written;
        }
        out_ += '>';
    }

    void Open(std::string_view name, const xmlNode* node, TContent children) {
        StartTag(name, node);
        open_.push_back({std::string(name), children});
        if (int* count = NestCount(name))
            ++*count;
    }

    void Close() {
        out_ += "</";
        out_ += open_.back().name;
        out_ += '>';
        if (int* count = NestCount(open_.back().name))
            --*count;
        open_.pop_back();
    }

    TBRFragmentLimits limits_;
    std::string out_;
    std::vector<TOpenElement> open_;
    std::array<int, kNotNested.size()> nestCounts_{};
};

} // namespace

std::string SelfContainedMarkup(const _xmlNode* first, const TBRFragmentLimits& limits) {
    return TFragmentWriter(limits).Write(first);
}

} // namespace brontle
