#include "render/BRHtmlCleanup.h"

#include "common/BRStringUtils.h"
#include "common/PCRE.h"

#include <algorithm>

namespace brontle {

namespace {

// Compiled once for the process and shared by every thread (a compiled pattern is immutable).
struct TUnsafeMarkupPatterns {
    IRegexPtr pairedElement;
    IRegexPtr selfClosingElement;
    IRegexPtr attribute;
};

const TUnsafeMarkupPatterns& UnsafeMarkupPatterns() {
    static const TUnsafeMarkupPatterns patterns = [] {
        const TRegexOptions options{TRegexOption::Caseless, TRegexOption::DotAll,
                                    TRegexOption::Utf8};
        TUnsafeMarkupPatterns p;
        p.pairedElement = RegexCreate(
            R"(<(script|object|meta|embed|frameset|i?frame|style|link)[^>]*?>.*?</\1[^>]*?>)",
            options);
        p.selfClosingElement = RegexCreate(
            R"(<(script|object|meta|embed|frameset|i?frame|style|link)[^>]*?/>)", options);
        // [A-z] is deliberately the code range "A".."z", six punctuation characters included.
        p.attribute =
            RegexCreate(R"((<[^>]*?)(?:style|on[A-z]*)\s*=\s*("|').*?\2([^>]*>))", options);
        return p;
    }();
    return patterns;
}

bool IsAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A "<" followed by a name the element patterns remove.
bool MayHoldUnsafeElement(std::string_view html) {
    static constexpr std::string_view kNames[] = {"script", "object", "meta",  "embed",
                                                  "frame",  "iframe", "style", "link"};
    for (std::size_t at = html.find('<'); at != std::string_view::npos;
         at = html.find('<', at + 1)) {
        const std::string_view rest = html.substr(at + 1);
        for (const std::string_view name : kNames)
            if (StartsWithTextIgnoreCase(rest, name))
                return true;
    }
    return false;
}

// A "style" or "on..." name, blanks, "=", blanks and a quote: the part of a match of the
// attribute pattern that cannot be missed. The name is looked for in the run of characters from
// "A" to "z" that ends before the blanks, as the pattern's [A-z] does.
bool MayHoldUnsafeAttribute(std::string_view html) {
    for (std::size_t equals = html.find('='); equals != std::string_view::npos;
         equals = html.find('=', equals + 1)) {
        std::size_t after = equals + 1;
        while (after < html.size() && IsAsciiSpace(html[after]))
            ++after;
        if (after >= html.size() || (html[after] != '"' && html[after] != '\''))
            continue;
        std::size_t end = equals;
        while (end > 0 && IsAsciiSpace(html[end - 1]))
            --end;
        std::size_t start = end;
        while (start > 0 && html[start - 1] >= 'A' && html[start - 1] <= 'z')
            --start;
        const std::string run = AsciiLowerCase(html.substr(start, end - start));
        if (run.find("on") != std::string::npos || run.ends_with("style"))
            return true;
    }
    return false;
}

// Whether any of the three patterns could match. Text beyond ASCII always takes the patterns:
// caseless matching in UTF-8 folds characters such as U+017F onto ASCII letters.
bool MayHoldUnsafeMarkup(std::string_view html) {
    if (html.find('<') == std::string_view::npos)
        return false;
    if (std::any_of(html.begin(), html.end(), [](char c) { return (c & 0x80) != 0; }))
        return true;
    return MayHoldUnsafeElement(html) || MayHoldUnsafeAttribute(html);
}

} // namespace

std::string StripUnsafeHtml(std::string_view html) {
    // Most item text holds nothing the patterns remove; looking for what every match needs is
    // much cheaper than running them.
    if (!MayHoldUnsafeMarkup(html))
        return std::string(html);
    const TUnsafeMarkupPatterns& p = UnsafeMarkupPatterns();
    std::string text = p.pairedElement->Substitute(html, std::string_view());
    text = p.selfClosingElement->Substitute(text, std::string_view());
    return p.attribute->Substitute(text, [](const IMatchPtr& m) {
        const ICaptureGroupCollectionPtr groups = m->Groups();
        return groups->Items(1)->Value() + groups->Items(3)->Value();
    });
}

void StripUnsafeHtmlFrom(std::string& html) {
    if (MayHoldUnsafeMarkup(html))
        html = StripUnsafeHtml(html);
}

} // namespace brontle
