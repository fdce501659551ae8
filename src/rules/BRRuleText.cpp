/*
 * Case-folds UTF-8 text for rule comparisons without changing its length, turns runs of blanks
 * into one blank, and takes the host from a link. RuleFoldInPlace and the header's
 * ForEachFoldedCollapsedByte both decode a two-byte sequence into a code point, map it with
 * RuleFoldTwoByte and encode the result back into two bytes. FoldAndCollapseInPlace writes that
 * template's output over its own input.
 */
#include "rules/BRRuleText.h"

#include "common/BRStringUtils.h"
#include "common/BRUri.h"

#include <array>

namespace brontle {

std::uint32_t RuleFoldTwoByte(std::uint32_t c) {
    // Adding 0x20 lowers Latin-1 capitals U+00C0 to U+00DE (U+00D7 is left out), Greek U+0391 to
    // U+03AB except U+03A2, and Cyrillic U+0410 to U+042F. For example, U+00C9 becomes U+00E9.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return c + 0x20;
    // The Cyrillic block U+0400 to U+040F maps 0x50 higher, to U+0450 to U+045F.
    if (c >= 0x400 && c <= 0x40F)
        return c + 0x50;
    // Latin Extended-A pairs capital and small letters as even and odd code points, with the
    // ranges U+0139-U+0148 and U+0179-U+017E the other way round.
    if ((c >= 0x100 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
        return c | 1;
    // In these ranges the capitals are odd, so U+0139 becomes U+013A, and an even code point is
    // already small.
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E))
        return (c & 1) ? c + 1 : c;
    return c;
}

void RuleFoldInPlace(std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if (byte >= 'A' && byte <= 'Z')
                text[i] = static_cast<char>(byte + 32);
            continue;
        }
        // Only a lead byte of the form 110xxxxx followed by a continuation byte is decoded. Leads
        // of longer sequences and stray continuation bytes fall to the continue and stay as they
        // are.
        const bool twoByte = (byte & 0xE0) == 0xC0 && i + 1 < text.size() &&
                             (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80;
        if (!twoByte)
            continue;
        const std::uint32_t c =
            ((byte & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
        // Every partner lies in U+0080-U+07FF as well: two bytes again.
        const std::uint32_t lower = c >= 0x80 ? RuleFoldTwoByte(c) : c;
        if (lower != c) {
            text[i] = static_cast<char>(0xC0 | (lower >> 6));
            text[i + 1] = static_cast<char>(0x80 | (lower & 0x3F));
        }
        // Steps over the continuation byte that was just handled.
        ++i;
    }
}

std::string RuleFold(std::string_view text) {
    std::string folded(text);
    RuleFoldInPlace(folded);
    return folded;
}

void CollapseBlanksInPlace(std::string& text) {
    std::size_t out = 0;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
            // A blank is written only in front of the next non-blank byte, and only when something
            // came before it, so blanks at both ends disappear. For example, "  a \t b " becomes
            // "a b".
            blank = out > 0;
            continue;
        }
        if (blank)
            text[out++] = ' ';
        blank = false;
        text[out++] = c;
    }
    text.resize(out);
}

void FoldAndCollapseInPlace(std::string& text) {
    // Writing into the text's own buffer works because the template reads each byte before it
    // emits anything in that byte's place. It also never emits more bytes than it has read.
    char* data = text.data();
    std::size_t out = 0;
    ForEachFoldedCollapsedByte(text, [&](char c) {
        data[out++] = c;
        return true;
    });
    text.resize(out);
}

std::string CollapseBlanks(std::string_view text) {
    std::string out(text);
    CollapseBlanksInPlace(out);
    return out;
}

std::string RuleLinkHost(std::string_view address) {
    if (address.empty())
        return {};
    try {
        TBRUri uri(address);
        // Any exception from parsing the address or from reading its host gives an empty host.
        return AsciiLowerCase(uri.Host());
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace brontle
