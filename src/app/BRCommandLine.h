#pragma once
// The reader's command line and the hand-off message that a second instance sends to the first.
//
//   brontle-reader [switch [argument]]
//
// Only the first two arguments matter. The switch is compared exactly (letter case included); the
// argument travels with the command code in one message, so two second instances started close
// together each deliver their own text.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace brontle {

enum class TCommandCode : std::uint8_t {
    BringToFront = 1, // no switch, or one we do not know
    Subscribe = 2,    // "/s", "/subscribe": a feed address
    UrlSubscribe = 3, // "/u", "/urlsubscribe": a page address (not carried out)
    WeblogThis = 4,   // "/w", "/weblogthis": Base64 of UTF-8 text for the weblog editor
    EmailThis = 5,    // "/e", "/emailthis": a page to mail (not carried out)
};

// The longest argument a hand-off carries, in bytes; longer ones are cut.
constexpr std::size_t kMaxHandOffArgument = 999;

struct THandOff {
    TCommandCode code = TCommandCode::BringToFront;
    std::string argument; // empty for BringToFront
    bool operator==(const THandOff&) const = default;
};

// The command code of one switch text.
TCommandCode CommandCodeOf(const std::string& firstArgument);

// Classifies the program's arguments (without the program name): the code of the first argument
// and, unless the code is BringToFront, the second argument cut to kMaxHandOffArgument bytes.
// A local file (an absolute path or a "file:" address) is what the desktop hands over when the
// user opens a file with the reader: it counts as "/s" also without the switch (when it names
// something that exists, as an unknown switch looks like a path), and travels as its path. A path
// longer than the hand-off carries is not cut (the cut text would name another file): the command
// then only brings the window to the front.
THandOff ClassifyCommandLine(const std::vector<std::string>& arguments);

// Cuts UTF-8 text to at most maxBytes without splitting a character.
std::string CutUtf8(const std::string& text, std::size_t maxBytes);

// A feed address as the New Feed dialog wants it: a leading "feed://" or "feed:" (any letter
// case) is removed, so "feed:https://host/rss" becomes "https://host/rss".
std::string StripFeedScheme(const std::string& address);

// The bytes of a hand-off on the single-instance channel: one byte code (low 7 bits), two bytes
// big-endian argument length, then the argument.
std::string EncodeHandOff(const THandOff& handOff);

// Reads one message from the front of the buffer. Returns nothing while the buffer holds only part
// of a message; sets malformed when the bytes can never become a valid message.
std::optional<THandOff> DecodeHandOff(const std::string& buffer, bool& malformed);

} // namespace brontle
