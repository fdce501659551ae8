/*
 * Encodes and decodes standard Base64. Encoding packs every three bytes into four alphabet
 * characters and pads the last partial group with "=". Decoding looks each character up in a table
 * built at compile time, gathers six bits per character and emits three bytes per four characters.
 * TryBase64Decode does the work, and Base64Decode turns its nullopt into EBase64Error.
 */
#include "common/BRBase64.h"

#include <array>

namespace brontle {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Bytes outside the alphabet map to -1, including "=", which is why "=" is handled before the
// table lookup.
constexpr std::array<signed char, 256> MakeDecodeTable() {
    std::array<signed char, 256> table{};
    for (auto& v : table)
        v = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
    return table;
}
constexpr auto kDecode = MakeDecodeTable();

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

} // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string out;
    // This reserves the exact output length: 4 characters for every started group of 3 bytes.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    auto byte = [&](size_t k) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[k]));
    };
    for (; i + 3 <= bytes.size(); i += 3) {
        unsigned n = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += kAlphabet[n >> 6 & 63];
        out += kAlphabet[n & 63];
    }
    size_t rest = bytes.size() - i;
    if (rest > 0) {
        // The last one or two bytes fill a partial group. For one byte "M" (0x4D), n is 0x4D0000,
        // which gives indexes 19 and 16, so the output is "TQ==".
        unsigned n = byte(i) << 16 | (rest == 2 ? byte(i + 1) << 8 : 0u);
        out += kAlphabet[n >> 18 & 63];
        out += kAlphabet[n >> 12 & 63];
        out += rest == 2 ? kAlphabet[n >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

std::optional<std::string> TryBase64Decode(std::string_view text) {
    std::string out;
    out.reserve(text.size() / 4 * 3);
    unsigned accumulator = 0;
    int count = 0;   // sextets in the current group of four
    int padding = 0; // "=" seen; only more "=" and blanks may follow
    for (char c : text) {
        if (IsBlank(c))
            continue;
        if (c == '=') {
            // Padding completes a group of two or three characters, never starts one.
            if (count + padding < 2 || count + padding >= 4)
                return std::nullopt;
            ++padding;
            continue;
        }
        // Any alphabet character after "=" fails, so "TQ==TQ==" is rejected.
        if (padding > 0)
            return std::nullopt;
        int v = kDecode[static_cast<unsigned char>(c)];
        if (v < 0)
            return std::nullopt;
        accumulator = accumulator << 6 | static_cast<unsigned>(v);
        if (++count == 4) {
            out += static_cast<char>(accumulator >> 16 & 0xFF);
            out += static_cast<char>(accumulator >> 8 & 0xFF);
            out += static_cast<char>(accumulator & 0xFF);
            accumulator = 0;
            count = 0;
        }
    }
    // Padding that is present must complete the group, so "TQ=" fails while "TQ" passes.
    if (padding > 0 && count + padding != 4)
        return std::nullopt;
    switch (count) {
    case 0:
        break;
    case 1:
        return std::nullopt; // six bits cannot make a byte
    case 2:
        // Two characters hold 12 bits, and the top 8 make one byte: for "TQ", 19*64+16 = 1232, and
        // 1232 >> 4 = 77 = "M". The low 4 bits are dropped without a check.
        out += static_cast<char>(accumulator >> 4 & 0xFF);
        break;
    case 3:
        // Three characters hold 18 bits, which make two bytes; the low 2 bits are dropped.
        out += static_cast<char>(accumulator >> 10 & 0xFF);
        out += static_cast<char>(accumulator >> 2 & 0xFF);
        break;
    }
    return out;
}

std::string Base64Decode(std::string_view text) {
    auto decoded = TryBase64Decode(text);
    if (!decoded)
        throw EBase64Error();
    return std::move(*decoded);
}

} // namespace brontle
