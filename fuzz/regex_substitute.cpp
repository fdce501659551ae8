// Feeds arbitrary bytes through the regex layer the way the program uses it on downloaded text:
// matching, splitting and substituting with fixed patterns. The first line of the input is the
// replacement text, the rest the subject. Beyond "no crash, no hang", it checks invariants that
// must hold for every subject.
#include "common/PCRE.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace brontle;

namespace {

struct FuzzPattern {
    IRegexPtr regex;
    bool hasGroups;
};

const std::vector<FuzzPattern>& Patterns() {
    using O = TRegexOption;
    static const std::vector<FuzzPattern> patterns = {
        {RegexCreate("<[^>]*>"), false},
        {RegexCreate("x*"), false},
        {RegexCreate("", {O::Utf8}), false},
        {RegexCreate("\\b", {O::Utf8}), false},
        {RegexCreate("[^\\x00-\\x7f]+", {O::Utf8}), false},
        {RegexCreate("&(#\\d+|#x[0-9a-f]+|\\w+);", {O::Caseless}), true},
        {RegexCreate("<a\\s+[^>]*href\\s*=\\s*([\"']?)(.*?)\\1[^>]*>", {O::Caseless, O::DotAll}),
         true},
        {RegexCreate("<(script|style)[^>]*>.*?</\\1\\s*>", {O::Utf8, O::DotAll, O::Caseless}),
         true},
        {RegexCreate("(?<name>\\w+)=(?<value>[^;]*);?", {O::Utf8}), true},
        {RegexCreate("(a|b|ab)*c"), true},
        {RegexCreate("(\\w+\\s?)*$", {O::Utf8}), true},
    };
    return patterns;
}

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void Exercise(const FuzzPattern& p, std::string_view subject, std::string_view replacement) {
    const IRegex& re = *p.regex;
    // Matches lie inside the subject, in order, without overlapping.
    IMatchCollectionPtr matches = re.Matches(subject);
    TRegexOffset previousEnd = 0;
    for (int i = 0; i < matches->Count(); ++i) {
        IMatchPtr m = matches->Items(i);
        Check(m->Success() && m->Index() >= previousEnd &&
              m->Index() + m->Length() <= static_cast<TRegexOffset>(subject.size()));
        Check(m->Groups()->Items(-1)->Value() + m->Value() + m->Groups()->Items(-2)->Value() ==
              subject);
        previousEnd = m->Index() + m->Length();
    }
    // Replacing every match by itself changes nothing.
    Check(re.Substitute(subject, "$&") == subject);
    Check(re.Substitute(subject, [](const IMatchPtr& m) { return m->Value(); }) == subject);
    if (!p.hasGroups) {
        std::string joined;
        IRegexStringListPtr pieces = re.Split(subject, true);
        for (int i = 0; i < pieces->Count(); ++i)
            joined += pieces->Items(i);
        Check(joined == subject);
    }
    re.Split(subject);
    re.Substitute(subject, replacement);
    for (TRegexOffset start : {TRegexOffset{0}, static_cast<TRegexOffset>(subject.size() / 2),
                               static_cast<TRegexOffset>(subject.size())})
        re.Match(subject, start, {TRegexMatchOption::NotEmpty});
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string_view replacement =
        newline == std::string_view::npos ? std::string_view() : input.substr(0, newline);
    const std::string_view subject =
        newline == std::string_view::npos ? input : input.substr(newline + 1);
    for (const FuzzPattern& pattern : Patterns()) {
        try {
            Exercise(pattern, subject, replacement);
        } catch (const ERegexException&) {
            // Bad "$" tokens in the replacement and the match limit are expected failures.
        }
    }
    return 0;
}
