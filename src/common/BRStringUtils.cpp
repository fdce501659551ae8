/*
 * Text helpers over std::string and string_view. Every case-insensitive comparison goes through
 * AsciiLower, so only A to Z are folded. Md5Hex wraps OpenSSL's EVP digest interface.
 */
#include "common/BRStringUtils.h"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace brontle {

namespace {
char AsciiLower(char c) {
    // Adding 32 maps 'A' (65) to 'a' (97); bytes of multi-byte UTF-8 sequences lie outside A to Z
    // and pass unchanged.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}
} // namespace

std::string Md5Hex(std::string_view text) {
    // Looking the algorithm up, or making a context, costs more than hashing a short text: the
    // algorithm is fetched once, and each thread keeps a context it starts afresh every time.
    static EVP_MD* const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(
        EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // EVP_DigestInit_ex2 resets the reused context on each call, so nothing carries over from an
    // earlier text; a failure at any step throws rather than returning a partial digest.
    if (!md5 || !context || EVP_DigestInit_ex2(context.get(), md5, nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), text.data(), text.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        throw std::runtime_error("MD5 digest failed");
    static const char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(length * 2);
    // MD5 gives 16 bytes and so 32 digits, high nibble first: byte 0xA5 becomes "A5".
    for (unsigned int i = 0; i < length; ++i) {
        hex += digits[digest[i] >> 4];
        hex += digits[digest[i] & 0x0F];
    }
    return hex;
}

bool SameTextIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}

bool StartsWithTextIgnoreCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           SameTextIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::string AsciiLowerCase(std::string_view text) {
    std::string lower(text);
    for (char& c : lower)
        c = AsciiLower(c);
    return lower;
}

bool ContainsTextIgnoreCase(const std::vector<std::string>& values, std::string_view text) {
    for (const auto& value : values)
        if (SameTextIgnoreCase(value, text))
            return true;
    return false;
}

std::size_t LastPos(std::string_view sub, std::string_view text) {
    if (sub.empty())
        return 0;
    auto position = text.rfind(sub);
    // rfind's index plus one: "ab" in "abcab" is found at 3, giving 4, while 0 means not found.
    return position == std::string_view::npos ? 0 : position + 1;
}

std::string LastSegment(std::string_view address) {
    auto slash = address.rfind('/');
    return std::string(slash == std::string_view::npos ? address : address.substr(slash + 1));
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty())
        return;
    std::string out;
    std::size_t start = 0;
    // The search resumes after each match, so overlapping matches are not taken: "aaa" with "aa"
    // replaced by "b" gives "ba".
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out.append(to);
        // Because from is not empty, each match moves start past 0, so start stays 0 only when
        // nothing matched.
        start = at + from.size();
    }
    if (start == 0)
        return; // nothing found: the text stays as it is, without a copy
    out.append(text, start, std::string::npos);
    text = std::move(out);
}

void AppendUtf8(std::string& out, std::uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = 0xFFFD;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

void TrimWhiteSpace(std::string& text) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    // Cutting the end first means the search at the front always finds a non-blank, since one
    // exists at last; an empty or all-blank text is cleared.
    const auto last = text.find_last_not_of(blanks);
    if (last == std::string::npos) {
        text.clear();
        return;
    }
    text.erase(last + 1);
    text.erase(0, text.find_first_not_of(blanks));
}

} // namespace brontle
