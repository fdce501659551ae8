#include "retrieval/BRXmlUtils.h"

#include "common/BRStringUtils.h"

#include <libxml/tree.h>

namespace brontle {

namespace {

const xmlChar* X(const std::string& s) {
    return reinterpret_cast<const xmlChar*>(s.c_str());
}

// Days from 1 January 1970 in the proleptic Gregorian calendar (Howard Hinnant's algorithm).
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

bool IsLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// The number in digits [from, from+count) of the digit string, or fallback when none of those
// digits exist.
long long Field(const std::string& digits, size_t from, size_t count, long long fallback) {
    if (from >= digits.size())
        return fallback;
    long long value = 0;
    for (size_t i = from; i < digits.size() && i < from + count; ++i)
        value = value * 10 + (digits[i] - '0');
    return value;
}

} // namespace

TBRXmlNode AddChildElement(const TBRXmlNode& parent, std::string_view name, std::string_view text) {
    if (parent.IsNull())
        throw EXmlError("AddChildElement: no parent node");
    xmlNodePtr p = parent.Raw();
    xmlDocPtr doc = p->type == XML_DOCUMENT_NODE ? reinterpret_cast<xmlDocPtr>(p) : p->doc;
    const std::string n(name);
    xmlNodePtr element = xmlNewDocNode(doc, nullptr, X(n), nullptr);
    if (element == nullptr)
        throw EXmlError("AddChildElement: cannot create element \"" + n + "\"");
    TBRXmlNode created(element, parent.State());
    if (parent.State())
        parent.State()->AdoptOrphan(element);
    if (!text.empty())
        created.SetText(text);
    return TBRXmlNode(parent).AppendChild(created);
}

TBRXmlNode SetAttribute(const TBRXmlNode& node, std::string_view name, std::string_view value) {
    if (node.IsNull() || node.Type() != TBRXmlNodeType::Element)
        throw EXmlError("SetAttribute: not an element");
    const std::string n(name), v(value);
    // xmlSetProp takes the value as characters (no entity parsing).
    xmlAttrPtr attr = xmlSetProp(node.Raw(), X(n), X(v));
    if (attr == nullptr)
        throw EXmlError("SetAttribute: cannot set \"" + n + "\"");
    return TBRXmlNode(reinterpret_cast<xmlNodePtr>(attr), node.State());
}

TBRXmlNode FindNodeByName(const TBRXmlNodeList& nodes, std::string_view name) {
    for (const TBRXmlNode& n : nodes)
        if (n.Name() == name)
            return n;
    return {};
}

std::string InnerXml(const TBRXmlNode& node) {
    if (node.IsNull())
        return {};
    std::string markup = node.Xml();
    const std::string name = node.Name();
    // "<name" then anything up to the nearest ">" on the same line.
    const std::string open = "<" + name;
    std::string out;
    size_t start = 0;
    size_t pos = markup.find(open);
    while (pos != std::string::npos) {
        size_t close = markup.find('>', pos + open.size());
        size_t lineEnd = markup.find('\n', pos + open.size());
        if (close != std::string::npos && (lineEnd == std::string::npos || close < lineEnd)) {
            out.append(markup, start, pos - start);
            start = close + 1;
            pos = markup.find(open, start);
        } else {
            pos = markup.find(open, pos + 1);
        }
    }
    out.append(markup, start, std::string::npos);
    ReplaceAll(out, "</" + name + ">", "");
    return out;
}

TBRXmlNode GetQualifiedAttribute(const TBRXmlNode& node, std::string_view localName,
                                 std::string_view namespaceUri) {
    for (const TBRXmlNode& attr : node.Attributes())
        if (attr.LocalName() == localName && attr.NamespaceUri() == namespaceUri)
            return attr;
    return {};
}

std::string XmlDecode(std::string_view text) {
    std::string out(text);
    ReplaceAll(out, "&lt;", "<");
    ReplaceAll(out, "&gt;", ">");
    ReplaceAll(out, "&quot;", "\"");
    ReplaceAll(out, "&amp;", "&");
    return out;
}

std::string XmlEncode(std::string_view text) {
    return XmlEscaped(text, kXmlEscapeText | xeQuote);
}

std::string_view TrimXmlBlanks(std::string_view text) {
    while (!text.empty() && IsXmlBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsXmlBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool DigitsToDateTime(std::string_view text, double& value) {
    std::string digits;
    for (char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    if (digits.size() <= 3)
        return false;
    const long long year = Field(digits, 0, 4, 0);
    const long long month = Field(digits, 4, 2, 1);
    const long long day = Field(digits, 6, 2, 1);
    const long long hour = Field(digits, 8, 2, 0);
    const long long minute = Field(digits, 10, 2, 0);
    const long long second = Field(digits, 12, 2, 0);
    const long long millisecond = Field(digits, 14, 8, 0) % 1000;
    if (year < 1 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(static_cast<int>(year), static_cast<int>(month)))
        return false;
    if (hour > 23 || minute > 59 || second > 59)
        return false;
    // Day 0 is 30 December 1899.
    const long long days =
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
        DaysFromCivil(1899, 12, 30);
    const double fraction =
        ((hour * 3600 + minute * 60 + second) * 1000 + millisecond) / 86400000.0;
    // Before day 0 the fraction counts away from zero, as the day-count encoding has it.
    value = days >= 0 ? days + fraction : days - fraction;
    return true;
}

} // namespace brontle
