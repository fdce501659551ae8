#pragma once
// Escaping by the place a value goes. Every writer that puts outside text into markup or into an
// address goes through one of the named contexts below, so that what a value may hold and what
// it must not do there is decided in one place:
//
//   text        between tags of HTML or XML            "&", "<", ">"
//   attribute   a quoted attribute value (either quote) "&", "<", ">", '"', "'"
//   XML text    a document for an XML parser           text, plus what XML 1.0 cannot carry
//   URL         a value placed into an address          percent-encoding
//
// Writers with a need of their own (a carriage return kept through an attribute, references
// left for a later parser) pick their set of characters with AppendEscaped.
#include <string>
#include <string_view>

namespace brontle {

// The characters a markup writer can turn into references.
enum TEscapeCharacter : unsigned {
    ecAmpersand = 1u << 0,      // "&amp;"
    ecLessThan = 1u << 1,       // "&lt;"
    ecGreaterThan = 1u << 2,    // "&gt;"
    ecQuote = 1u << 3,          // the double quote: "&quot;"
    ecTab = 1u << 4,            // "&#9;"
    ecLineFeed = 1u << 5,       // "&#10;"
    ecCarriageReturn = 1u << 6, // "&#13;"
    ecApostrophe = 1u << 7,     // "&#39;"
};

// Text between tags.
inline constexpr unsigned kEscapeText = ecAmpersand | ecLessThan | ecGreaterThan;
// A value inside quotes: neither quote can end it, and no "<" or ">" can be read as a tag by a
// writer or filter that looks at the text later.
inline constexpr unsigned kEscapeAttribute = kEscapeText | ecQuote | ecApostrophe;

// Appends text with the characters named in `characters` (TEscapeCharacter bits) written as
// references; everything else is copied as it is.
void AppendEscaped(std::string& out, std::string_view text, unsigned characters);
std::string Escaped(std::string_view text, unsigned characters);

// Text shown as text between tags.
void AppendEscapedText(std::string& out, std::string_view text);
std::string EscapeText(std::string_view text);

// A value placed between the quotes of an attribute.
void AppendEscapedAttribute(std::string& out, std::string_view value);
std::string EscapeAttribute(std::string_view value);

// Text content of an XML document that another program parses: markup characters escaped, a
// carriage return kept as a reference (a parser would turn it into a line feed), the control
// characters XML 1.0 cannot carry dropped, and bytes that are not UTF-8 (and U+FFFE, U+FFFF)
// replaced by U+FFFD, so that the document stays well-formed whatever the text holds.
void AppendEscapedXmlText(std::string& out, std::string_view text);
std::string EscapeXmlText(std::string_view text);

// A value placed into an address as one part of it (a query value, a path segment): every byte
// other than letters, digits and "-._~" percent-encoded, so that nothing in the value can end
// the part or start another ("a b&c=d/e" -> "a%20b%26c%3Dd%2Fe").
std::string EscapeUrlComponent(std::string_view value);

// A whole address made well-formed: every byte that may not stand in an address (controls,
// blank, '"', "<", ">", "\", "^", "`", "{", "|", "}", and a "%" that starts no escape) is
// percent-encoded; the characters that give the address its parts and existing escapes are kept,
// so that an address that is already well-formed comes back unchanged. Bytes from 0x80 up (a
// name or path in another script) are kept as they are.
std::string EscapeUrlCharacters(std::string_view address);

} // namespace brontle
