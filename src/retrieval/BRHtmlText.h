#pragma once
// The plain text of an HTML fragment, for titles derived from an item's description.
#include <string>
#include <string_view>

namespace brontle {

// Comments and tags removed, line ends turned into blanks, and the entities &amp; &lt; &gt;
// &nbsp; &quot; replaced by their characters (in that order). Empty for empty text.
std::string HtmlToPlainText(std::string_view html);

// The first maxCharacters characters (code points) of UTF-8 text, followed by "..." when the text
// was longer; the text itself when it is not.
std::string TruncateWithEllipsis(std::string_view text, std::size_t maxCharacters);

} // namespace brontle
