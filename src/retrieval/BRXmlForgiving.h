#pragma once
// The forgiving second parser behind TBRXmlDocument: reads markup the way a browser would,
// repairing what real broken feeds contain, and writes the result as well-formed XML.
//
// Repairs: a bare "&" and references to undefined entities become text (HTML named entities
// become their characters); bytes that are not UTF-8 are read as Windows-1252; characters XML
// does not allow are dropped; an end tag closes every element left open inside the element it
// names (so an inline tag left open in a title is closed there and the following items keep
// their place); an end tag that names no open element is ignored; HTML void elements (br, img,
// hr...) never swallow what follows; attribute values may be unquoted or lack a value; the
// DOCTYPE, comments, processing instructions and anything after the root element are dropped;
// missing end tags at the end of the text are supplied, except inside a feed item or entry (a
// text cut off there is refused).
// Nesting deeper than kMaxDepth is refused; attributes past kMaxAttributes on one element are
// dropped.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brontle {

struct TForgivingNode {
    enum class Kind { Element, Text, CData };
    Kind kind = Kind::Element;
    std::string tag;                                             // elements
    std::vector<std::pair<std::string, std::string>> attributes; // name, characters
    std::string text;                                            // text and CDATA: characters
    std::vector<std::unique_ptr<TForgivingNode>> children;
};

class TForgivingXmlParser {
public:
    static constexpr size_t kMaxDepth = 256;
    // libxml2 checks an element's attributes for duplicates pairwise, so their number must stay
    // small for a parse to stay fast.
    static constexpr size_t kMaxAttributes = 256;

    // Reads UTF-8 text (repairing invalid sequences). Returns false when no root element was
    // found or the nesting is too deep; the tree is then empty.
    bool LoadText(std::string_view text);
    // Reads bytes in the encoding they announce (byte-order mark or XML declaration).
    bool LoadBytes(std::string_view bytes);

    const TForgivingNode* Root() const { return root_.get(); }
    // The tree as well-formed XML, content in document order.
    std::string Serialize() const;
    // The tree written element by element: start tag, the element's own text (all its text
    // pieces joined, in a CDATA section when any piece was one), then its children, then the
    // end tag.
    std::string SerializeFlat() const;

private:
    std::unique_ptr<TForgivingNode> root_;
};

// Bytes in the encoding their byte-order mark or XML declaration names (UTF-8 without either)
// turned into UTF-8; bytes that do not decode are read as Windows-1252. The XML declaration is
// kept as it is.
std::string DecodeXmlBytesToUtf8(std::string_view bytes);
// True when the bytes cannot be scanned byte by byte as ASCII-compatible text: UTF-16 or
// UTF-32 (by byte-order mark or the zero bytes around the first "<").
bool IsWideEncoded(std::string_view bytes);
// Valid UTF-8 holding only characters XML allows: invalid bytes are read as Windows-1252,
// disallowed control characters dropped.
std::string SanitizeXmlUtf8(std::string_view text);
// The code point of an HTML 4 / XHTML 1.0 named entity ("nbsp" -> 160), or 0.
unsigned HtmlEntityCodePoint(std::string_view name);

} // namespace brontle
