#pragma once
// Text work of the rules that needs no store: the case folding their comparisons use, and the
// host of an item's link.
#include <string>
#include <string_view>

namespace brontle {

// Lower case for comparisons that ignore case: ASCII, and the two-byte UTF-8 letters of Latin-1,
// Latin Extended-A, Greek and Cyrillic, which cover most feeds' scripts. Other bytes, invalid
// sequences included, pass through unchanged, so folding never fails on hostile text.
std::string RuleFold(std::string_view text);
// The same in place: every fold keeps the length of the character's bytes, so nothing moves.
void RuleFoldInPlace(std::string& text);

// Runs of blanks, tabs and line breaks as one blank, none at either end: the text of markup
// has blanks where its tags were, which a phrase in a condition must not trip over.
std::string CollapseBlanks(std::string_view text);
void CollapseBlanksInPlace(std::string& text);
// Both in one pass, for a long text that only comparisons ignoring case read.
void FoldAndCollapseInPlace(std::string& text);

// The host of a web address in lower case ("news.example.com"); empty when it has none.
std::string RuleLinkHost(std::string_view address);

} // namespace brontle
