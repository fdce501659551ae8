#pragma once
// What an item's markup must look like to be put into a page on its own: checked by the
// fragment tests and by the fragment fuzz target. Header only, so that the fuzz target (which
// links the core libraries alone) can use it.
#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace brontle::test {

// Empty when the markup is self-contained; otherwise why not:
//   - text and attribute values hold no "<", ">" or '"' and use "&" only in &amp; &lt; &gt;
//     &quot; &#39; and &#61;; in attribute values no "=" is followed, past blanks, by "'" or the
//     value's end (where a text rewrite looking for name='value' would find one);
//   - tags are <name>, <name a="v" ...> or </name>, with plain lower-case names, never "/>"
//     (a name without a value is what the unsafe-markup filter leaves of some attributes);
//   - every element is closed in order, HTML's empty elements (outside SVG and MathML) never;
//   - no element a browser reads as raw text to some end tag or to the end of the page (style,
//     xmp, plaintext, noscript, noembed, noframes, title), nor one that changes the page around
//     the item (html, head, body, base, meta, link, frame, frameset, template, object, embed);
//     iframe, script and textarea hold text only, iframe not even that;
//   - no comment, doctype, processing instruction or CDATA section.
inline std::string MarkupProblem(std::string_view markup) {
    auto oneOf = [](std::string_view name, std::initializer_list<std::string_view> names) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    auto isNameChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == ':' ||
               c == '.' || c == '-';
    };
    // Checks the reference at i (an "&"); returns its length or 0.
    auto reference = [&](std::size_t i) -> std::size_t {
        for (std::string_view known : {"&amp;", "&lt;", "&gt;", "&quot;", "&#39;", "&#61;"})
            if (markup.substr(i, known.size()) == known)
                return known.size();
        return 0;
    };
    enum Content { Html, Svg, Math };
    struct Open {
        std::string name;
        Content children;
    };
    std::vector<Open> open;
    std::size_t i = 0;
    while (i < markup.size()) {
        const char c = markup[i];
        if (c == '&') {
            const std::size_t length = reference(i);
            if (length == 0)
                return "a bare & at " + std::to_string(i);
            i += length;
            continue;
        }
        if (c == '>' || c == '"')
            return std::string("a bare ") + c + " in text at " + std::to_string(i);
        if (c != '<') {
            ++i;
            continue;
        }
        const std::size_t tagStart = i++;
        const bool end = i < markup.size() && markup[i] == '/';
        if (end)
            ++i;
        const std::size_t nameStart = i;
        while (i < markup.size() && isNameChar(markup[i]))
            ++i;
        const std::string name(markup.substr(nameStart, i - nameStart));
        if (name.empty() || !(name[0] >= 'a' && name[0] <= 'z'))
            return "not a tag at " + std::to_string(tagStart);
        if (oneOf(name, {"style", "xmp", "plaintext", "noscript", "noembed", "noframes", "title",
                         "html", "head", "body", "base", "meta", "link", "frame", "frameset",
                         "template", "object", "embed"}))
            return "a " + name + " element";
        while (!end && i < markup.size() && markup[i] == ' ') {
            ++i;
            if (i < markup.size() && (markup[i] == ' ' || markup[i] == '>'))
                continue;
            const std::size_t attributeStart = i;
            while (i < markup.size() && isNameChar(markup[i]))
                ++i;
            if (i == attributeStart)
                return "a broken attribute at " + std::to_string(attributeStart);
            // The unsafe-markup filter may leave the start of a name without a value.
            if (i < markup.size() && (markup[i] == ' ' || markup[i] == '>'))
                continue;
            if (markup.substr(i, 2) != "=\"")
                return "a broken attribute at " + std::to_string(attributeStart);
            i += 2;
            while (i < markup.size() && markup[i] != '"') {
                if (markup[i] == '&') {
                    const std::size_t length = reference(i);
                    if (length == 0)
                        return "a bare & in a value at " + std::to_string(i);
                    i += length;
                    continue;
                }
                if (markup[i] == '<' || markup[i] == '>')
                    return "a bare " + std::string(1, markup[i]) + " in a value at " +
                           std::to_string(i);
                if (markup[i] == '=') {
                    std::size_t next = i + 1;
                    while (next < markup.size() &&
                           std::string_view(" \t\n\r\f\v").find(markup[next]) !=
                               std::string_view::npos)
                        ++next;
                    if (next < markup.size() && (markup[next] == '\'' || markup[next] == '"'))
                        return "an = before a quote in a value at " + std::to_string(i);
                }
                ++i;
            }
            if (i == markup.size())
                return "an unclosed value";
            ++i;
        }
        if (i >= markup.size() || markup[i] != '>')
            return "a tag not ended by > at " + std::to_string(tagStart);
        ++i;
        const Content context = open.empty() ? Html : open.back().children;
        const bool isVoid = context == Html && oneOf(name, {"area", "br", "col", "hr", "img",
                                                            "input", "source", "track", "wbr"});
        if (end) {
            if (isVoid)
                return "an end tag of the empty element " + name;
            if (open.empty() || open.back().name != name)
                return "</" + name + "> closes " + (open.empty() ? "nothing" : open.back().name);
            open.pop_back();
            continue;
        }
        if (!open.empty() && oneOf(open.back().name, {"iframe", "script", "textarea"}))
            return "an element inside " + open.back().name;
        if (isVoid)
            continue;
        if (name == "iframe" && markup.substr(i, 9) != "</iframe>")
            return "an iframe with content";
        Content children = context;
        if (context == Html && (name == "svg" || name == "math"))
            children = name == "svg" ? Svg : Math;
        else if ((context == Svg && oneOf(name, {"foreignobject", "desc"})) ||
                 (context == Math && oneOf(name, {"mi", "mo", "mn", "ms", "mtext"})))
            children = Html;
        open.push_back({name, children});
    }
    if (!open.empty())
        return "<" + open.back().name + "> left open";
    return {};
}

} // namespace brontle::test
