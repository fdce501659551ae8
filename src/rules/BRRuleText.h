#pragma once
// Text work of the rules that needs no store: the case folding their comparisons use, and the
// host of an item's link.
#include <array>
#include <cstdint>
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

// The lower-case partner of a code point from U+0080 to U+07FF (two bytes of UTF-8), or the code
// point itself; every partner lies in that range as well.
std::uint32_t RuleFoldTwoByte(std::uint32_t c);

// Hands `emit` the bytes FoldAndCollapseInPlace makes of `text`, one at a time, without writing
// them anywhere: a search can read the folded text of a long description as it is made. Stops
// when `emit` returns false. Each byte of `text` is read before anything is emitted in its place,
// so `emit` may write over the text at or before the byte being read.
template <typename Emit> void ForEachFoldedCollapsedByte(std::string_view text, Emit&& emit);

namespace detail {
enum : unsigned char { kFoldKeep, kFoldBlank, kFoldUpper, kFoldLead2 };
// What each byte is, looked up rather than compared: this runs over every description.
inline constexpr std::array<unsigned char, 256> kFoldClass = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = kFoldUpper;
    for (int c : {' ', '\t', '\n', '\v', '\f', '\r'})
        table[c] = kFoldBlank;
    for (int c = 0xC0; c <= 0xDF; ++c)
        table[c] = kFoldLead2;
    return table;
}();
} // namespace detail

template <typename Emit> void ForEachFoldedCollapsedByte(std::string_view text, Emit&& emit) {
    const char* data = text.data();
    const std::size_t size = text.size();
    bool emitted = false; // blanks before the first byte are dropped
    bool blank = false;   // a run of blanks waits for the next byte to become one blank
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        const unsigned char kind = detail::kFoldClass[byte];
        if (kind == detail::kFoldBlank) {
            blank = emitted;
            continue;
        }
        if (kind == detail::kFoldKeep || kind == detail::kFoldUpper) {
            const char folded = static_cast<char>(kind == detail::kFoldUpper ? byte + 32 : byte);
            if (blank && !emit(' '))
                return;
            blank = false;
            emitted = true;
            if (!emit(folded))
                return;
            continue;
        }
        char first = static_cast<char>(byte);
        char second = 0;
        const bool pair = i + 1 < size && (static_cast<unsigned char>(data[i + 1]) & 0xC0) == 0x80;
        if (pair) {
            const std::uint32_t c =
                ((byte & 0x1Fu) << 6) | (static_cast<unsigned char>(data[i + 1]) & 0x3Fu);
            const std::uint32_t lower = c >= 0x80 ? RuleFoldTwoByte(c) : c;
            first = static_cast<char>(0xC0 | (lower >> 6));
            second = static_cast<char>(0x80 | (lower & 0x3F));
            ++i;
        }
        if (blank && !emit(' '))
            return;
        blank = false;
        emitted = true;
        if (!emit(first) || (pair && !emit(second)))
            return;
    }
}

// The host of a web address in lower case ("news.example.com"); empty when it has none.
std::string RuleLinkHost(std::string_view address);

} // namespace brontle
