#include "render/BRRelativeHtmlFixer.h"

#include "common/PCRE.h"

#include <array>
#include <exception>
#include <string_view>

namespace brontle {

namespace {

struct TReferencePattern {
    IRegexPtr regex;
    bool quoted;
    std::string_view tag; // the pattern's "<" and element name, in lower case
};

// In the order they run. Unquoted kinds: group 1 is everything up to the reference, group 2 the
// reference. Quoted kinds: group 1 ends with the opening quote, group 2 is the quote, group 3 the
// reference. The patterns are fixed, so they are compiled once for the process.
const std::array<TReferencePattern, 6>& ReferencePatterns() {
    static const std::array<TReferencePattern, 6> patterns = [] {
        const TRegexOptions options{TRegexOption::Caseless, TRegexOption::DotAll};
        return std::array<TReferencePattern, 6>{{
            {RegexCreate(R"((<a\s[^>]*href\s*=\s*)([^'">\s]+))", options), false, "<a"},
            {RegexCreate(R"((<a\s[^>]*href\s*=\s*('|"))([^>]*?)\2)", options), true, "<a"},
            {RegexCreate(R"((<img\s[^>]*src\s*=\s*)([^'">\s]+))", options), false, "<img"},
            {RegexCreate(R"((<img\s[^>]*src\s*=\s*('|"))([^>]*?)\2)", options), true, "<img"},
            {RegexCreate(R"((<embed\s[^>]*src\s*=\s*)([^'">\s]+))", options), false, "<embed"},
            {RegexCreate(R"((<embed\s[^>]*src\s*=\s*('|"))([^>]*?)\2)", options), true, "<embed"},
        }};
    }();
    return patterns;
}

// Bytes beyond ASCII count too: the patterns' character tables follow the locale.
bool MayBeBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' ||
           (c & 0x80) != 0;
}

// Whether the text has the tag's start and a blank after it, as every match of its patterns
// does. The patterns read bytes and ignore case; a byte beyond ASCII may be a letter's other
// case under the locale's tables (Turkish dotted capital I), so it matches any letter here.
bool HasTagStart(std::string_view text, std::string_view tag) {
    for (std::size_t at = text.find('<'); at != std::string_view::npos;
         at = text.find('<', at + 1)) {
        if (at + tag.size() >= text.size())
            return false;
        bool same = true;
        for (std::size_t i = 1; i < tag.size() && same; ++i)
            same = (text[at + i] & 0x80) != 0 || (text[at + i] | 0x20) == tag[i];
        if (same && MayBeBlank(text[at + tag.size()]))
            return true;
    }
    return false;
}

} // namespace

TBRRelativeHtmlFixer::TBRRelativeHtmlFixer(std::string_view baseAddress) {
    try {
        base_.emplace(baseAddress);
    } catch (const std::exception&) {
        base_.reset();
    }
    try {
        if (base_)
            baseText_ = base_->FullUri(UriAll);
    } catch (const std::exception&) {
        baseText_.reset();
    }
    try {
        if (baseText_)
            preparedBase_ = TBRUri::PreparedBase(*baseText_);
    } catch (const std::exception&) {
        preparedBase_.reset();
    }
}

std::optional<std::string> TBRRelativeHtmlFixer::Resolve(const std::string& reference) const {
    // A base without a protocol cannot anchor anything, and an absolute reference is then left
    // alone as well: the fixer with no usable base is a no-op.
    if (!base_ || base_->Protocol().empty() || !preparedBase_)
        return std::nullopt;
    if (const auto known = resolved_.find(reference); known != resolved_.end())
        return known->second;
    std::optional<std::string> address;
    try {
        address = TBRUri(*preparedBase_, reference).FullUri(UriAll);
    } catch (const std::exception&) {
        address.reset();
    }
    resolved_.emplace(reference, address);
    return address;
}

std::string TBRRelativeHtmlFixer::Fix(std::string_view html) const {
    std::string text(html);
    for (const TReferencePattern& pattern : ReferencePatterns()) {
        if (!HasTagStart(text, pattern.tag))
            continue;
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
