#include "store/BRSearchQuery.h"

#include "common/BRStringUtils.h"

#include <cstdint>
#include <vector>

namespace brontle {

namespace {

// What the decoder gives for a byte that does not start a valid UTF-8 sequence.
constexpr std::uint32_t kInvalid = 0xFFFFFFFF;

// Decodes the character at text[at], strictly (no overlong forms, surrogates or values past
// U+10FFFF); `length` receives the bytes it used (1 for an invalid byte).
std::uint32_t DecodeAt(std::string_view text, std::size_t at, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    length = 1;
    if (lead < 0x80)
        return lead;
    std::size_t extra = 0;
    std::uint32_t cp = 0;
    std::uint32_t minimum = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        extra = 1;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        extra = 2;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        extra = 3;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        return kInvalid;
    }
    if (text.size() - at <= extra)
        return kInvalid;
    for (std::size_t k = 1; k <= extra; ++k) {
        const unsigned char next = byte(at + k);
        if ((next & 0xC0) != 0x80)
            return kInvalid;
        cp = (cp << 6) | (next & 0x3F);
    }
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return kInvalid;
    length = extra + 1;
    return cp;
}

bool IsBlank(std::uint32_t cp) {
    return cp == kInvalid || cp <= 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F) || cp == 0xA0 ||
           cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200B) || cp == 0x2028 || cp == 0x2029 ||
           cp == 0x202F || cp == 0x205F || cp == 0x3000 || cp == 0xFEFF;
}

// Whether the index's tokenizer keeps the character as part of a word. Exact for ASCII (letters
// and digits); beyond it an approximation that knows the common blocks of punctuation and
// symbols. A term made only of such characters would be an empty phrase, which matches nothing
// and would empty every result it is joined to, so such terms are left out.
bool IsWordCharacter(std::uint32_t cp) {
    if (cp < 0x80)
        return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    if (cp <= 0xBF) // Latin-1 punctuation, save the few letters and numbers among it
        return cp == 0xAA || cp == 0xB2 || cp == 0xB3 || cp == 0xB5 || cp == 0xB9 || cp == 0xBA ||
               (cp >= 0xBC && cp <= 0xBE);
    if (cp == 0xD7 || cp == 0xF7)
        return false;
    const struct {
        std::uint32_t first, last;
    } kSymbolBlocks[] = {
        {0x2000, 0x206F},   // general punctuation
        {0x20A0, 0x20CF},   // currency
        {0x2190, 0x245F},   // arrows, mathematical operators, technical symbols
        {0x2500, 0x2BFF},   // box drawing, shapes, dingbats, more arrows
        {0x2E00, 0x2E7F},   // supplemental punctuation
        {0x3000, 0x3004},   // CJK punctuation
        {0x3008, 0x3020},   // CJK brackets and marks
        {0xFE30, 0xFE4F},   // CJK compatibility forms
        {0xFF00, 0xFF0F},   // full-width punctuation
        {0xFF1A, 0xFF20},   //
        {0xFF3B, 0xFF40},   //
        {0xFF5B, 0xFF65},   //
        {0xFFF0, 0xFFFF},   // specials
        {0x1F000, 0x1FAFF}, // pictographs and emoji
    };
    for (const auto& block : kSymbolBlocks)
        if (cp >= block.first && cp <= block.last)
            return false;
    return true;
}

// One term of the query: its text (valid UTF-8, no quote characters) and how it is used.
struct Term {
    std::string text;
    bool prefix = false;
    bool excluded = false;
    std::size_t words = 0; // runs of word characters in the text
};

enum class TokenKind { Term, Or, And, Not };

struct Token {
    TokenKind kind = TokenKind::Term;
    Term term;
};

// Appends one decoded character to a term, keeping count of its words.
void AppendToTerm(Term& term, std::uint32_t cp, bool& inWord) {
    const bool word = IsWordCharacter(cp);
    if (word && !inWord)
        ++term.words;
    inWord = word;
    AppendUtf8(term.text, cp);
}

// Splits the text into terms and operators. Quotes delimit phrases wherever they stand; a phrase
// left open runs to the end of the text.
std::vector<Token> Tokenize(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t at = 0;
    std::size_t length = 0;
    while (at < text.size()) {
        std::uint32_t cp = DecodeAt(text, at, length);
        if (IsBlank(cp)) {
            at += length;
            continue;
        }
        Token token;
        bool inWord = false;
        bool phrase = cp == '"';
        if (!phrase && cp == '-' && at + 1 < text.size() && text[at + 1] == '"') {
            token.term.excluded = true;
            ++at;
            phrase = true;
        }
        if (phrase) {
            ++at; // the opening quote
            while (at < text.size()) {
                cp = DecodeAt(text, at, length);
                at += length;
                if (cp == '"')
                    break;
                // Inside a phrase a blank only separates words.
                AppendToTerm(token.term, IsBlank(cp) ? ' ' : cp, inWord);
            }
            while (at < text.size() && text[at] == '*') {
                token.term.prefix = true;
                ++at;
            }
            tokens.push_back(std::move(token));
            continue;
        }
        std::string raw;
        std::size_t wordStart = at;
        while (at < text.size()) {
            cp = DecodeAt(text, at, length);
            if (IsBlank(cp) || cp == '"')
                break;
            at += length;
        }
        raw.assign(text.substr(wordStart, at - wordStart));
        if (raw == "OR" || raw == "AND" || raw == "NOT") {
            token.kind = raw == "OR"    ? TokenKind::Or
                         : raw == "AND" ? TokenKind::And
                                        : TokenKind::Not;
            tokens.push_back(std::move(token));
            continue;
        }
        std::string_view word(raw);
        if (word.size() > 1 && word.front() == '-') {
            token.term.excluded = true;
            word.remove_prefix(1);
        }
        while (!word.empty() && word.back() == '*') {
            token.term.prefix = true;
            word.remove_suffix(1);
        }
        for (std::size_t i = 0; i < word.size(); i += length)
            AppendToTerm(token.term, DecodeAt(word, i, length), inWord);
        tokens.push_back(std::move(token));
    }
    return tokens;
}

void AppendTerm(std::string& out, const Term& term) {
    out += '"';
    for (char c : term.text) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    if (term.prefix)
        out += " *";
}

// "a" or "(a OR b OR c)".
void AppendAlternatives(std::string& out, const std::vector<Term>& terms) {
    if (terms.size() == 1) {
        AppendTerm(out, terms.front());
        return;
    }
    out += '(';
    for (std::size_t i = 0; i < terms.size(); ++i) {
        if (i > 0)
            out += " OR ";
        AppendTerm(out, terms[i]);
    }
    out += ')';
}

} // namespace

std::optional<std::string> TranslateSearchQuery(std::string_view text) {
    if (text.size() > kMaxSearchTextBytes)
        return std::nullopt;
    std::vector<std::vector<Term>> required; // all of these, each one of its alternatives
    std::vector<Term> excluded;
    bool orPending = false;  // an OR follows the last required term
    bool notPending = false; // a NOT precedes the next term
    bool lastWasRequired = false;
    std::size_t words = 0;
    for (Token& token : Tokenize(text)) {
        switch (token.kind) {
        case TokenKind::Or:
            orPending = lastWasRequired;
            continue;
        case TokenKind::And:
            orPending = false;
            continue;
        case TokenKind::Not:
            notPending = true;
            continue;
        case TokenKind::Term:
            break;
        }
        Term& term = token.term;
        term.excluded = term.excluded || notPending;
        notPending = false;
        if (term.words == 0)
            continue; // nothing the index could match; an OR before it still joins what follows
        words += term.words;
        if (words > kMaxSearchWords)
            return std::nullopt;
        if (term.excluded) {
            excluded.push_back(std::move(term));
            orPending = false;
            lastWasRequired = false;
        } else if (orPending) {
            required.back().push_back(std::move(term));
            orPending = false;
            lastWasRequired = true;
        } else {
            required.push_back({std::move(term)});
            lastWasRequired = true;
        }
    }
    // The engine cannot list "everything but"; a query needs one term that must match.
    if (required.empty())
        return std::nullopt;

    std::string match;
    if (!excluded.empty())
        match += '(';
    for (std::size_t i = 0; i < required.size(); ++i) {
        if (i > 0)
            match += " AND ";
        AppendAlternatives(match, required[i]);
    }
    if (!excluded.empty()) {
        match += ") NOT ";
        if (excluded.size() == 1) {
            AppendTerm(match, excluded.front());
        } else {
            match += '(';
            for (std::size_t i = 0; i < excluded.size(); ++i) {
                if (i > 0)
                    match += " OR ";
                AppendTerm(match, excluded[i]);
            }
            match += ')';
        }
    }
    return match;
}

} // namespace brontle
