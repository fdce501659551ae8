/*
 * Reads and writes native-messaging frames over raw file descriptors: a four-byte length copied in
 * the machine's byte order, then the body. ReadFully and WriteFully loop over read and write,
 * retrying on EINTR, so a pipe that delivers bytes piecemeal still yields whole frames.
 * ReadNativeMessage tells a clean end from a broken frame by how many prefix bytes arrived.
 */
#include "browserhost/BRNativeMessaging.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace brontle {
namespace {

// Reads up to size bytes, retrying short reads; returns how many arrived before the end.
std::size_t ReadFully(int fd, char* buffer, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means end of input and a negative value other than EINTR an error; both end the
        // loop and leave the caller to judge the short count.
        if (got <= 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

bool WriteFully(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0 && errno == EINTR)
            continue;
        // A write of zero or an error, such as a closed pipe, means the browser can no longer be
        // reached.
        if (put <= 0)
            return false;
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

} // namespace

std::optional<std::string> ReadNativeMessage(int fd, std::size_t maxBytes) {
    char prefix[sizeof(std::uint32_t)];
    const std::size_t got = ReadFully(fd, prefix, sizeof prefix);
    // No prefix byte at all is the browser closing its end between messages.
    if (got == 0)
        return std::nullopt;
    if (got < sizeof prefix)
        throw ENativeMessageError("The message length is incomplete");
    std::uint32_t length = 0;
    std::memcpy(&length, prefix, sizeof length); // the browser writes it in native byte order
    // The limit is checked before the body is allocated.
    if (length > maxBytes)
        throw ENativeMessageError("The message is larger than " + std::to_string(maxBytes) +
                                  " bytes");
    std::string body(length, '\0');
    if (ReadFully(fd, body.data(), length) < length)
        throw ENativeMessageError("The message is shorter than its length");
    return body;
}

bool WriteNativeMessage(int fd, std::string_view json) {
    const auto length = static_cast<std::uint32_t>(json.size());
    char prefix[sizeof length];
    std::memcpy(prefix, &length, sizeof length);
    // The prefix goes first, and the body is not written if the prefix fails.
    return WriteFully(fd, prefix, sizeof prefix) && WriteFully(fd, json.data(), json.size());
}

} // namespace brontle
