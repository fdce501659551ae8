#pragma once
// The lexical half of making a stranger's HTML fragment well-formed: reads the text the way a
// browser's tokenizer does and writes it again in a plain form that the HTML parser can read only
// one way. What the parser then builds is therefore what a browser would have seen, and nothing
// the parser skips (a comment, a quoted value, a script's text) can hide a tag from this pass.
#include <cstddef>
#include <string>
#include <string_view>

namespace brontle {

// The plain form:
//   - text keeps its character references for the parser to read; "<" and ">" are written as
//     references;
//   - start tags as <name name="value" ...> (or "/>" when the tag closed itself), names in lower
//     case, values in double quotes with '"', "<" and ">" written as references; attributes after
//     the first of a name, past maxAttributes, or with a name that is not plain letters, digits,
//     "_", ":", "." and "-" are left out;
//   - end tags as </name>; a ":" in an element name is written as "-";
//   - the text of textarea and title as text; of script, xmp, iframe, noembed, noframes and
//     noscript, and everything after plaintext, as literal characters (references too);
//   - comments, doctypes, processing instructions, CDATA sections, style elements with their
//     text, html, head and body tags, tags with names that are not plain, and a tag cut off by
//     the end of the text: left out.
// The HTML parser's check for repeated attributes is quadratic, so maxAttributes is what keeps a
// tag of thousands of attributes from stalling the display.
std::string PlainHtmlTokens(std::string_view html, std::size_t maxAttributes);

} // namespace brontle
