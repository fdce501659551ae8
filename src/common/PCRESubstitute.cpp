// Substitution: the "$" replacement syntax and the two Substitute forms.
#include "common/PCREInternal.h"

#include <optional>

namespace brontle::pcre_detail {
namespace {

// The "$" tokens of a replacement text. Group 1 is the token after the dollar sign, group 2 the
// name inside "${...}". Anything this does not match is literal text.
const TRegex& TokenPattern() {
    // Group 1 has one alternative per token kind and each consumes at least one character, so the
    // token read from offsets 2 and 3 is never empty; for "${name}" it is the whole "{name}" and
    // group 2 (offsets 4 and 5) is the name, which may be empty.
    static const IRegexPtr pattern = RegexCreate(R"(\$(\d+|\$|&|`|''|\+|_|{([^}]*)}))");
    return static_cast<const TRegex&>(*pattern);
}

} // namespace

// Parses the replacement once into a list of parts that AppendExpansion replays for each match;
// adjacent literal text is merged, so "a$$b" becomes the single literal "a$b".
TReplacement::TReplacement(std::string_view text) {
    auto addLiteral = [this](std::string_view literal) {
        if (literal.empty())
            return;
        // Merging into the previous literal keeps literal parts from ever lying next to each
        // other.
        if (!parts_.empty() && parts_.back().kind == TKind::Literal)
            parts_.back().text.append(literal);
        else
            parts_.push_back(TPart{TKind::Literal, std::string(literal), 0});
    };
    // End of the previous token; the text between it and the next token's start is copied as a
    // literal.
    TRegexOffset previousEnd = 0;
    TokenPattern().ForEachMatch(text, {}, [&](const TOffsets& offsets) {
        addLiteral(SpanText(text, {previousEnd, offsets[0]}));
        previousEnd = offsets[1];
        const std::string_view token = SpanText(text, {offsets[2], offsets[3]});
        // Dispatches on the first character of group 1, which tells the token kinds apart.
        switch (token.front()) {
        case '$':
            addLiteral("$");
            break;
        case '&':
            // "$&" is stored as group 0, with the text "0" so an error would name it as a number.
            parts_.push_back(TPart{TKind::Group, "0", 0});
            break;
        case '`':
            parts_.push_back(TPart{TKind::Before, {}, 0});
            break;
        case '\'':
            parts_.push_back(TPart{TKind::After, {}, 0});
            break;
        case '+':
            parts_.push_back(TPart{TKind::Last, {}, 0});
            break;
        case '_':
            parts_.push_back(TPart{TKind::Entire, {}, 0});
            break;
        case '{':
            parts_.push_back(
                TPart{TKind::Named, std::string(SpanText(text, {offsets[4], offsets[5]})), 0});
            break;
        // Leading zeros are stripped but the last digit is kept: "007" gives "7" and "000" gives
        // "0". Nine digits or fewer always fit an int (at most 999999999), so only a longer run
        // needs the sentinel.
        default: { // decimal digits
            std::string_view digits = token;
            while (digits.size() > 1 && digits.front() == '0')
                digits.remove_prefix(1);
            TPart part{TKind::Group, std::string(digits), 0};
            if (digits.size() > 9) {
                // A negative number fails the range test in AppendExpansion, so "$1234567890"
                // throws there rather than overflowing here.
                part.number = -1; // far beyond any pattern's group count
            } else {
                for (char c : digits)
                    part.number = part.number * 10 + (c - '0');
            }
            parts_.push_back(std::move(part));
            break;
        }
        }
    });
    // Text after the last token, or the whole replacement when it has no token.
    addLiteral(text.substr(static_cast<std::size_t>(previousEnd)));
}

void TReplacement::AppendExpansion(std::string& out, std::string_view subject,
                                   const TOffsets& offsets, const TNameIndexLookup& names) const {
    // Offsets come in start/end pairs, so a pattern with two groups gives 6 offsets and a count of
    // 3: $0 to $2 are valid and $3 throws.
    const auto count = static_cast<int>(offsets.size() / 2);
    auto appendGroup = [&](int index) {
        const TSpan span = GroupSpan(offsets, subject.size(), index);
        // A group that took no part in the match adds nothing rather than throwing.
        if (span.Set())
            out.append(subject.data() + span.start,
                       static_cast<std::size_t>(span.end - span.start));
    };
    for (const TPart& part : parts_) {
        switch (part.kind) {
        case TKind::Literal:
            out.append(part.text);
            break;
        case TKind::Group:
            // Only numbered groups are range-checked here; a named group's index comes from the
            // name lookup and goes straight to GroupSpan.
            if (part.number < 0 || part.number >= count)
                throw ERegexInvalidSubstitutionGroup("Invalid substitution variable $" + part.text);
            appendGroup(part.number);
            break;
        case TKind::Named:
            appendGroup(names.IndexOf(part.text));
            break;
        case TKind::Before:
            // Before and After are passed to GroupSpan as the special indices -1 and -2.
            appendGroup(-1);
            break;
        case TKind::After:
            appendGroup(-2);
            break;
        case TKind::Last:
            // The highest-numbered group, which is the whole match when the pattern has no groups.
            appendGroup(count - 1);
            break;
        case TKind::Entire:
            out.append(subject);
            break;
        }
    }
}

std::string TRegex::SubstituteAll(std::string_view subject, std::string_view replacement,
                                  TRegexMatchOptions options) const {
    // Left empty while nothing matches, so a subject with no match returns a copy without ever
    // parsing the replacement.
    std::optional<TReplacement> expansion; // parsed at the first match only
    std::string result;
    TRegexOffset previousEnd = 0;
    ForEachMatch(subject, options, [&](const TOffsets& offsets) {
        if (!expansion) {
            expansion.emplace(replacement);
            // Reserves the subject size plus a quarter: a 400-byte subject reserves 500 bytes.
            result.reserve(subject.size() + subject.size() / 4);
        }
        // A match may start before the previous one ended; clamping to previousEnd keeps text from
        // being copied twice and the span from running backwards.
        const TRegexOffset start = std::max(offsets[0], previousEnd);
        result.append(SpanText(subject, {previousEnd, start}));
        expansion->AppendExpansion(result, subject, offsets, *names_);
        // previousEnd never moves backwards, even for a match that ends earlier than the previous
        // one.
        previousEnd = std::max(offsets[1], previousEnd);
    });
    if (!expansion)
        return std::string(subject);
    result.append(subject.substr(static_cast<std::size_t>(previousEnd)));
    return result;
}

std::string TRegex::SubstituteEach(std::string_view subject,
                                   const TRegexSubstituteCallback& callback,
                                   TRegexMatchOptions options) const {
    // An empty callback returns the subject unchanged without searching.
    if (!callback)
        return std::string(subject);
    // The matches handed to the callback are made over this shared copy of the subject, which the
    // recycler is given to hold.
    auto shared = std::make_shared<const std::string>(subject);
    const std::string_view text = *shared;
    TMatchRecycler matches(shared, names_);
    std::string result;
    TRegexOffset previousEnd = 0;
    ForEachMatch(text, options, [&](const TOffsets& offsets) {
        const TRegexOffset start = std::max(offsets[0], previousEnd);
        result.append(SpanText(text, {previousEnd, start}));
        result.append(callback(matches.Next(offsets)));
        previousEnd = std::max(offsets[1], previousEnd);
    });
    result.append(text.substr(static_cast<std::size_t>(previousEnd)));
    return result;
}

} // namespace brontle::pcre_detail
