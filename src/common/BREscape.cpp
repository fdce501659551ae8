/*
 * Turns outside text into markup or address text using a small table and byte tests. Every markup
 * escaper goes through ReferenceFor, which gives a character's reference only when the caller's
 * flag set asks for it. AppendEscaped copies the runs between such characters whole.
 * AppendEscapedXmlText also drops control bytes and, through XmlCharacterLength, replaces bytes
 * that are not UTF-8. The two URL escapers share AppendPercentEncoded and differ only in which
 * bytes they keep; each Escape* form reserves the input's length and fills a fresh string.
 */
#include "common/BREscape.h"

namespace brontle {

namespace {

struct TReference {
    char character;
    unsigned flag;
    std::string_view text;
};

// Every character here is at most '>' in ASCII, which ReferenceFor's early return relies on; an
// entry above '>' would never be found.
constexpr TReference kReferences[] = {
    {'&', ecAmpersand, "&amp;"},       {'<', ecLessThan, "&lt;"},     {'>', ecGreaterThan, "&gt;"},
    {'"', ecQuote, "&quot;"},          {'\t', ecTab, "&#9;"},         {'\n', ecLineFeed, "&#10;"},
    {'\r', ecCarriageReturn, "&#13;"}, {'\'', ecApostrophe, "&#39;"},
};

// The reference for c when `characters` asks for one, else empty.
std::string_view ReferenceFor(char c, unsigned characters) {
    // No character with a reference comes after '>': most of a text passes at once.
    if (static_cast<unsigned char>(c) > '>')
        return {};
    // A character that is listed but not named in `characters` gives an empty result, so the
    // caller copies it as it is.
    for (const TReference& reference : kReferences)
        if (reference.character == c)
            return (characters & reference.flag) != 0 ? reference.text : std::string_view();
    return {};
}

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Upper-case hex, high nibble first: 0x2F becomes "%2F".
void AppendPercentEncoded(std::string& out, unsigned char byte) {
    out += '%';
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 0x0F];
}

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool IsUnreserved(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// ASCII that RFC 3986 allows nowhere in an address ("%" is handled on its own).
bool IsForbiddenInAddress(unsigned char c) {
    // This covers every control byte, the blank and DEL; bytes from 0x80 up reach the default case
    // and are kept.
    if (c <= 0x20 || c == 0x7F)
        return true;
    switch (c) {
    case '"':
    case '<':
    case '>':
    case '\\':
    case '^':
    case '`':
    case '{':
    case '|':
    case '}':
        return true;
    default:
        return false;
    }
}

// The length of the well-formed UTF-8 sequence of an XML character at text[i], or 0.
std::size_t XmlCharacterLength(std::string_view text, std::size_t i) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Lead bytes 0x80 to 0xC1 (continuation bytes and overlong two-byte forms) and 0xF5 up (beyond
    // U+10FFFF) give 0.
    const std::size_t length = c >= 0xF0 && c <= 0xF4  ? 4
                               : c >= 0xE0 && c < 0xF0 ? 3
                               : c >= 0xC2 && c < 0xE0 ? 2
                                                       : 0;
    // A sequence cut off by the end of the text is rejected here, before any byte past the end is
    // read.
    if (length == 0 || i + length > text.size())
        return 0;
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
            return 0;
    const auto c1 = static_cast<unsigned char>(text[i + 1]);
    if (length == 3) {
        // Overlong forms and surrogates are not UTF-8; U+FFFE and U+FFFF are no XML characters.
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0))
            return 0;
        if (c == 0xEF && c1 == 0xBF && static_cast<unsigned char>(text[i + 2]) >= 0xBE)
            return 0;
    }
    // F0 with a second byte below 0x90 is an overlong form; F4 with 0x90 or more lies above
    // U+10FFFF.
    if (length == 4 && ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90)))
        return 0;
    return length;
}

} // namespace

// Tracing "a<b" with kEscapeText: at i = 1 "a" is appended, then "&lt;", and start moves to 2; the
// final append adds "b", giving "a&lt;b".
void AppendEscaped(std::string& out, std::string_view text, unsigned characters) {
    // Runs without a reference are copied whole.
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::string_view reference = ReferenceFor(text[i], characters);
        if (reference.empty())
            continue;
        out.append(text, start, i - start);
        out += reference;
        start = i + 1;
    }
    out.append(text, start);
}

std::string Escaped(std::string_view text, unsigned characters) {
    std::string out;
    out.reserve(text.size());
    AppendEscaped(out, text, characters);
    return out;
}

void AppendEscapedText(std::string& out, std::string_view text) {
    AppendEscaped(out, text, kEscapeText);
}

std::string EscapeText(std::string_view text) {
    return Escaped(text, kEscapeText);
}

void AppendEscapedAttribute(std::string& out, std::string_view value) {
    AppendEscaped(out, value, kEscapeAttribute);
}

std::string EscapeAttribute(std::string_view value) {
    return Escaped(value, kEscapeAttribute);
}

void AppendEscapedXmlText(std::string& out, std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // For ASCII, the four references come first, the carriage return among them; then
        // printable bytes, tab and line feed are kept, and any other control byte is left out.
        if (c < 0x80) {
            const std::string_view reference =
                ReferenceFor(static_cast<char>(c), kEscapeText | ecCarriageReturn);
            if (!reference.empty())
                out += reference;
            else if (c >= 0x20 || c == '\t' || c == '\n')
                out += static_cast<char>(c);
            ++i;
            continue;
        }
        if (const std::size_t length = XmlCharacterLength(text, i); length > 0) {
            out.append(text.substr(i, length));
            i += length;
        } else {
            // Only one byte is skipped, so each byte of a broken sequence gets its own U+FFFD and
            // the next valid character is still found.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
}

std::string EscapeXmlText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendEscapedXmlText(out, text);
    return out;
}

std::string EscapeUrlComponent(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    // This works on bytes: "é" in UTF-8 becomes "%C3%A9".
    for (char c : value) {
        if (IsUnreserved(c))
            out += c;
        else
            AppendPercentEncoded(out, static_cast<unsigned char>(c));
    }
    return out;
}

std::string EscapeUrlCharacters(std::string_view address) {
    std::string out;
    out.reserve(address.size());
    for (std::size_t i = 0; i < address.size(); ++i) {
        const char c = address[i];
        // A "%" counts as an escape only with two hex digits after it: "50%" becomes "50%25" and
        // "%4G" becomes "%254G", while "%2F" is kept.
        const bool startsEscape = c == '%' && i + 2 < address.size() &&
                                  IsHexDigit(address[i + 1]) && IsHexDigit(address[i + 2]);
        if ((c == '%' && !startsEscape) || IsForbiddenInAddress(static_cast<unsigned char>(c)))
            AppendPercentEncoded(out, static_cast<unsigned char>(c));
        else
            out += c;
    }
    return out;
}

} // namespace brontle
