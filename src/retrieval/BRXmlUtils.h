#pragma once
// Free helpers beside TBRXmlDocument: building and reading nodes, entity encode/decode, the
// small text helpers of the markup scanners and writers, and the digits rule for date-times.
#include "common/BREscape.h"
#include "retrieval/BRXmlNode.h"

#include <string>
#include <string_view>

namespace brontle {

// Creates an element called name in parent's document, sets its text (taken literally, no
// markup) and appends it to parent. Returns the element.
TBRXmlNode AddChildElement(const TBRXmlNode& parent, std::string_view name, std::string_view text);
// Sets (creates or replaces) the attribute name on the element node to value (taken literally).
// Returns the attribute node.
TBRXmlNode SetAttribute(const TBRXmlNode& node, std::string_view name, std::string_view value);
// The first node of the list whose node name (as written, with prefix) equals name exactly.
TBRXmlNode FindNodeByName(const TBRXmlNodeList& nodes, std::string_view name);
// The node's markup without its own start and end tags: every "<name...>" on one line and every
// "</name>" is removed from the node's serialised markup.
std::string InnerXml(const TBRXmlNode& node);
// The attribute of the element with that local name and namespace name (empty namespaceUri: an
// attribute without namespace), or none.
TBRXmlNode GetQualifiedAttribute(const TBRXmlNode& node, std::string_view localName,
                                 std::string_view namespaceUri);

// "&lt;", "&gt;", "&quot;" and "&amp;" back to their characters, in that order.
std::string XmlDecode(std::string_view text);
// "&", "<", ">" and the double quote to "&amp;", "&lt;", "&gt;" and "&quot;", in that order.
std::string XmlEncode(std::string_view text);

// The characters a markup writer turns into references (the escaping module's own bits, under
// the names the XML writers use). Each writer picks its own set: what must not end or start
// markup where the text goes, and what a parser would otherwise normalise.
enum TBRXmlEscape : unsigned {
    xeAmpersand = ecAmpersand,           // "&amp;"
    xeLessThan = ecLessThan,             // "&lt;"
    xeGreaterThan = ecGreaterThan,       // "&gt;"
    xeQuote = ecQuote,                   // the double quote: "&quot;"
    xeTab = ecTab,                       // "&#9;"
    xeLineFeed = ecLineFeed,             // "&#10;"
    xeCarriageReturn = ecCarriageReturn, // "&#13;"
};
// Text shown as text inside markup.
inline constexpr unsigned kXmlEscapeText = kEscapeText;
// Appends text with the characters named in escapes (TBRXmlEscape flags) written as references.
inline void AppendXmlEscaped(std::string& out, std::string_view text, unsigned escapes) {
    AppendEscaped(out, text, escapes);
}
inline std::string XmlEscaped(std::string_view text, unsigned escapes) {
    return Escaped(text, escapes);
}

// Space, tab, line feed and carriage return: the blanks of XML.
constexpr bool IsXmlBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
// The text without the XML blanks at either end.
std::string_view TrimXmlBlanks(std::string_view text);

// Follows a scan of markup through quoted literals, whose characters (quotes included) mean
// nothing to the markup around them.
class TBRQuotedLiteral {
public:
    // Feeds the next character; true when it is markup: outside a literal and no quote itself.
    bool IsMarkup(char c) {
        if (quote_ != 0) {
            if (c == quote_)
                quote_ = 0;
            return false;
        }
        if (c == '"' || c == '\'') {
            quote_ = c;
            return false;
        }
        return true;
    }
    bool Inside() const { return quote_ != 0; }

private:
    char quote_ = 0;
};

// The digits rule: keep the decimal digits of text; with 4 or more, read year (digits 1-4),
// month (5-6), day (7-8), hour (9-10), minute (11-12), second (13-14) and milliseconds (15-22,
// modulo 1000), each defaulting when absent. Yields a day count since 30 December 1899 with the
// time as fraction. False for 3 or fewer digits and for an invalid date or time.
bool DigitsToDateTime(std::string_view text, double& value);

} // namespace brontle
