#pragma once
// Which addresses belong to this machine or its local network. A server on the internet that
// redirects a fetch to one of them would make the program call local services (the subscribe
// listener on 127.0.0.1, a router's page) on its behalf, so redirects are checked against them.
#include <string_view>

struct sockaddr;

namespace brontle {

// True for loopback (127.0.0.0/8, ::1), unspecified (0.0.0.0/8, ::, which reach this machine),
// link-local (169.254.0.0/16, fe80::/10), private (10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16)
// and unique-local (fc00::/7) addresses, IPv4 ones also in their IPv6-mapped form. False for
// anything else, including families other than IPv4 and IPv6.
bool IsLocalNetworkAddress(const sockaddr* address);

// The same for a host as written in an address: an IPv4 or IPv6 literal (brackets and a zone
// allowed), or "localhost" and names ending in ".localhost" in any case. Other names are not
// resolved and count as remote.
bool IsLocalNetworkHost(std::string_view host);

} // namespace brontle
