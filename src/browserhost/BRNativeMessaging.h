#pragma once
// The browser's native-messaging framing on a pair of file descriptors: each message is a
// 4-byte length in the machine's own byte order followed by that many bytes of UTF-8 JSON.
#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace brontle {

// The stream cannot be read as messages any more (a cut length, a body shorter than its length,
// a length above the limit). Nothing after it can be trusted.
struct ENativeMessageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What the extension sends is a command with one address or a page title: far below this.
// The cap keeps a stray or hostile length from making the host allocate gigabytes.
constexpr std::size_t kMaxIncomingMessage = 64 * 1024;

// Reads one message. Returns nothing at a clean end of input (no byte of a new message read);
// raises ENativeMessageError for anything else that is not a whole message.
std::optional<std::string> ReadNativeMessage(int fd, std::size_t maxBytes = kMaxIncomingMessage);

// Writes one message; false when the browser has gone away.
bool WriteNativeMessage(int fd, std::string_view json);

} // namespace brontle
