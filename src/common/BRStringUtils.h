#pragma once
// Small text helpers shared by the reader and the browser extension's host.
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <ranges>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace brontle {

// The decimal numbers joined with the separator, e.g. for SQL " IN (" list ")".
template <std::ranges::input_range R>
requires std::integral<std::ranges::range_value_t<R>> std::string
JoinIntegers(const R& values, std::string_view separator = ", ") {
    std::string result;
    bool first = true;
    for (auto value : values) {
        if (!first)
            result += separator;
        result += std::to_string(value);
        first = false;
    }
    return result;
}

// The 0-based index of the first element equal to value, or -1.
template <std::ranges::input_range R, std::integral T>
requires std::integral<std::ranges::range_value_t<R>> std::ptrdiff_t IndexOfInteger(const R& values,
                                                                                    T value) {
    std::ptrdiff_t index = 0;
    for (auto element : values) {
        if (std::cmp_equal(element, value))
            return index;
        ++index;
    }
    return -1;
}

template <std::ranges::input_range R, std::integral T>
requires std::integral<std::ranges::range_value_t<R>>
bool ContainsInteger(const R& values, T value) {
    return IndexOfInteger(values, value) >= 0;
}

// The MD5 digest of the text's bytes (UTF-8) as 32 upper-case hexadecimal digits.
std::string Md5Hex(std::string_view text);

// True when an entry equals text, ignoring the case of ASCII letters.
bool ContainsTextIgnoreCase(const std::vector<std::string>& values, std::string_view text);
// Equality ignoring the case of ASCII letters. The program's one case-insensitive comparison:
// letters outside ASCII are compared as they are, whatever the locale.
bool SameTextIgnoreCase(std::string_view a, std::string_view b);
// True when text starts with prefix, ignoring the case of ASCII letters.
bool StartsWithTextIgnoreCase(std::string_view text, std::string_view prefix);
// The text with ASCII letters in lower case.
std::string AsciiLowerCase(std::string_view text);

// Removes blanks, tabs and line breaks at both ends, in place.
void TrimWhiteSpace(std::string& text);

// The 1-based position of the last occurrence of sub in text, or 0 (also for an empty sub).
std::size_t LastPos(std::string_view sub, std::string_view text);

// The text after the last "/", or the whole text when it has none.
std::string LastSegment(std::string_view address);

// Every occurrence of from in text replaced by to, left to right; what a replacement writes is
// not searched again. An empty from changes nothing.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);

// Appends a code point as UTF-8. NUL, surrogates and values past U+10FFFF, which no text may
// hold, become U+FFFD.
void AppendUtf8(std::string& out, std::uint32_t codePoint);

} // namespace brontle
