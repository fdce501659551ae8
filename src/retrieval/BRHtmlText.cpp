/*
 * Strips HTML to plain text with two shared regexes, comments first and then tags, before turning
 * line ends into blanks and replacing five entities, and cuts UTF-8 text by code points with a
 * trailing ellipsis.
 */
#include "retrieval/BRHtmlText.h"

#include "common/BRStringUtils.h"
#include "common/PCRE.h"

namespace brontle {

namespace {

// Compiled once, on first use (thread-safe), and shared by every thread.
const IRegexPtr& CommentPattern() {
    static const IRegexPtr pattern =
        RegexCreate("<!--.*?-->", {TRegexOption::Utf8, TRegexOption::DotAll});
    return pattern;
}

const IRegexPtr& TagPattern() {
    static const IRegexPtr pattern =
        RegexCreate("<[^>]*>", {TRegexOption::Utf8, TRegexOption::DotAll});
    return pattern;
}

bool IsContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

} // namespace

std::string HtmlToPlainText(std::string_view html) {
    if (html.empty())
        return {};
    // Comments go first: a comment holding ">" would otherwise end at that ">" under the tag
    // pattern and leave its rest in the text.
    std::string text = CommentPattern()->Substitute(html, "");
    text = TagPattern()->Substitute(text, "");
    ReplaceAll(text, "\r\n", " ");
    ReplaceAll(text, "\n", " ");
    ReplaceAll(text, "&amp;", "&");
    ReplaceAll(text, "&lt;", "<");
    ReplaceAll(text, "&gt;", ">");
    ReplaceAll(text, "&nbsp;", " ");
    ReplaceAll(text, "&quot;", "\"");
    return text;
}

std::string TruncateWithEllipsis(std::string_view text, std::size_t maxCharacters) {
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsContinuationByte(text[i]))
            continue;
        // Lead bytes alone are counted, so the cut falls before a whole character. For "héllo"
        // with maxCharacters 2, the cut is at byte 3 and gives "hé...".
        if (characters == maxCharacters)
            return std::string(text.substr(0, i)) + "...";
        ++characters;
    }
    return std::string(text);
}

} // namespace brontle
