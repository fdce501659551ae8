#pragma once
// The query language of the local search, and its translation into a full-text MATCH expression
// for the index FeedItemSearch (BRFullText.h).
//
// What a user may type:
//
//     fossil reptile        both words (in any column, in any order)
//     "marine reptile"      the words next to each other, in this order
//     fossil OR shell       either word; OR binds tighter than the blank, so
//                           `lyme fossil OR shell` is lyme AND (fossil OR shell)
//     fossil AND reptile    the same as a blank
//     -dinosaur             items without the word; NOT dinosaur is the same. A left-out term is
//                           left out of every match wherever it stands (`a OR -b` is `a -b`)
//     ichthy*               words that begin with "ichthy"; "marine rep"* for a phrase
//
// OR, AND and NOT are operators only in capitals and as whole words; an operator with nothing to
// act on is ignored. Everything else is text: quotes, parentheses, column filters ("title:"),
// NEAR, "^", "+" and the like never reach the engine as syntax, so a user's text can neither
// cause a syntax error nor change the shape of the query. Letters are compared without case or
// accents, as the index keeps them.
//
// A text with nothing to search for (empty, blanks, operators or punctuation only, only
// left-out terms), with more than kMaxSearchWords words or longer than kMaxSearchTextBytes gives
// no expression: the search "could not run". Bytes that are not UTF-8 and control characters
// (NUL included) count as blanks.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace brontle {

// More words than anyone types as a query; a pasted page is refused instead of making the
// engine read thousands of word lists.
inline constexpr std::size_t kMaxSearchWords = 64;
// Far more than such a query takes; a longer text is not read at all.
inline constexpr std::size_t kMaxSearchTextBytes = 4096;

// The MATCH expression for a user's text, or nothing when there is nothing to search for.
// Every term of the expression is a quoted string of the engine's syntax, joined by AND, OR and
// NOT with parentheses around every group, so the expression always parses.
std::optional<std::string> TranslateSearchQuery(std::string_view text);

} // namespace brontle
