/*
 * Decides, without any name lookup, whether an address or a written host lies on this machine or
 * its local network. Both public functions reduce their input to an IPv4 value in host order or a
 * 16-byte IPv6 address and pass it to the same two range checks.
 */
#include "retrieval/BRLocalNetwork.h"

#include "common/BRStringUtils.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace brontle {

namespace {

bool IsLocalIpv4(std::uint32_t hostOrder) {
    const auto in = [hostOrder](std::uint32_t network, int bits) {
        const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
        return (hostOrder & mask) == network;
    };
    return in(0x7F000000, 8)      // 127.0.0.0/8 loopback
           || in(0x00000000, 8)   // 0.0.0.0/8: connecting there reaches this machine
           || in(0x0A000000, 8)   // 10.0.0.0/8
           || in(0xAC100000, 12)  // 172.16.0.0/12
           || in(0xC0A80000, 16)  // 192.168.0.0/16
           || in(0xA9FE0000, 16); // 169.254.0.0/16 link-local
}

bool IsLocalIpv6(const in6_addr& address) {
    const unsigned char* b = address.s6_addr;
    static const unsigned char kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    // ::ffff:a.b.c.d carries an IPv4 address in its last four bytes, reassembled most significant
    // first so the IPv4 ranges judge it.
    if (std::memcmp(b, kMappedPrefix, sizeof kMappedPrefix) == 0)
        return IsLocalIpv4(static_cast<std::uint32_t>(b[12]) << 24 |
                           static_cast<std::uint32_t>(b[13]) << 16 |
                           static_cast<std::uint32_t>(b[14]) << 8 | b[15]);
    bool zeroUpToLast = true;
    for (int i = 0; i < 15; ++i)
        zeroUpToLast = zeroUpToLast && b[i] == 0;
    if (zeroUpToLast && (b[15] == 0 || b[15] == 1)) // :: and ::1
        return true;
    // Masking with 0xFE lets both fc and fd through; 0xC0 on the second byte covers fe80 to febf.
    return (b[0] & 0xFE) == 0xFC                       // fc00::/7 unique local
           || (b[0] == 0xFE && (b[1] & 0xC0) == 0x80); // fe80::/10 link-local
}

} // namespace

bool IsLocalNetworkAddress(const sockaddr* address) {
    if (address == nullptr)
        return false;
    if (address->sa_family == AF_INET) {
        // Copied out rather than cast, so no alignment or aliasing is assumed; the caller's buffer
        // must hold the whole structure of its family.
        sockaddr_in v4;
        std::memcpy(&v4, address, sizeof v4);
        return IsLocalIpv4(ntohl(v4.sin_addr.s_addr));
    }
    if (address->sa_family == AF_INET6) {
        sockaddr_in6 v6;
        std::memcpy(&v6, address, sizeof v6);
        return IsLocalIpv6(v6.sin6_addr);
    }
    return false;
}

bool IsLocalNetworkHost(std::string_view host) {
    // Brackets, a zone and one trailing dot are stripped first, so "[fe80::1%eth0]" is checked as
    // fe80::1.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (const auto zone = host.find('%'); zone != std::string_view::npos)
        host = host.substr(0, zone);
    if (!host.empty() && host.back() == '.')
        host.remove_suffix(1); // "localhost." is the same name
    const std::string text(host);
    in_addr v4;
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1)
        return IsLocalIpv4(ntohl(v4.s_addr));
    in6_addr v6;
    if (inet_pton(AF_INET6, text.c_str(), &v6) == 1)
        return IsLocalIpv6(v6);
    constexpr std::string_view kLocalhost = "localhost";
    constexpr std::string_view kLocalhostSuffix = ".localhost";
    // The length test keeps a bare ".localhost" from matching the suffix, while "a.localhost"
    // does.
    return SameTextIgnoreCase(host, kLocalhost) ||
           (host.size() > kLocalhostSuffix.size() &&
            SameTextIgnoreCase(host.substr(host.size() - kLocalhostSuffix.size()),
                               kLocalhostSuffix));
}

} // namespace brontle
