#include "render/BRRelativeHtmlFixer.h"

#include "common/PCRE.h"

#include <array>
#include <exception>

namespace brontle {

namespace {

struct TReferencePattern {
    IRegexPtr regex;
    bool quoted;
};

// In the order they run. Unquoted kinds: group 1 is everything up to the reference, group 2 the
// reference. Quoted kinds: group 1 ends with the opening quote, group 2 is the quote, group 3 the
// reference. The patterns are fixed, so they are compiled once for the process.
const std::array<TReferencePattern, 6>& ReferencePatterns() {
    static const std::array<TReferencePattern, 6> patterns = [] {
        const TRegexOptions options{TRegexOption::Caseless, TRegexOption::DotAll};
        return std::array<TReferencePattern, 6>{{
            {RegexCreate(R"((<a\s[^>]*href\s*=\s*)([^'">\s]+))", options), false},
            {RegexCreate(R"((<a\s[^>]*href\s*=\s*('|"))([^>]*?)\2)", options), true},
            {RegexCreate(R"((<img\s[^>]*src\s*=\s*)([^'">\s]+))", options), false},
            {RegexCreate(R"((<img\s[^>]*src\s*=\s*('|"))([^>]*?)\2)", options), true},
            {RegexCreate(R"((<embed\s[^>]*src\s*=\s*)([^'">\s]+))", options), false},
            {RegexCreate(R"((<embed\s[^>]*src\s*=\s*('|"))([^>]*?)\2)", options), true},
        }};
    }();
    return patterns;
}

} // namespace

TBRRelativeHtmlFixer::TBRRelativeHtmlFixer(std::string_view baseAddress) {
    try {
        base_.emplace(baseAddress);
    } catch (const std::exception&) {
        base_.reset();
    }
}

std::optional<std::string> TBRRelativeHtmlFixer::Resolve(const std::string& reference) const {
    // A base without a protocol cannot anchor anything, and an absolute reference is then left
    // alone as well: the fixer with no usable base is a no-op.
    if (!base_ || base_->Protocol().empty())
        return std::nullopt;
    try {
        return TBRUri(base_->FullUri(UriAll), reference).FullUri(UriAll);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string TBRRelativeHtmlFixer::Fix(std::string_view html) const {
    std::string text(html);
    for (const TReferencePattern& pattern : ReferencePatterns()) {
        text = pattern.regex->Substitute(text, [&](const IMatchPtr& m) {
            const ICaptureGroupCollectionPtr groups = m->Groups();
            const std::string prefix = groups->Items(1)->Value();
            if (pattern.quoted) {
                std::optional<std::string> resolved = Resolve(groups->Items(3)->Value());
                if (!resolved)
                    return m->Value();
                return prefix + *resolved + groups->Items(2)->Value();
            }
            std::optional<std::string> resolved = Resolve(groups->Items(2)->Value());
            if (!resolved)
                return m->Value();
            return prefix + *resolved;
        });
    }
    return text;
}

} // namespace brontle
