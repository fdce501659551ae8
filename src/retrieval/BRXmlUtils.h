#pragma once
// Free helpers beside TBRXmlDocument: building and reading nodes, entity encode/decode and the
// digits rule for date-times.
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

// The digits rule: keep the decimal digits of text; with 4 or more, read year (digits 1-4),
// month (5-6), day (7-8), hour (9-10), minute (11-12), second (13-14) and milliseconds (15-22,
// modulo 1000), each defaulting when absent. Yields a day count since 30 December 1899 with the
// time as fraction. False for 3 or fewer digits and for an invalid date or time.
bool DigitsToDateTime(std::string_view text, double& value);

} // namespace brontle
