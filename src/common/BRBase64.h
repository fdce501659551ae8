#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding) over byte strings.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brontle {

// Text that is not Base64: a character outside the alphabet, misplaced padding, or a length that
// leaves a single odd character.
struct EBase64Error : std::runtime_error {
    EBase64Error() : std::runtime_error("Invalid Base64 Character") {}
};

// No line breaks; padded with "=".
std::string Base64Encode(std::string_view bytes);

// Blanks and line breaks anywhere are skipped; missing padding at the end is accepted. Throws
// EBase64Error for anything else that is not Base64.
std::string Base64Decode(std::string_view text);

// As Base64Decode, with std::nullopt instead of the exception.
std::optional<std::string> TryBase64Decode(std::string_view text);

} // namespace brontle
