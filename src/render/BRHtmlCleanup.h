#pragma once
// The unsafe-markup filter for item and comment texts written by strangers.
#include <string>
#include <string_view>

namespace brontle {

// Deletes script, object, meta, embed, frameset, frame, iframe, style and link elements (with
// their content when they have a closing tag) and the first style or event-handler attribute
// with a quoted value of every tag. It is a text rewrite, not a parser: an element without a
// closing tag of the same name stays, and so do unquoted event attributes. The reading pane's
// Content-Security-Policy is what actually keeps feed scripts from running; this filter only
// keeps the page tidy when the user asks for it. Item texts reach it already well-formed on their
// own (WellFormedHtmlFragment), written so that this rewrite keeps them well-formed.
//
// Raises ERegexException when the regular-expression layer fails.
std::string StripUnsafeHtml(std::string_view html);
// The same in place; text with nothing to remove is not copied.
void StripUnsafeHtmlFrom(std::string& html);

} // namespace brontle
