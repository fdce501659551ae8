/*
 * Turns command-line words into a hand-off, which is a command code plus one argument, and packs a
 * hand-off into a byte message and back. The message is one code byte, a two-byte big-endian
 * length, then the argument, cut to kMaxHandOffArgument without splitting a UTF-8 character.
 * StripFeedScheme removes a leading feed: prefix from an address.
 */
#include "app/BRCommandLine.h"

#include "app/LocalFile.h"
#include "common/BRStringUtils.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace brontle {

// Switches match exactly and case-sensitively; anything else, including a bare path, comes back as
// BringToFront for the caller to examine.
TCommandCode CommandCodeOf(const std::string& s) {
    if (s == "/s" || s == "/subscribe")
        return TCommandCode::Subscribe;
    if (s == "/u" || s == "/urlsubscribe")
        return TCommandCode::UrlSubscribe;
    if (s == "/w" || s == "/weblogthis")
        return TCommandCode::WeblogThis;
    if (s == "/e" || s == "/emailthis")
        return TCommandCode::EmailThis;
    return TCommandCode::BringToFront;
}

THandOff ClassifyCommandLine(const std::vector<std::string>& arguments) {
    THandOff result;
    if (arguments.empty())
        return result;
    result.code = CommandCodeOf(arguments[0]);
    std::optional<std::string> argument;
    if (result.code == TCommandCode::BringToFront) {
        std::error_code missing; // a name too long to look up is no file either
        // Without the switch, "/S" or "/x" is an unknown switch rather than a path: only a file
        // that is there counts.
        if (std::optional<std::string> path = LocalPathOfArgument(arguments[0]);
            path && std::filesystem::exists(*path, missing)) {
            result.code = TCommandCode::Subscribe;
            argument = arguments[0];
        }
    } else if (arguments.size() > 1) {
        argument = arguments[1];
    }
    if (!argument)
        return result;
    if (result.code == TCommandCode::Subscribe) {
        if (std::optional<std::string> path = LocalPathOfArgument(*argument)) {
            // A path that is too long is refused outright with an empty hand-off rather than cut,
            // since a shortened path would name a different file.
            if (path->size() > kMaxHandOffArgument)
                return THandOff{};
            argument = std::move(path);
        }
    }
    result.argument = CutUtf8(*argument, kMaxHandOffArgument);
    return result;
}

std::string CutUtf8(const std::string& text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    // For example, with maxBytes 2 and "aé" as bytes 61 C3 A9, text[2] is the continuation byte
    // A9, so end drops to 1; C3 stops the loop, and "a" is returned.
    std::size_t end = maxBytes;
    // Step back over continuation bytes so that no character is left half written.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string StripFeedScheme(const std::string& address) {
    if (StartsWithTextIgnoreCase(address, "feed://"))
        return address.substr(7);
    if (StartsWithTextIgnoreCase(address, "feed:"))
        return address.substr(5);
    return address;
}

std::string EncodeHandOff(const THandOff& handOff) {
    std::string argument = CutUtf8(handOff.argument, kMaxHandOffArgument);
    std::string out;
    // For example, a code of 2 with "ab" encodes as the bytes 02 00 02 61 62.
    out.push_back(static_cast<char>(static_cast<std::uint8_t>(handOff.code) & 0x7F));
    out.push_back(static_cast<char>((argument.size() >> 8) & 0xFF));
    out.push_back(static_cast<char>(argument.size() & 0xFF));
    out += argument;
    return out;
}

std::optional<THandOff> DecodeHandOff(const std::string& buffer, bool& malformed) {
    malformed = false;
    // No value with malformed left false means the message is not complete yet; malformed marks a
    // message that can never become valid.
    if (buffer.size() < 3)
        return std::nullopt;
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(buffer[i]); };
    std::size_t length = (std::size_t(byte(1)) << 8) | byte(2);
    // The header is checked before waiting for the body, so an impossible length fails at once.
    if (byte(0) > 0x7F || length > kMaxHandOffArgument) {
        malformed = true;
        return std::nullopt;
    }
    if (buffer.size() < 3 + length)
        return std::nullopt;
    // A buffer holds exactly one message; any bytes past its end make it malformed.
    if (buffer.size() > 3 + length) {
        malformed = true;
        return std::nullopt;
    }
    THandOff result;
    std::uint8_t code = byte(0);
    // Codes we do not know only bring the window to the front, as a switch we do not know does.
    result.code =
        (code >= 2 && code <= 5) ? static_cast<TCommandCode>(code) : TCommandCode::BringToFront;
    result.argument = buffer.substr(3, length);
    return result;
}

} // namespace brontle
