#include "render/BRHtmlCleanup.h"

#include "common/PCRE.h"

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

} // namespace

std::string StripUnsafeHtml(std::string_view html) {
    const TUnsafeMarkupPatterns& p = UnsafeMarkupPatterns();
    std::string text = p.pairedElement->Substitute(html, std::string_view());
    text = p.selfClosingElement->Substitute(text, std::string_view());
    return p.attribute->Substitute(text, [](const IMatchPtr& m) {
        const ICaptureGroupCollectionPtr groups = m->Groups();
        return groups->Items(1)->Value() + groups->Items(3)->Value();
    });
}

} // namespace brontle
