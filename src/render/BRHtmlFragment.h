#pragma once
// Item and comment HTML made well-formed on its own before it goes into a page, so that one
// item's broken or hostile markup cannot reach outside the element the template puts it in: an
// unclosed comment, <plaintext>, a stray </div>, an <xmp> or <style> left open would otherwise
// swallow or print the rest of the page, other items' security keys included.
//
// The text is read as a browser would read it (BRHtmlFragmentLexer.h), parsed as an HTML
// fragment by libxml2's HTML parser (recover mode, no network), and written back from the tree
// (BRHtmlFragmentWriter.h). The result:
//   - every element written is closed again, and a browser parsing the result inside an element
//     of a page closes nothing outside it and ignores nothing of it that would shift the tags;
//   - no comments, processing instructions, CDATA sections or doctypes;
//   - no style, noscript, noembed, noframes, template, title, meta, link, base, embed, frame or
//     frameset elements (with their content); object, applet, html, head and body lose their
//     tags and keep their content; iframe keeps its attributes and loses its content; xmp and
//     plaintext become pre; script, textarea and option hold their text only (a script still
//     never runs: the page's Content-Security-Policy refuses it);
//   - text has "&", "<", ">" and '"' escaped; attribute values are double-quoted with those
//     escaped, and an "=" followed (past blanks) by "'" or the value's end escaped too, so that
//     no text rewrite done later (StripUnsafeHtml) can take part of a value for an attribute;
//   - SVG and MathML keep their elements except those that would end them in a browser.
// Ordinary markup (paragraphs, links, images, lists, tables, emphasis, pre and code, quotations)
// keeps its elements and attributes.
//
// StripUnsafeHtml run over the result keeps it well-formed: no element name of the result starts
// with a name that filter removes, other than iframe and script elements without child
// elements, which it removes whole.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

struct _xmlParserCtxt;

namespace brontle {

// Text past this many bytes is left out: nobody writes item text that long, and parsing it would
// hold up the display.
inline constexpr std::size_t kMaxHtmlFragmentBytes = 2 * 1024 * 1024;
// Attributes of one tag past this many are left out.
inline constexpr std::size_t kMaxHtmlFragmentAttributes = 128;
// Elements nested deeper than this lose their tags (their content stays). Browsers stop nesting
// at a depth of a few hundred, which would let the rest of a page slip inside an item.
inline constexpr std::size_t kMaxHtmlFragmentDepth = 200;

// The fragment made well-formed on its own, as above. Bytes that are not UTF-8 are read as
// Windows-1252, and characters XML does not allow (NUL among them) are dropped. Never raises
// for bad input.
std::string WellFormedHtmlFragment(std::string_view html);

// The same for the many texts of one page, with one parser: setting a parser up and taking it
// down again cost about as much as parsing a comment. The names of elements and attributes it
// has seen stay with it, so keep one no longer than a page. One thread at a time.
class TBRHtmlFragmentCleaner {
public:
    TBRHtmlFragmentCleaner();
    ~TBRHtmlFragmentCleaner();
    TBRHtmlFragmentCleaner(const TBRHtmlFragmentCleaner&) = delete;
    TBRHtmlFragmentCleaner& operator=(const TBRHtmlFragmentCleaner&) = delete;

    // WellFormedHtmlFragment(html).
    std::string WellFormed(std::string_view html);

private:
    struct TFreeParser {
        void operator()(_xmlParserCtxt* parser) const noexcept;
    };
    std::unique_ptr<_xmlParserCtxt, TFreeParser> parser_;
};

} // namespace brontle
